// The loader registry: content decides which decoder reads a file, in a fixed order.
#include "imaging/formats/QvImageLoader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "framework/FileUtils.h"
#include "framework/SystemUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageDraw.h"
#include "imaging/formats/QvLoaderBMP.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "platform/Resources.h"

namespace {

// The set registered at start by the full formats library; empty in a program without it.
CqvImageLoader::FormatSet& RegisteredFormats()
{
    // Built on the first call, so a registration made from another file's static initialiser finds
    // it ready whatever order the files are initialised in.
    static CqvImageLoader::FormatSet set;
    return set;
}

// Wipes what a failed decoder may have left half filled, so that callers never see a width without
// a format or the reverse.
void ClearHeader(CqvImageHeader& header)
{
    header.width = header.height = 0;
    header.fileFormat = QV_FILE_NONE;
    header.pixelFormat = QV_PIXEL_UNKNOWN;
}

}  // namespace

// Replaces the earlier set as a whole. A set with a rawLoader needs isRawName as well, since only
// rawLoader is tested before both are called.
void CqvImageLoader::RegisterFormats(const FormatSet& set) { RegisteredFormats() = set; }

CqvImageLoader::CqvImageLoader(CqvColorT<unsigned char> background, LoaderSet set)
    : m_background(background), m_rawPath(set == LoaderSet::All)
{
    m_loaders.push_back(std::make_unique<CqvLoaderJPEG>());
    m_loaders.push_back(std::make_unique<CqvLoaderBMP>());
    // The registered decoders are made here, once per registry: a set registered later adds none
    // to this object, while the raw path looks the set up again on each call.
    if (set == LoaderSet::Players || !RegisteredFormats().loaders) return;
    for (auto& loader : RegisteredFormats().loaders())
        if (loader) m_loaders.push_back(std::move(loader));
}

CqvImageLoader::CqvImageLoader(CqvColorT<unsigned char> background,
                               std::vector<std::unique_ptr<CqvLoader>> loaders, bool rawPath)
    : m_background(background), m_rawPath(rawPath)
{
    for (auto& loader : loaders)
        if (loader) m_loaders.push_back(std::move(loader));
}

CqvImageLoader::~CqvImageLoader() = default;

void CqvImageLoader::SetRawSettings(const RawDevelopSettings& settings)
{
    // No settings object exists until the first call; Load takes a null pointer to mean the
    // defaults.
    if (!m_rawSettings) m_rawSettings = std::make_unique<RawDevelopSettings>();
    *m_rawSettings = settings;
}

void CqvImageLoader::SetCurrent(CqvLoader* loader)
{
    std::lock_guard<std::mutex> lock(m_currentMutex);
    m_current = loader;
}

void CqvImageLoader::Cancel()
{
    std::lock_guard<std::mutex> lock(m_currentMutex);
    // Only raises a flag, which the decoder has to notice by itself. With no current decoder the
    // request is dropped, not remembered for the next Load.
    if (m_current) m_current->cancelRequested = true;
}

// Has to run before SetCurrent: once the decoder is visible to Cancel, clearing the flag could
// erase a request that has just arrived. The flag needs clearing because the decoders in m_loaders
// are reused and keep it from a cancelled load. The matte is stored in the order blue, green, red.
void CqvImageLoader::Prepare(CqvLoader& loader)
{
    loader.cancelRequested = false;
    loader.keepAlpha = m_keepAlpha;
    loader.matte[0] = m_background.blue;
    loader.matte[1] = m_background.green;
    loader.matte[2] = m_background.red;
}

CqvImageHeader CqvImageLoader::ReadHeader(const std::string& path)
{
    CqvImageHeader header;
    try {
        const FormatSet& formats = RegisteredFormats();
        if (m_rawPath && formats.rawLoader && formats.isRawName(path)) {
            // The default settings do here, since only the header is read. A zero width or height
            // counts as failure, and the ordinary decoders then start from a cleared header.
            formats.rawLoader(RawDevelopSettings{})->ReadHeader(header, path);
            if (header.width != 0 && header.height != 0) return header;
            ClearHeader(header);
        }
        for (auto& loader : m_loaders) {
            if (!loader->CanRead(path)) continue;
            // A header needs neither the background nor the flags, only a clear stop flag.
            loader->cancelRequested = false;
            loader->ReadHeader(header, path);
            return header;
        }
    } catch (...) {
    }
    ClearHeader(header);
    return header;
}

std::unique_ptr<CqvImage> CqvImageLoader::Load(const std::string& path, bool fast, int sizeHint)
{
    try {
        const FormatSet& formats = RegisteredFormats();
        if (m_rawPath && formats.rawLoader && formats.isRawName(path)) {
            // Made anew for each call, so it picks up the latest settings and lives only until
            // this block ends.
            const std::unique_ptr<CqvLoader> raw =
                formats.rawLoader(m_rawSettings ? *m_rawSettings : RawDevelopSettings{});
            if (raw->CanRead(path)) {
                Prepare(*raw);
                SetCurrent(raw.get());
                std::unique_ptr<CqvImage> image;
                // Caught here and not by the outer handler, for two reasons: m_current is reset
                // before raw is destroyed, and a raw decoder that throws still lets the ordinary
                // decoders have their turn.
                try {
                    image = raw->Load(path, fast, sizeHint);
                } catch (...) {
                    image.reset();
                }
                // Taking the mutex waits for a Cancel that is just using the pointer; after this
                // line raw may be destroyed.
                SetCurrent(nullptr);
                if (image) return image;
                // A stop request ends the whole call; any other failure lets the ordinary
                // decoders try (a raw name may hold an ordinary TIFF).
                if (raw->cancelRequested) return nullptr;
            }
        }
        for (auto& loader : m_loaders) {
            if (!loader->CanRead(path)) continue;
            Prepare(*loader);
            SetCurrent(loader.get());
            std::unique_ptr<CqvImage> image;
            try {
                image = loader->Load(path, fast, sizeHint);
            } catch (...) {
                image.reset();
            }
            SetCurrent(nullptr);
            return image;
        }
    } catch (...) {
        SetCurrent(nullptr);
    }
    return nullptr;
}

std::unique_ptr<CqvImage> CqvImageLoader::LoadFromResource(uint32_t id, const platform::ResId& type,
                                                           const platform::ResourceModule& module)
{
    const std::optional<std::string> bytes = module.Find(type, platform::ResId(id));
    if (!bytes || bytes->empty()) return nullptr;
    // The decoders read files by name: a file in memory has one below /proc/self/fd and needs
    // no folder of ours, which a user whose temporary folder is not usable lacks.
    const int memory = memfd_create("lumbra-resource", MFD_CLOEXEC);
    if (memory >= 0) {
        bool written = true;
        // One write may take only part of the data: if 4096 of 10000 bytes go in, the next round
        // starts at byte 4096. An interrupted call is repeated; any other error, or a write of
        // nothing, ends the loop with written false.
        for (size_t done = 0; written && done < bytes->size();) {
            const ssize_t n = write(memory, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) done += static_cast<size_t>(n);
        }
        std::unique_ptr<CqvImage> image;
        // The name is valid only while the descriptor is open, so the close comes after the
        // decode.
        if (written) image = Load("/proc/self/fd/" + std::to_string(memory), false, 0);
        close(memory);
        // Once the bytes are all in memory the result is final, even a null one; the temporary
        // file is for a failed memfd_create or write, not for a picture that does not decode.
        if (written) return image;
    }
    const std::string temp = GetTempFilePath();
    if (temp.empty()) return nullptr;
    std::unique_ptr<CqvImage> image;
    if (ExtractResourceToFile(temp, id, type, module)) image = Load(temp, false, 0);
    // Runs whether or not the extraction or the decode succeeded, so that a partly written file
    // does not stay behind.
    std::remove(temp.c_str());
    return image;
}

std::unique_ptr<CqvImage> CqvImageLoader::LoadBitmapHandle(const QImage& bitmap)
{
    return ImageFromBitmap(bitmap);
}

std::unique_ptr<CqvImage> CqvImageLoader::LoadBitmapResource(uint32_t id)
{
    const auto module = platform::CurrentResources();
    if (!module) return nullptr;
    const auto bytes = module->Find(platform::RT_BITMAP, id);
    if (!bytes) return nullptr;
    // Decoded from the bytes rather than through QPixmap, so that worker threads may call it.
    const QImage bitmap =
        QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()));
    // Bytes that Qt cannot decode arrive here as a null QImage, which gives a null result.
    return ImageFromBitmap(bitmap);
}
