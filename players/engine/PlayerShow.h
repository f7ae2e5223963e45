// The show a player program carries after its own code: the settings block at the very end
// (timing, transitions, masks, music) and the pack of resources before it (one picture or movie
// per item from number 129 on, the music as 128, the show's name as text 102). Everything is
// read from the player's own file when it starts and checked against that file before the
// window opens, so that a damaged show is reported once instead of failing while it plays.
// Only the pack's directory is held in memory; an item's bytes are read from the file when it
// is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "showformat/ResourcePack.h"
#include "showformat/ShowPackLayout.h"
#include "showformat/ShowPayload.h"
#include "platform/Resources.h"

namespace players {

// Resource numbers of a show's parts, as the show builder writes them.
using media::packlayout::kFirstItemResource;
using media::packlayout::kMaxShowItems;
using media::packlayout::kMusicResource;
using media::packlayout::kRawDataType;
using media::packlayout::kShowNameText;

class CPlayerShow
{
public:
    enum class Status
    {
        Ok,
        NoShow,   // the bare program: nothing appended to it
        Damaged,  // something is appended but cannot be played as it stands
    };

    // Reads the show appended to the file at path (the player's own file). On Ok, show holds
    // it; otherwise error says why (empty for NoShow when the file simply carries nothing).
    static Status Open(const std::string& path, std::unique_ptr<CPlayerShow>& show,
                       std::string& error);

    const media::SlideshowPayload& Payload() const { return m_payload; }
    int ItemCount() const { return int(m_payload.extensions.size()); }
    // The extension of item index (".jpg", ".avi", ...).
    const std::string& Extension(int index) const { return m_payload.extensions.at(size_t(index)); }
    // The bytes of item index, read from the file now; nothing for an index out of range or
    // when the file can no longer be read (Open refuses shows whose pack lacks an item).
    std::optional<std::string> Item(int index) const;
    // The music file's bytes, read from the file now; nothing when the show has no music.
    std::optional<std::string> Music() const;
    // The show's name; empty when the pack holds none.
    std::string Name() const;

private:
    // Whether the pack's directory holds the raw data resource id.
    bool Has(uint16_t id) const;

    media::SlideshowPayload m_payload;
    std::optional<media::ResourcePack> m_pack;
};

// The name a show at path carries, read from its pack's directory and one string block only
// (the set-up dialog needs nothing else); empty when it has none.
std::string ShowName(const std::string& path);

// Whether the file ends with the program's own resource container, as the bare player does
// before a show is put behind it.
bool EndsWithOwnResources(const std::string& path);

// The program's own resource container, which sits where the program ends, before whatever a
// show appended to it (unlike platform::OwnResources, which looks at the file's end). An empty
// module when there is none.
std::shared_ptr<const platform::ResourceModule> ProgramResources(const std::string& path);

}  // namespace players
