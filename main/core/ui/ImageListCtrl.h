// A list of files shown as square thumbnails with their names (icon view) or as a plain list of
// names. The control keeps each file's thumbnail itself, keyed by the exact path, so a picture
// can be replaced without touching its item. Album lists and pickers of several windows use it.
#pragma once

#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <map>
#include <string>
#include <vector>

class CImageListCtrl : public QListWidget
{
    Q_OBJECT
public:
    // Position for SetThumbnail: update the item of the path, or append one when there is none.
    static constexpr int kUpdateOrAppend = -2;

    // iconView: starts with thumbnails (true) or with the plain list of names (false).
    explicit CImageListCtrl(bool iconView = true, QWidget* parent = nullptr);
    ~CImageListCtrl() override;

    // Side of the thumbnail squares in pixels (80 unless a subclass changes it before
    // CreateImageList).
    int ThumbnailSize() const { return m_thumbnailSize; }
    void SetThumbnailSize(int size) { m_thumbnailSize = size; }
    // Sets the icon size and the spacing of the icon view for the thumbnail size; the
    // constructor calls it, owners that change the size call it again.
    void CreateImageList();

    // Lists path with picture (loaded through LoadThumbnail when null; a placeholder when that
    // fails). position kUpdateOrAppend replaces the picture of a listed path in place or
    // appends; another negative position appends; 0 or more inserts there. False when the path
    // is already listed and position is not kUpdateOrAppend.
    virtual bool SetThumbnail(const std::string& path, const QImage* picture, int position);
    // SetThumbnail with kUpdateOrAppend.
    virtual bool AddFile(const std::string& path, const QImage* picture);
    // Deletes the item of path and forgets its thumbnail; nothing when it is not listed.
    virtual void RemoveFile(const std::string& path);
    // Forgets every thumbnail (the image list empties); the items stay. Called by itself when
    // all items are deleted (clear()).
    virtual void RemoveAll();
    // Selects and focuses the item at index, deselecting every other.
    virtual void SelectItem(int index);
    // Index of the first selected item, or -1.
    virtual int GetFirstSelected() const;
    // Paths of the selected items in item order.
    virtual std::vector<std::string> GetSelectedFiles() const;
    virtual void SelectAll();
    virtual void SelectNone();
    // Switches between the icon view and the plain list.
    virtual void ToggleView();
    virtual bool IsIconView() const;
    // The picture for path at the thumbnail size, null when it cannot be made. Subclasses give
    // pictures of their own (from a catalogue, say).
    virtual QImage LoadThumbnail(const std::string& path);

    // Index of the item whose path is exactly path, or -1.
    int FindItem(const std::string& path) const;
    // The path of the item at index ("" when there is none).
    std::string ItemPath(int index) const;

    // What the control keeps per path: the square thumbnail (window colour in the margins) and
    // its mask (black where the picture lies, window colour in the margins). Null when the
    // path has none.
    QImage Thumbnail(const std::string& path) const;
    QImage Mask(const std::string& path) const;
    // Index of the path's current image in the image list, -1 when it has none.
    int ImageIndex(const std::string& path) const;
    // Images held by the image list (earlier images of a path stay until RemoveAll).
    int ImageCount() const { return int(m_imageList.size()); }

    // The thumbnail square and mask of a picture, as SetThumbnail makes them.
    static void MakeSquares(const QImage& picture, int size, const QColor& background,
                            QImage& thumbnail, QImage& mask);

    // The item role that holds the full path.
    static constexpr int kPathRole = Qt::UserRole + 1;

private:
    QImage Placeholder() const;
    QColor WindowColour() const;

    int m_thumbnailSize = 80;
    std::vector<QIcon> m_imageList;
    std::map<std::string, QImage> m_thumbnails;
    std::map<std::string, QImage> m_masks;
    std::map<std::string, int> m_imageIndexes;
    QMetaObject::Connection m_resetConnection;
};
