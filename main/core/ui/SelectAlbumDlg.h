// The album picker (one album, or several, chosen by name), the album list the image browser
// paints in its own colours, and the narrow door through which the album catalogue offers its
// albums to them.
#pragma once

#include <QColor>
#include <QListWidget>
#include <string>
#include <vector>

#include "main/core/ui/ResizableDlg.h"

// Dialog template and controls of the album picker.
enum : int
{
    IDD_SELECT_ALBUM = 2065,
    IDC_ALBUM_LIST = 1018,
    IDC_ALBUM_MULTI_LIST = 1058,
};

// What the pickers need of the album catalogue: the names of its albums, and a new album.
class IAlbumSource
{
public:
    virtual ~IAlbumSource() = default;
    virtual std::vector<std::string> AlbumNames() const = 0;
    // False when the album cannot be made (the name is taken or cannot be stored).
    virtual bool CreateAlbum(const std::string& name) = 0;
};

// The process-wide album source, registered by the catalogue (null: none, the pickers then
// offer no album). The source must outlive its registration.
void SetAlbumSource(IAlbumSource* source);
IAlbumSource* GetAlbumSource();

// The image browser's colour choice, in which album lists are painted; the browser fills it
// from its settings.
struct BrowserColorSetting
{
    bool customColors = false;
    QColor background{Qt::white};
    QColor text{Qt::black};
};
BrowserColorSetting& BrowserColors();

// The picker. After OK the caller reads Albums() and must test it for emptiness: OK also ends
// the dialog with nothing chosen.
class CSelectAlbumDlg : public CResizableDlg
{
    Q_OBJECT
public:
    // Offers albumNames, which the dialog sorts in place by byte value.
    CSelectAlbumDlg(QWidget* parent, std::vector<std::string>& albumNames, bool multiple);
    // Offers the albums of the registered album source.
    CSelectAlbumDlg(QWidget* parent, bool multiple);

    // The chosen names, in list order; filled by OK.
    const std::vector<std::string>& Albums() const { return m_albums; }
    QListWidget* ListInUse() const { return m_listInUse; }

    void accept() override;
    // The first show fills the list before the placement is restored.
    void setVisible(bool visible) override;

private:
    void OnInitDialog();

    std::vector<std::string> m_albums;
    std::vector<std::string> m_sourceNames;  // the registered source's names, when it is used
    std::vector<std::string>* m_albumNames;
    bool m_multiple;
    QListWidget* m_list;
    QListWidget* m_multiList;
    QListWidget* m_listInUse;
    bool m_initialised = false;
};

// A list of album names painted in the image browser's colours: a custom background and text
// colour when the browser uses them, the system highlight for selected names. An empty list
// shows the background colour too.
class CListAlbum : public QListWidget
{
    Q_OBJECT
public:
    explicit CListAlbum(QWidget* parent = nullptr);

    // What the list's background is filled with now.
    static QColor BackgroundColor(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Delegate;
};
