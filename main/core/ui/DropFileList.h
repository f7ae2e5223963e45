// What a drag of files out of the program carries: the file-drop block that names the dragged
// paths (CDropFileList), a drag data object that also keeps what a drop target stores back into
// it (COleDataSourceEx), and the one helper that starts such a drag.
#pragma once

#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDrag;
class QWidget;

// The private type under which the file-drop block is offered to our own drop targets; other
// programs read the standard text/uri-list offered beside it.
inline constexpr const char* kDropFilesMimeType = "application/x-lumbra-dropfiles";

// The paths of a drag and the file-drop block built from them: a 20-byte header (offset of the
// names 20, drop point 0,0, non-client flag 0, wide-character flag 0; little-endian) followed by
// each path's bytes and a zero byte, one more zero byte ending the list, and zero bytes up to
// the block's size ((S + 22) / 32 + 1) * 32, S being the sum of the path lengths plus one each.
// Paths keep their own bytes: on this platform file names are byte strings.
class CDropFileList
{
public:
    CDropFileList() = default;

    void Add(const std::string& path);
    const std::vector<std::string>& Paths() const { return m_paths; }

    // Builds the block from the paths added so far; called once all are added.
    void BuildDropFiles();
    // The block; empty until built.
    const std::vector<unsigned char>& GetDropFiles() const { return m_block; }
    // The block's size in bytes, 0 until built.
    int GetSize() const { return m_nSize; }

private:
    std::vector<std::string> m_paths;
    std::vector<unsigned char> m_block;
    int m_nSize = 0;
};

// The data of a drag. Besides the formats it offers, it takes data of any other format that a
// drop target stores into it during the drag (as a drag-image helper does) and hands it back to
// whoever asks for that format later. Data are byte arrays shared by value, so the caller keeps
// its own copy whatever it passes.
class COleDataSourceEx : public QMimeData
{
    Q_OBJECT
public:
    // How a store into the data object was answered.
    enum SetDataResult : int
    {
        kSetDataOk = 0,
        // The plain data object does not take this format (the fallback keeps it instead).
        kSetDataFormatRefused,
        // The format is taken but its handler refused the data.
        kSetDataFailed,
    };

    // Offers data in a format from the start of the drag.
    void CacheData(const QString& format, const QByteArray& data);
    // Announces a format that the data object takes back itself: stores of it go to the
    // handler, whose false answer refuses them.
    void DelaySetData(const QString& format, std::function<bool(const QByteArray&)> handler);

    // A store into the data object. What the plain data object refuses by format is kept and
    // answered with kSetDataOk; every other answer of the plain data object is returned as it is.
    SetDataResult SetData(const QString& format, const QByteArray& data);
    // The data of a format offered or stored; empty when there is none.
    QByteArray GetData(const QString& format) const;

protected:
    // The plain data object's answer: formats announced with DelaySetData go to their handler,
    // every other format is refused.
    virtual SetDataResult BaseSetData(const QString& format, const QByteArray& data);

private:
    std::map<QString, std::function<bool(const QByteArray&)>> m_setHandlers;
};

// The data of a drag of these paths: text/uri-list (local file URLs; folders without their
// trailing '/') and the file-drop block under kDropFilesMimeType. Volume keys of offline items
// name no file and are left out; null when no path is left.
std::unique_ptr<COleDataSourceEx> CreateFileDragData(const std::vector<std::string>& paths);

// A drag of these paths from the source widget with the picture under the pointer at hotSpot;
// null when no path can be dragged. The caller runs it (QDrag::exec).
QDrag* CreateFileDrag(QWidget* source, const std::vector<std::string>& paths, const QPixmap& image,
                      const QPoint& hotSpot = QPoint());

// Creates the drag and runs it; the action the drop target took, IgnoreAction when nothing was
// dropped or there was nothing to drag.
Qt::DropAction StartFileDrag(QWidget* source, const std::vector<std::string>& paths,
                             const QPixmap& image, Qt::DropActions actions,
                             const QPoint& hotSpot = QPoint(),
                             Qt::DropAction defaultAction = Qt::IgnoreAction);
