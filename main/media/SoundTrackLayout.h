// The sound track of a built movie: the music files repeated as often as needed to fill the
// movie, and the movies' own sound at the moments the movies play, joined by cross-fades of the
// transition duration and held at the levels the sound mode and the mix level ask for. Each
// stretch of sound is one clip with its own volume envelope.
#pragma once

#include "main/media/MovieTimeline.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One stretch of sound: the file plays from mediaStart for length, starting at start on the
// timeline; its level rises from startVolume to mainVolume over fadeIn, holds, and goes to
// endVolume over the last fadeOut. Levels run from 0 (silent) to 1 (unchanged).
struct AudioClip
{
    std::string path;
    MediaTime start = 0;
    MediaTime mediaStart = 0;
    MediaTime length = 0;
    MediaTime fadeIn = 0;
    MediaTime fadeOut = 0;
    double startVolume = 1.0;
    double mainVolume = 1.0;
    double endVolume = 1.0;

    // The level at time t of the timeline (inside the clip).
    double VolumeAt(MediaTime t) const;
    bool operator==(const AudioClip&) const = default;
};

struct SoundTrackInput
{
    std::vector<std::string> music;   // music files in order (empty in sound modes 0 and 1)
    std::vector<SoundEntry> entries;  // movies whose own sound is used, in timeline order
    MediaTime total = 0;              // the movie's length
    MediaTime transition = 0;         // the cross-fade length, 0 without transitions
    int soundMode = 3;
    double mix = 0.5;  // the movies' level in sound mode 3
};

// The length of a music file, or nothing when it cannot be opened or measured.
using MusicLengthFn = std::function<std::optional<MediaTime>(const std::string& path)>;

// The clips of the sound track, or nothing when a music file cannot be measured (failed is then
// that file). Music files of length 0 are left out; when all are, the track has no music.
std::optional<std::vector<AudioClip>> LayOutSoundTrack(const SoundTrackInput& input,
                                                       const MusicLengthFn& musicLength,
                                                       std::string* failed = nullptr);
