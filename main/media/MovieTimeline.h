// The video side of a built movie: where each picture and movie clip sits on the timeline, which
// transition joins it to the one before, and when the movies whose own sound is used play.
// Times are in units of 100 ns, the unit of the sound track layout and the renderer.
#pragma once

#include "main/media/TransitionList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using MediaTime = int64_t;
inline constexpr MediaTime kMediaTimePerSecond = 10'000'000;

// Seconds as timeline units, rounded to the nearest unit.
MediaTime SecondsToMediaTime(double seconds);

// One item to place: a picture shows for the picture duration, a movie for its own length.
struct TimelineItem
{
    std::string path;
    bool picture = true;
    MediaTime length = 0;     // a movie's length; ignored for a picture
    std::string soundSource;  // the file of the movie's own sound, empty when it is not used
};

// One clip of the timeline: the file plays from media time 0 between start and stop; when
// transition is not negative it comes in over the clip before it through that entry of the
// transition list between transitionStart and transitionStop.
struct TimelineClip
{
    std::string path;
    bool picture = true;
    MediaTime start = 0;
    MediaTime stop = 0;
    int transition = -1;
    MediaTime transitionStart = 0;
    MediaTime transitionStop = 0;
};

// A movie whose own sound goes into the sound track: from start for length.
struct SoundEntry
{
    MediaTime start = 0;
    MediaTime length = 0;
    std::string path;
    bool operator==(const SoundEntry&) const = default;
};

// Places the items one after another. With transitions (a transition duration T above 0) each
// item after the first starts T early and comes in through a random enabled transition; a
// picture grows by T at each side where it meets another item, so that every picture is seen
// alone for the whole picture duration.
class MovieTimelineLayout
{
public:
    // transitions must hold an enabled entry when transitionDuration is above 0; random gives
    // the numbers from which the transition of each join is picked.
    MovieTimelineLayout(MediaTime pictureDuration, MediaTime transitionDuration,
                        std::vector<DirectShowTransition> transitions, std::function<int()> random);

    // Places item; last says whether it is the last entry of the source list.
    void Add(const TimelineItem& item, bool last);

    const std::vector<TimelineClip>& Clips() const { return m_clips; }
    const std::vector<SoundEntry>& SoundEntries() const { return m_sounds; }
    const std::vector<DirectShowTransition>& Transitions() const { return m_transitions; }
    // The end of the last clip: the movie's length.
    MediaTime Length() const { return m_position; }

private:
    int PickTransition();

    MediaTime m_pictureDuration;
    MediaTime m_transitionDuration;
    std::vector<DirectShowTransition> m_transitions;
    std::function<int()> m_random;
    MediaTime m_position = 0;
    std::vector<TimelineClip> m_clips;
    std::vector<SoundEntry> m_sounds;
};
