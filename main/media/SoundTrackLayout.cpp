#include "main/media/SoundTrackLayout.h"

#include <algorithm>

double AudioClip::VolumeAt(MediaTime t) const
{
    const MediaTime offset = std::clamp<MediaTime>(t - start, 0, length);
    if (fadeIn > 0 && offset < fadeIn)
        return startVolume + (mainVolume - startVolume) * double(offset) / double(fadeIn);
    const MediaTime fadeOutStart = length - fadeOut;
    if (fadeOut > 0 && offset > fadeOutStart)
        return mainVolume +
               (endVolume - mainVolume) * double(offset - fadeOutStart) / double(fadeOut);
    return mainVolume;
}

namespace {

// The music files in turn, each with its length and the offset reached in it.
class MusicCursor
{
public:
    MusicCursor(const std::vector<std::string>& files, const MusicLengthFn& measure)
        : m_files(files), m_measure(measure)
    {
    }

    // Measures the files; false when one cannot be measured. Files of length 0 are dropped so
    // that the layout never waits on music that gives no time.
    bool Measure(std::string* failed)
    {
        for (const std::string& file : m_files) {
            const std::optional<MediaTime> length = m_measure(file);
            if (!length) {
                if (failed) *failed = file;
                return false;
            }
            if (*length > 0) m_playable.push_back({file, *length});
        }
        return true;
    }

    bool Any() const { return !m_playable.empty(); }
    const std::string& Path() const { return m_playable[m_current].first; }
    MediaTime Length() const { return m_playable[m_current].second; }
    MediaTime Offset() const { return m_offset; }

    // Moves on by amount; past the end of the file the next one (after the last, the first)
    // starts from its beginning.
    void Advance(MediaTime amount)
    {
        m_offset += amount;
        if (m_offset >= Length()) {
            m_current = (m_current + 1) % m_playable.size();
            m_offset = 0;
        }
    }

private:
    const std::vector<std::string>& m_files;
    const MusicLengthFn& m_measure;
    std::vector<std::pair<std::string, MediaTime>> m_playable;
    size_t m_current = 0;
    MediaTime m_offset = 0;
};

}  // namespace

std::optional<std::vector<AudioClip>> LayOutSoundTrack(const SoundTrackInput& input,
                                                       const MusicLengthFn& musicLength,
                                                       std::string* failed)
{
    MusicCursor music(input.music, musicLength);
    if (!music.Measure(failed)) return std::nullopt;

    const MediaTime T = input.transition;
    const double mix = input.mix;
    std::vector<AudioClip> clips;
    MediaTime position = 0;
    size_t next = 0;
    while (position < input.total) {
        const MediaTime remaining = input.total - position;
        MediaTime seg =
            music.Any() ? std::min(remaining, music.Length() - music.Offset()) : remaining;
        const SoundEntry* due = nullptr;
        if (next < input.entries.size() && position + seg > input.entries[next].start) {
            // A movie that starts before the position (movies joined by a transition overlap)
            // takes its turn at once; the music stretch before it is then empty, never negative.
            seg = std::max<MediaTime>(0, input.entries[next].start - position);
            due = &input.entries[next];
        }
        if (seg > 0) {
            if (music.Any()) {
                const MediaTime fi = position != 0 ? T : 0;
                const MediaTime fo = seg < remaining ? T : 0;
                clips.push_back({music.Path(), position - fi, music.Offset(), seg + fi + fo, fi, fo,
                                 1.0 - mix, 1.0, 1.0 - mix});
                music.Advance(seg + fi + fo);
            }
            position += seg;
        }
        if (!due) continue;

        const MediaTime end = due->start + due->length;
        const MediaTime fi = due->start != 0 ? T : 0;
        const MediaTime fo = end < input.total ? T : 0;
        clips.push_back({due->path, due->start, 0, due->length, fi, fo, 0.0, mix, 0.0});
        if (input.soundMode == 3 && music.Any()) {
            // The music goes on under the movie's sound, without fades.
            MediaTime at = due->start + fi;
            MediaTime span = due->length - fi - fo;
            while (span > 0) {
                const MediaTime piece = std::min(span, music.Length() - music.Offset());
                clips.push_back({music.Path(), at, music.Offset(), piece, 0, 0, 1.0 - mix,
                                 1.0 - mix, 1.0 - mix});
                music.Advance(piece);
                at += piece;
                span -= piece;
            }
        }
        position = std::max(position, end);
        ++next;
    }
    return clips;
}
