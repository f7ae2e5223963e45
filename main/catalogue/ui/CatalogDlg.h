// The catalogue dialog: walks a folder tree breadth first and builds the catalogue entry of
// every picture in it, so that the pictures are known before they are browsed and stay
// findable once their disc or card is gone. The walk runs as a job of the dialog's worker; the
// dialog shows its progress and its Cancel stops it within a picture.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

#include "framework/Worker.h"

class CFilenameEdit;
class CImagePreview;
class CPathLabel;
class QLabel;
class QPushButton;

inline constexpr int IDD_CATALOG = 2077;
inline constexpr int IDC_CATALOG_BROWSE = 1109;
inline constexpr int IDC_CATALOG_LINE = 1191;
inline constexpr int IDC_CATALOG_FOLDER_CAPTION = 1192;
inline constexpr int IDC_CATALOG_PREVIEW = 1240;
inline constexpr int IDC_CATALOG_FOLDER = 1685;
inline constexpr int IDC_CATALOG_PROGRESS_CAPTION = 1687;
inline constexpr int IDC_CATALOG_CURRENT_FOLDER = 1688;
inline constexpr int IDC_CATALOG_CURRENT_FILE = 1689;
inline constexpr int IDC_CATALOG_COUNT = 1690;
inline constexpr int IDI_CATALOG_SMALL = 500;
inline constexpr int IDI_CATALOG_BROWSE = 503;

class CCatalogDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCatalogDlg(QWidget* parent = nullptr);
    ~CCatalogDlg() override;

    // Shows the dialog modally; IDCANCEL when it is closed.
    int DoModal();

    // The folder the walk starts at (with a trailing separator).
    const std::string& Folder() const { return m_folder; }
    void SetFolder(const std::string& folder);
    bool IsRunning() const { return m_running; }
    CImagePreview* Preview() const { return m_preview; }
    // Whether the walk's job is still queued or running (it goes on briefly after a Cancel).
    bool IsWalkBusy() const { return m_worker.IsBusy(); }

public slots:
    // Starts the walk over the chosen folder; the dialog stays open for another one.
    void accept() override;
    // While the walk runs: stops it. Otherwise closes the dialog.
    void reject() override;

private:
    friend class CCatalogWalkProgress;

    void OnBrowse();
    void StartWalk();
    // What the walk's job hands over, on the dialog's thread.
    void ShowWalkFolder(const std::string& folder);
    void ShowWalkFile(const std::string& file, const QImage& thumbnail, int catalogued);
    // Puts the dialog back after the walk: catalogued pictures were done.
    void FinishWalk(int catalogued);
    // After a Cancel: ends the walk once its job has let go of the catalogue.
    void OnStopTimer();

    std::string m_cancelText;
    std::string m_folderText;
    std::string m_doneFormat;
    std::string m_countFormat;
    std::string m_folder;
    bool m_running = false;
    // The pictures the current walk catalogued, written by its job when it ends.
    std::shared_ptr<std::atomic<int>> m_walkResult;
    QTimer m_stopTimer;

    CFilenameEdit* m_folderEdit = nullptr;
    CImagePreview* m_preview = nullptr;
    CPathLabel* m_currentFolder = nullptr;
    CPathLabel* m_currentFile = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_browse = nullptr;
    // Declared last: destroyed first, it stops and joins a walk before the controls go.
    CWorker m_worker;
};
