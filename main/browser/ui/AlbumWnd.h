// The album window in the browser's album bar: the album list under a small toolbar. It passes
// every command to the browser and gives the browser a narrow set of operations on the list.
// Also the question whether a batch command works on the selected entries or the whole album.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class CAlbumCtrl;
class IImageBrowser;
class QImage;
class QMenu;
class QPixmap;
class QToolBar;

enum : int
{
    IDR_ALBUM_TOOLBAR = 4009,
    IDB_ALBUM_TOOLBAR = 3049,
    IDI_ALBUM_WND = 500,
    IDC_ALBUM_LIST_CTRL = 2,
    IDD_ALBUM_SELECTION = 2096,
    IDC_ALBUM_SELECTION_WHOLE = 1217,
    IDC_ALBUM_SELECTION_REMEMBER = 1793,
    IDC_ALBUM_SELECTION_TEXT = 1794,
    IDC_ALBUM_SELECTION_ICON = 1155,
    IDC_ALBUM_SELECTION_SEPARATOR = 1290,
};

// Puts a button on the toolbar for every command of the menu buttons (separators kept), the
// n-th with the n-th 16 x 16 image of the strip images, each running run(command). The buttons
// of ID_BROWSER_ALBUM_SCRAPBOOK and ID_BROWSER_ALBUM_PRINT_ORDER are always left out.
void FillAlbumToolBar(QToolBar* toolBar, const QMenu* buttons, const QPixmap& images,
                      const std::function<void(int)>& run);

class CAlbumWnd : public QWidget
{
    Q_OBJECT
public:
    // iconView: "Image Browser"/"Album Thumbnails".
    CAlbumWnd(IImageBrowser* browser, bool iconView, QWidget* parent = nullptr);
    ~CAlbumWnd() override;

    virtual void ToggleView();
    virtual bool IsIconView() const;
    // Adds path at position (-1: the end) with picture (null: the list loads it); false when
    // the list did not take it.
    virtual bool SetThumbnail(const std::string& path, const QImage* picture, int position);
    // Adds path at the end, or updates its entry in place (null picture: the list loads it).
    virtual bool AddFile(const std::string& path, const QImage* picture);
    virtual void RemoveFile(const std::string& path);
    // Deletes every entry.
    virtual void RemoveAll();
    void SelectAll();
    // 0 name ascending, 1 name descending, 2 date ascending, 3 date descending.
    void SortAlbum(int mode);
    // Paths of the selected entries in list order.
    std::vector<std::string> GetSelectedImages() const;
    // Whether redrawing is on (off while the browser fills the list).
    void SetRedraw(bool on);

    CAlbumCtrl* List() const { return m_list; }
    QToolBar* ToolBar() const { return m_toolBar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    IImageBrowser* m_browser;
    QToolBar* m_toolBar = nullptr;
    CAlbumCtrl* m_list = nullptr;
};

// The choice of CAlbumSelectionDlg.
enum AlbumSelectionChoice : int
{
    AlbumChoiceSelection = 1,
    AlbumChoiceWholeAlbum = 2,
    AlbumChoiceCancel = 3,
};

class CAlbumSelectionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAlbumSelectionDlg(QWidget* parent);

    int Choice() const { return m_choice; }
    bool Remember() const { return m_bRemember; }

    void reject() override;

private:
    int m_choice = AlbumChoiceCancel;
    bool m_bRemember = false;
};
