// The loader registry through which every part of the suite reads picture files: it owns one
// decoder per format, lets the first that recognises a file's content describe or decode it,
// and makes images from Qt bitmaps and from pictures stored as resources.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/image/QvImageHeader.h"
#include "imaging/formats/QvLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixel.h"

#include "imaging/formats/QvRawDevelopSettings.h"

namespace platform {
struct ResId;
class ResourceModule;
}  // namespace platform

class CqvImageLoader
{
public:
    // Which decoders a registry holds: JPEG and BMP, which the loader core always has, and
    // the formats registered at run time (every other format and the raw path, when the
    // program links the full formats library), or only JPEG and BMP without the raw path
    // (what the slideshow player and the screen saver read).
    enum class LoaderSet
    {
        All,
        Players,
    };

    // The decoders beyond JPEG and BMP and the raw path. The full formats library registers
    // its set (QvFormatSet.cpp) as a program that links it starts; a program that links only
    // the loader core (the players) carries none of their libraries and reads JPEG and BMP.
    struct FormatSet
    {
        // New decoders, in the order they are asked after JPEG and BMP.
        std::vector<std::unique_ptr<CqvLoader>> (*loaders)() = nullptr;
        // Whether a file goes to the raw decoder first, and a raw decoder for one call.
        bool (*isRawName)(const std::string& path) = nullptr;
        std::unique_ptr<CqvLoader> (*rawLoader)(const RawDevelopSettings& settings) = nullptr;
    };
    static void RegisterFormats(const FormatSet& set);

    // Decoders in the order JPEG, BMP and then the registered ones (TIFF, PNG, GIF, PNM, PSD
    // with the full formats library). The background is what transparency is flattened onto:
    // callers pass black in most places, white for printing, the window colour for thumbnail
    // lists.
    explicit CqvImageLoader(CqvColorT<unsigned char> background = {},
                            LoaderSet set = LoaderSet::All);
    // A registry of the given decoders in the given order, with or without the raw path
    // (which goes before them for raw file names, when a raw decoder is registered).
    CqvImageLoader(CqvColorT<unsigned char> background,
                   std::vector<std::unique_ptr<CqvLoader>> loaders, bool rawPath);
    virtual ~CqvImageLoader();
    CqvImageLoader(const CqvImageLoader&) = delete;
    CqvImageLoader& operator=(const CqvImageLoader&) = delete;

    // Settings for developing raw files from now on (default settings until this is called).
    void SetRawSettings(const RawDevelopSettings& settings);

    // Keep the alpha channel instead of flattening it (handed to every later Load until
    // changed); off after construction.
    void SetKeepAlpha(bool keep) { m_keepAlpha = keep; }
    bool KeepAlpha() const { return m_keepAlpha; }
    CqvColorT<unsigned char> Background() const { return m_background; }

    // Size and formats of the file, by the first decoder that recognises its content (after
    // the raw decoder for raw names); all four fields 0 when none does or it fails.
    CqvImageHeader ReadHeader(const std::string& path);
    // A new image owned by the caller, or null. Only the first decoder that recognises the
    // file is tried, even when it then fails; a raw name the raw decoder cannot develop goes
    // on to the other decoders unless the load was cancelled.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast = false,
                                                 int sizeHint = 0);

    // Asks the decoder running inside Load (on another thread) to stop; that Load then
    // returns null. Nothing happens when no Load runs.
    void Cancel();

    // The resource (number, type) of the module decoded from a file in memory (a temporary
    // file, removed in every case, only where the system has none), so that the program's own
    // pictures decode also without a usable temporary folder; null when the resource is missing
    // or cannot be decoded.
    [[nodiscard]] std::unique_ptr<CqvImage> LoadFromResource(
        uint32_t id, const platform::ResId& type, const platform::ResourceModule& module);
    // An 8-bit colour image of a Qt bitmap (ImageFromBitmap); null for a null bitmap.
    [[nodiscard]] std::unique_ptr<CqvImage> LoadBitmapHandle(const QImage& bitmap);
    // The bitmap resource of that number from the current resource module (the language
    // library when one is loaded) as 8-bit colour; null when there is no such bitmap.
    [[nodiscard]] std::unique_ptr<CqvImage> LoadBitmapResource(uint32_t id);

    // The registered decoders in the order they are asked.
    const std::vector<std::unique_ptr<CqvLoader>>& Loaders() const { return m_loaders; }

private:
    void SetCurrent(CqvLoader* loader);
    void Prepare(CqvLoader& loader);

    CqvColorT<unsigned char> m_background;
    bool m_keepAlpha = false;
    bool m_rawPath = true;
    std::unique_ptr<RawDevelopSettings> m_rawSettings;
    // The decoder running inside Load, so that Cancel can reach it from another thread; the
    // mutex keeps a per-call raw decoder alive while Cancel touches it.
    std::mutex m_currentMutex;
    CqvLoader* m_current = nullptr;
    std::vector<std::unique_ptr<CqvLoader>> m_loaders;
};
