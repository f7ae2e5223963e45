// The shooting-date changer: the user picks one of the pictures, says which date it should
// show, and every picture's EXIF dates and file times are shifted by the same difference or
// set to that one date.
#pragma once

#include <QDialog>
#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/metadata/ui/ShootingDateChange.h"

class CImageListCtrl;
class CJobProgressWindow;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class QWidget;

// Dialog template and controls of the date changer.
enum : int
{
    IDD_CHANGE_DATE = 2078,
    IDC_CHANGE_DATE_MODE = 1004,
    IDC_CHANGE_DATE_LIST = 1666,
    IDC_CHANGE_DATE_REF_DATE = 1690,
    IDC_CHANGE_DATE_REF_TIME = 1691,
    IDC_CHANGE_DATE_NEW_DATE = 1692,
    IDC_CHANGE_DATE_NEW_TIME = 1693,
    IDC_CHANGE_DATE_HEAD_LIST = 1694,
    IDC_CHANGE_DATE_REF_LABEL = 1695,
    IDC_CHANGE_DATE_NEW_LABEL = 1696,
    IDC_CHANGE_DATE_HEAD_DATE = 1697,
    IDC_CHANGE_DATE_HEAD_CHANGE = 1192,
    IDC_CHANGE_DATE_CREATION = 1268,
    IDC_CHANGE_DATE_MODIFICATION = 1269,
    IDC_CHANGE_DATE_ORIGINAL = 1270,
    IDC_CHANGE_DATE_DIGITIZED = 1271,
    IDC_CHANGE_DATE_DATETIME = 1272,
};

class CChangeDateDlg : public QDialog
{
    Q_OBJECT
public:
    // owner: the window that opened the dialog (its thumbnails are not shared here).
    CChangeDateDlg(QWidget* parent, QWidget* owner);
    ~CChangeDateDlg() override;

    // The pictures, numbered from 0 in list order.
    void SetFiles(const std::vector<std::string>& paths);

    // Whether OK wrote anything: EXIF dates or file times of at least one picture.
    bool ChangedSomething() const { return m_changedSomething; }

    // Runs once the dialog is visible: lists the thumbnails one by one, then selects the
    // first picture. Public so that tests can run it without waiting for the timer.
    void OnTimer();
    // Puts the selected picture's shooting date into all four pickers; with no selection the
    // new-date pickers and OK are disabled.
    void OnClickThumbnail();
    // Starts changing every picture in a job with a progress window; the dialog closes once all
    // are done and stays open when the user cancels the progress.
    void OnOK();
    // The change started by OK still runs.
    bool IsChanging() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    DateChangeOptions ReadOptions() const;

    QWidget* m_owner = nullptr;
    std::map<int, std::string> m_files;
    std::map<int, QImage> m_thumbnails;
    QComboBox* m_mode = nullptr;
    QDateEdit* m_refDate = nullptr;
    QTimeEdit* m_refTime = nullptr;
    QDateEdit* m_newDate = nullptr;
    QTimeEdit* m_newTime = nullptr;
    QCheckBox* m_setCreationTime = nullptr;
    QCheckBox* m_setModificationTime = nullptr;
    QCheckBox* m_setDateTimeOriginal = nullptr;
    QCheckBox* m_setDateTimeDigitized = nullptr;
    QCheckBox* m_setDateTime = nullptr;
    CImageListCtrl* m_thumbnailList = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_timerDone = false;
    bool m_changedSomething = false;
    std::unique_ptr<CJobProgressWindow> m_job;
};

// Opens the changer modally over owner on the files; true when something was written.
bool ChangeShootingDates(QWidget* owner, const std::vector<std::string>& files);
