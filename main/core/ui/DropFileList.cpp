#include "main/core/ui/DropFileList.h"

#include <QDrag>
#include <QWidget>

#include "framework/PathRules.h"
#include "framework/VolumeKeys.h"
#include "platform/FileUrls.h"

namespace {

// Size of the block's header: the offset of the names, the drop point, and the two flags.
constexpr int kHeaderSize = 20;

void PutLittleEndian32(std::vector<unsigned char>& block, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

void CDropFileList::Add(const std::string& path) { m_paths.push_back(path); }

void CDropFileList::BuildDropFiles()
{
    size_t names = 0;
    for (const std::string& path : m_paths) names += path.size() + 1;
    // The header, the names and the closing zero byte, rounded up to whole 32-byte steps: the
    // block is always larger than what it holds, so the closing zero byte is always there.
    const size_t size = ((names + 22) / 32 + 1) * 32;
    m_block.assign(size, 0);
    PutLittleEndian32(m_block, 0, kHeaderSize);
    size_t at = kHeaderSize;
    for (const std::string& path : m_paths) {
        std::copy(path.begin(), path.end(), m_block.begin() + static_cast<std::ptrdiff_t>(at));
        at += path.size() + 1;
    }
    m_nSize = static_cast<int>(size);
}

void COleDataSourceEx::CacheData(const QString& format, const QByteArray& data)
{
    setData(format, data);
}

void COleDataSourceEx::DelaySetData(const QString& format,
                                    std::function<bool(const QByteArray&)> handler)
{
    m_setHandlers[format] = std::move(handler);
}

COleDataSourceEx::SetDataResult COleDataSourceEx::BaseSetData(const QString& format,
                                                              const QByteArray& data)
{
    const auto handler = m_setHandlers.find(format);
    if (handler == m_setHandlers.end()) return kSetDataFormatRefused;
    return handler->second && handler->second(data) ? kSetDataOk : kSetDataFailed;
}

COleDataSourceEx::SetDataResult COleDataSourceEx::SetData(const QString& format,
                                                          const QByteArray& data)
{
    const SetDataResult result = BaseSetData(format, data);
    if (result != kSetDataFormatRefused) return result;
    // Kept as if it had been offered with the format from the start.
    setData(format, data);
    return kSetDataOk;
}

QByteArray COleDataSourceEx::GetData(const QString& format) const { return data(format); }

std::unique_ptr<COleDataSourceEx> CreateFileDragData(const std::vector<std::string>& paths)
{
    CDropFileList list;
    // The addresses are made from the paths' bytes, never through a QString, which would
    // replace the bytes of a name that is not valid UTF-8.
    QByteArray uriList;
    for (const std::string& path : paths) {
        if (path.empty() || IsVolumeKey(path)) continue;
        const std::string file = WithoutTrailingSeparator(path);
        list.Add(file);
        uriList += QByteArray::fromStdString(platform::FileUrlFromPath(file)) + "\r\n";
    }
    if (uriList.isEmpty()) return nullptr;
    list.BuildDropFiles();

    auto data = std::make_unique<COleDataSourceEx>();
    data->setData(QStringLiteral("text/uri-list"), uriList);
    const std::vector<unsigned char>& block = list.GetDropFiles();
    data->CacheData(QString::fromLatin1(kDropFilesMimeType),
                    QByteArray(reinterpret_cast<const char*>(block.data()), list.GetSize()));
    return data;
}

QDrag* CreateFileDrag(QWidget* source, const std::vector<std::string>& paths, const QPixmap& image,
                      const QPoint& hotSpot)
{
    std::unique_ptr<COleDataSourceEx> data = CreateFileDragData(paths);
    if (!source || !data) return nullptr;
    auto* drag = new QDrag(source);
    drag->setMimeData(data.release());
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    return drag;
}

Qt::DropAction StartFileDrag(QWidget* source, const std::vector<std::string>& paths,
                             const QPixmap& image, Qt::DropActions actions, const QPoint& hotSpot,
                             Qt::DropAction defaultAction)
{
    QDrag* drag = CreateFileDrag(source, paths, image, hotSpot);
    if (!drag) return Qt::IgnoreAction;
    return drag->exec(actions, defaultAction);
}
