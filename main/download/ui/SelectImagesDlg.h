// The picture picker of a download: every file of the card as a thumbnail with a check mark,
// and the shooting days with three-state boxes that tick or clear a whole day at once.
#pragma once

#include <QImage>
#include <QListView>
#include <QTimer>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/core/ui/ResizableDlg.h"
#include "main/download/TransferItem.h"

class CDialogHeader;
class QListWidget;
class QListWidgetItem;

// Dialog template, controls and icons of the picture picker.
enum : int
{
    IDD_SELECT_IMAGES = 2066,
    IDC_SELECT_IMAGES_LIST = 1018,
    IDC_SELECT_ALL = 1054,
    IDC_SELECT_NONE = 1055,
    IDC_DESELECT_OTHER_FILES = 1615,
    IDC_DAY_LIST_LABEL = 1308,
    IDC_DAY_LIST = 1613,
    IDI_SELECT_IMAGES = 536,
    IDI_PICTURE_UNCHECKED = 554,
    IDI_PICTURE_CHECKED = 555,
    // Placeholders in the program's own resources, of type "GIF".
    IDR_FILE_PLACEHOLDER = 407,
    IDR_MOVIE_PLACEHOLDER = 408,
};

// A shooting day: the calendar date of a picture, or the one day that every picture without a
// valid date shares. The shared day sorts after every real day.
struct PictureDay
{
    bool valid = false;
    int year = 0, month = 0, day = 0;

    auto operator<=>(const PictureDay& other) const
    {
        // Valid days first, then by date.
        if (valid != other.valid)
            return valid ? std::strong_ordering::less : std::strong_ordering::greater;
        if (auto c = year <=> other.year; c != 0) return c;
        if (auto c = month <=> other.month; c != 0) return c;
        return day <=> other.day;
    }
    bool operator==(const PictureDay& other) const = default;
};

PictureDay DayOfPicture(const OleDate& date);

// Check state of a day: none of its pictures selected, all, or some.
enum DayState : int
{
    DayNoneSelected = 0,
    DayAllSelected = 1,
    DaySomeSelected = 2,
};
using DayStates = std::map<PictureDay, int>;

// The state of every day from the pictures' selected flags.
DayStates ComputeDayStates(const TransferItemList& pictures);
// Every picture of a day whose state changed between the two becomes selected when its new
// state is "all", and unselected otherwise.
void ApplyDayStates(TransferItemList& pictures, const DayStates& oldStates,
                    const DayStates& newStates);
// The order of the thumbnails: by date value, then (same value) valid dates before null and
// invalid ones, then by source path byte by byte. A strict weak order, so it sorts safely.
bool ThumbnailOrderLess(const TransferItem& a, const TransferItem& b);

// The thumbnail list of the picker. Each item shows one picture at 100 pixels with a frame and
// a check mark; a click flips the picture's selected flag. Thumbnails are asked of the picture
// source only when their item first becomes visible, so a card of thousands of files opens at
// once and scrolling fetches what comes into view.
class CSelectImagesCtrl : public QListView
{
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 100;
    // Thumbnails kept at once; older ones are asked of the source again when they reappear.
    static constexpr int kMaxCachedThumbnails = 4000;

    explicit CSelectImagesCtrl(QWidget* parent = nullptr);
    ~CSelectImagesCtrl() override;

    // Where thumbnails come from (may be null: every item shows a placeholder). The files of a
    // card or folder back-end are read on worker threads, the thumbnails of the full loader
    // (".thm" companions, EXIF thumbnails, raw previews, movie frames); a camera is asked in
    // line.
    void SetPictureSource(ITransferer* source);
    // What reads a card file's thumbnail on a worker thread (the card back-end's own maker
    // unless set).
    void SetCardThumbnailMaker(std::function<QImage(const std::string&)> maker);
    // What an item shows when the source has no thumbnail for it.
    void SetPlaceholders(const QImage& movie, const QImage& file);

    // Adds an item for the picture under its source path at the end; false, and nothing added,
    // when that path is listed already. The picture must outlive the list.
    bool AddPicture(TransferItem* picture);
    void SortPictures();
    int PictureCount() const;
    TransferItem* PictureAt(int row) const;
    // Repaints every check mark after the flags changed elsewhere.
    void RefreshChecks();

    // The shown thumbnail of a row: the square the source's picture or a placeholder was
    // centred on, or a null image while it has not been fetched yet.
    QImage ThumbnailAt(int row) const;

signals:
    // The user flipped a picture's selected flag.
    void PictureFlipped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Model;
    class Delegate;
    void FlipAt(const QPoint& position);
    void ScheduleFetch();
    void FetchVisibleThumbnails();

    Model* m_model;
    Delegate* m_delegate;
    QTimer m_fetchTimer;
};

// The picker. The caller copies its files into Images(), runs the dialog, and after OK copies
// the list back; any other result abandons the download. The dialog reads each file's source
// path and date and changes only its selected flag.
class CSelectImagesDlg : public CResizableDlg
{
    Q_OBJECT
public:
    CSelectImagesDlg(QWidget* parent, ITransferer* pictureSource);
    ~CSelectImagesDlg() override;

    TransferItemList& Images() { return m_images; }
    const DayStates& GetDayStates() const { return m_dayStates; }
    CSelectImagesCtrl* ThumbnailList() const { return m_thumbnails; }
    QListWidget* DayList() const { return m_days; }

    // Recomputes the days' check states from the pictures' flags and shows them.
    void UpdateDayChecks();

    // The first show fills the lists before the placement is restored.
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    void OnDayChanged(QListWidgetItem* item);
    void SetAllSelected(bool selected);
    void DeselectOtherFiles();
    void AfterSelectionChange();
    QListWidgetItem* DayItem(const PictureDay& day) const;

    TransferItemList m_images;
    CDialogHeader* m_header;
    DayStates m_dayStates;
    CSelectImagesCtrl* m_thumbnails;
    QListWidget* m_days;
    ITransferer* m_pictureSource;
    QImage m_moviePlaceholder;
    QImage m_filePlaceholder;
    bool m_initialised = false;
    // Set while the day boxes are changed by the program, so that only the user's changes act.
    bool m_settingDayChecks = false;
};

// Lets the user pick which of files to download: copies them into a picker, runs it modally
// and, after OK, copies the list back (each file's selected flag as the user left it). True on
// OK; files are unchanged otherwise.
bool SelectPicturesToDownload(QWidget* parent, TransferItemList& files, ITransferer* pictureSource);
