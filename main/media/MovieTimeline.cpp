/*
 * Lays items on a timeline in the order they are added. Each Add starts from the end reached so
 * far, moves back by the overlap of a transition, and records a clip and, where there is one, its
 * sound. Without an enabled transition or a random source the clips simply follow each other.
 */
#include "main/media/MovieTimeline.h"

#include <algorithm>
#include <cmath>

MediaTime SecondsToMediaTime(double seconds)
{
    return static_cast<MediaTime>(std::llround(seconds * double(kMediaTimePerSecond)));
}

MovieTimelineLayout::MovieTimelineLayout(MediaTime pictureDuration, MediaTime transitionDuration,
                                         std::vector<DirectShowTransition> transitions,
                                         std::function<int()> random)
    : m_pictureDuration(pictureDuration),
      m_transitionDuration(std::max<MediaTime>(0, transitionDuration)),
      m_transitions(std::move(transitions)),
      m_random(std::move(random))
{
    const bool anyEnabled = std::any_of(m_transitions.begin(), m_transitions.end(),
                                        [](const DirectShowTransition& t) { return t.enabled; });
    if (!anyEnabled || !m_random) m_transitionDuration = 0;
}

int MovieTimelineLayout::PickTransition()
{
    // The constructor made sure an enabled entry exists, so this ends.
    for (;;) {
        // random must not give negative numbers, as the remainder is used as an index; disabled
        // entries are drawn again.
        const int index = m_random() % static_cast<int>(m_transitions.size());
        if (m_transitions[size_t(index)].enabled) return index;
    }
}

// With pictures of 3 s and T of 1 s, three pictures get 0-4, 3-8 and 7-11 s; the middle one stands
// alone from 4 to 7.
void MovieTimelineLayout::Add(const TimelineItem& item, bool last)
{
    const MediaTime T = m_transitionDuration;
    MediaTime start = m_position;
    MediaTime length = item.picture ? m_pictureDuration : item.length;
    if (start != 0) {
        // The item comes in over the end of the one before; never before that one's start.
        const MediaTime overlap = std::min(T, m_clips.empty() ? T : start - m_clips.back().start);
        start -= overlap;
        if (item.picture) length += overlap;
    }
    if (item.picture && !last) length += T;

    TimelineClip clip;
    clip.path = item.path;
    clip.picture = item.picture;
    clip.start = start;
    clip.stop = start + length;
    if (start < m_position && T > 0) {
        clip.transition = PickTransition();
        clip.transitionStart = start;
        // An incoming movie shorter than the overlap ends its transition with itself.
        clip.transitionStop = std::min(m_position, clip.stop);
    }
    m_clips.push_back(clip);
    if (!item.soundSource.empty()) m_sounds.push_back({start, length, item.soundSource});
    // Such a short movie may end before the clip below it, so the position never moves back.
    m_position = std::max(m_position, start + length);
}
