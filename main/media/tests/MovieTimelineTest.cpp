/*
 * Checks two layout steps on plain numbers, with no media files opened. MovieTimelineLayout takes
 * pictures and movies one at a time through Add and yields clips, a total length and the sound
 * entries of its movies. LayOutSoundTrack takes entries of that kind together with a music list
 * and yields audio clips with fades and levels. The cases are tables written in seconds, which the
 * helpers convert to MediaTime before comparing. Random choice and file measuring are passed in as
 * callbacks, so the results are repeatable.
 */
#include "main/media/MovieTimeline.h"
#include "main/media/SoundTrackLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr MediaTime S = kMediaTimePerSecond;

// A negative enabledIndex enables every entry. An index at or beyond count enables none, which is
// how a list without usable transitions is made.
std::vector<DirectShowTransition> Transitions(int count, int enabledIndex = -1)
{
    std::vector<DirectShowTransition> list;
    for (int i = 0; i < count; ++i)
        list.push_back(
            {"t" + std::to_string(i), kCrossFadeEffect, -1, enabledIndex < 0 || enabledIndex == i});
    return list;
}

// For a picture movieSeconds stays 0, because its time on screen comes from the p given to Lay.
// sound only decides whether the item names a sound source.
struct Item
{
    bool picture;
    double movieSeconds;
    bool sound;
};

struct ClipTimes
{
    double start, stop, transitionStart, transitionStop;  // transition -1 when none
};

// p is the seconds a picture is seen alone and t the seconds of a transition. The picker counts up
// instead of drawing at random. It holds counter by reference, so each Add has to happen in here;
// callers only read the finished layout.
MovieTimelineLayout Lay(const std::vector<Item>& items, double p, double t)
{
    int counter = 0;
    MovieTimelineLayout layout(SecondsToMediaTime(p), SecondsToMediaTime(t), Transitions(3),
                               [&counter]() mutable { return counter++; });
    for (size_t i = 0; i < items.size(); ++i) {
        TimelineItem item;
        item.path = "item" + std::to_string(i);
        item.picture = items[i].picture;
        item.length = SecondsToMediaTime(items[i].movieSeconds);
        if (items[i].sound) item.soundSource = item.path;
        // The last item must be flagged, since its clip gets no extra time for a following
        // transition: with p = 3 and t = 1.5 the third picture runs from 7.5 to 12, its transition
        // plus 3 seconds.
        layout.Add(item, i + 1 == items.size());
    }
    return layout;
}

}  // namespace

TEST(MovieTimeline, ClipsOverlapByTheTransitionSoEachItemIsSeenAloneForItsDuration)
{
    const Item pic{true, 0, false};
    struct Case
    {
        const char* name;
        std::vector<Item> items;
        double p, t, length;
        std::vector<ClipTimes> clips;
    };
    // In the first case the middle picture lasts 1.5 + 3 + 1.5 = 6 seconds, from 3 to 9, and is
    // alone from 4.5 to 7.5. A movie is not stretched like that: its 5 seconds run from 3 to 8 and
    // the transitions are taken out of them. In the last case 0.5 - 1 would be negative, so the
    // second movie starts at 0 and the transition ends with the first movie at 0.5.
    const Case cases[] = {
        {"three pictures",
         {pic, pic, pic},
         3,
         1.5,
         12,
         {{0, 4.5, -1, -1}, {3, 9, 3, 4.5}, {7.5, 12, 7.5, 9}}},
        {"one picture", {pic}, 3, 1.5, 3, {{0, 3, -1, -1}}},
        {"no transitions", {pic, pic}, 2, 0, 4, {{0, 2, -1, -1}, {2, 4, -1, -1}}},
        {"movie between pictures keeps its length and starts early",
         {pic, {false, 5, true}, pic},
         3,
         1,
         11,
         {{0, 4, -1, -1}, {3, 8, 3, 4}, {7, 11, 7, 8}}},
        {"two movies",
         {{false, 4, true}, {false, 6, true}},
         3,
         1,
         9,
         {{0, 4, -1, -1}, {3, 9, 3, 4}}},
        {"movie shorter than the transition never starts before the clip before it",
         {{false, 0.5, false}, {false, 2, false}},
         3,
         1,
         2,
         {{0, 0.5, -1, -1}, {0, 2, 0, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MovieTimelineLayout layout = Lay(c.items, c.p, c.t);
        EXPECT_EQ(layout.Length(), SecondsToMediaTime(c.length));
        ASSERT_EQ(layout.Clips().size(), c.clips.size());
        for (size_t i = 0; i < c.clips.size(); ++i) {
            const TimelineClip& clip = layout.Clips()[i];
            EXPECT_EQ(clip.start, SecondsToMediaTime(c.clips[i].start)) << i;
            EXPECT_EQ(clip.stop, SecondsToMediaTime(c.clips[i].stop)) << i;
            if (c.clips[i].transitionStart < 0) {
                EXPECT_EQ(clip.transition, -1) << i;
            } else {
                // Any index will do here, because which transition is picked is the subject of a
                // later test.
                EXPECT_GE(clip.transition, 0) << i;
                EXPECT_EQ(clip.transitionStart, SecondsToMediaTime(c.clips[i].transitionStart));
                EXPECT_EQ(clip.transitionStop, SecondsToMediaTime(c.clips[i].transitionStop));
            }
        }
    }
}

// The picture gives way at 3, item1 plays from 3 to 8, item2 from 7 to 9 and item3 from 8 to 12.
// The silent item2 leaves no entry but still moves item3 along.
TEST(MovieTimeline, MoviesWithSoundAreRecordedWhereTheyPlay)
{
    const MovieTimelineLayout layout =
        Lay({{true, 0, false}, {false, 5, true}, {false, 2, false}, {false, 4, true}}, 3, 1);
    const std::vector<SoundEntry> expected = {{3 * S, 5 * S, "item1"}, {8 * S, 4 * S, "item3"}};
    EXPECT_EQ(layout.SoundEntries(), expected);
}

TEST(MovieTimeline, TransitionsArePickedAtRandomAmongTheEnabledOnly)
{
    int counter = 0;
    MovieTimelineLayout layout(3 * S, S, Transitions(5, 3), [&counter] { return counter++; });
    for (int i = 0; i < 4; ++i) layout.Add({"p", true, 0, ""}, i == 3);
    // The picker's values keep rising while only index 3 is enabled, so each pick must land on 3.
    // The loop starts at 1 because the first clip has nothing to blend from.
    for (size_t i = 1; i < layout.Clips().size(); ++i) EXPECT_EQ(layout.Clips()[i].transition, 3);

    // Without any enabled entry the items join without transitions.
    MovieTimelineLayout none(3 * S, S, Transitions(2, 7), [] { return 0; });
    none.Add({"a", true, 0, ""}, false);
    none.Add({"b", true, 0, ""}, true);
    // The second picture starts at 3 although t is one second: with nothing enabled the overlap
    // goes too, not just the effect.
    EXPECT_EQ(none.Clips()[1].start, 3 * S);
    EXPECT_EQ(none.Clips()[1].transition, -1);
}

namespace {

struct Layout
{
    std::vector<std::string> music;
    std::vector<SoundEntry> entries;
    double total, t;
    int mode;
    double mix;
};

std::vector<AudioClip> LayOut(const Layout& l, const std::map<std::string, double>& lengths)
{
    SoundTrackInput input{l.music, l.entries, SecondsToMediaTime(l.total), SecondsToMediaTime(l.t),
                          l.mode,  l.mix};
    const auto clips =
        LayOutSoundTrack(input, [&](const std::string& path) -> std::optional<MediaTime> {
            const auto found = lengths.find(path);
            // An unknown path means the file cannot be measured, which fails the whole layout. A
            // length of 0 is a valid answer and only drops that file.
            if (found == lengths.end()) return std::nullopt;
            return SecondsToMediaTime(found->second);
        });
    EXPECT_TRUE(clips.has_value());
    return clips.value_or(std::vector<AudioClip>{});
}

// A clip in seconds: path, start, media start, length, fade in, fade out, levels.
AudioClip Clip(const char* path, double start, double media, double length, double fi, double fo,
               double vs, double vm, double ve)
{
    return {path,
            SecondsToMediaTime(start),
            SecondsToMediaTime(media),
            SecondsToMediaTime(length),
            SecondsToMediaTime(fi),
            SecondsToMediaTime(fo),
            vs,
            vm,
            ve};
}

}  // namespace

TEST(SoundTrackLayout, MusicAndMovieSoundFollowTheSoundModeAndMixLevel)
{
    // The movies m, m1 and m2 are absent on purpose: their lengths come with their SoundEntry, and
    // asking for one here would fail the layout.
    const std::map<std::string, double> lengths = {{"a", 10}, {"b", 4}, {"empty", 0}};
    struct Case
    {
        const char* name;
        Layout layout;
        std::vector<AudioClip> clips;
    };
    const SoundEntry movie{4 * S, 5 * S, "m"};
    // In the mode 2 case the movie plays from 4 to 9. The music fades out until 5, one second into
    // it, and returns at 8, one second before its end, at media position 5 because 5 seconds were
    // already played. In mode 3 a mix of 0.25 puts the movie at 0.25 and the music under it at 1 -
    // 0.25 = 0.75.
    const Case cases[] = {
        {"music longer than the movie is cut at its end",
         {{"a"}, {}, 6, 1, 4, 0.0},
         {Clip("a", 0, 0, 6, 0, 0, 1, 1, 1)}},
        {"music repeats through the list and comes back to the first, fading in",
         {{"a", "b"}, {}, 20, 1, 4, 0.0},
         {Clip("a", 0, 0, 11, 0, 1, 1, 1, 1), Clip("b", 9, 0, 6, 1, 1, 1, 1, 1),
          Clip("a", 13, 0, 7, 1, 0, 1, 1, 1)}},
        {"mode 2: the music pauses under the movie and resumes where it stopped",
         {{"a"}, {movie}, 12, 1, 2, 1.0},
         {Clip("a", 0, 0, 5, 0, 1, 0, 1, 0), Clip("m", 4, 0, 5, 1, 1, 0, 1, 0),
          Clip("a", 8, 5, 4, 1, 0, 0, 1, 0)}},
        {"mode 3: the movie at the mix level, the music going on under it",
         {{"a"}, {movie}, 9, 1, 3, 0.25},
         {Clip("a", 0, 0, 5, 0, 1, 0.75, 1, 0.75), Clip("m", 4, 0, 5, 1, 0, 0, 0.25, 0),
          Clip("a", 5, 5, 4, 0, 0, 0.75, 0.75, 0.75)}},
        {"mode 1: only the movies' sound, silent between them",
         {{}, {{0, 3 * S, "m1"}, {5 * S, 3 * S, "m2"}}, 10, 1, 1, 1.0},
         {Clip("m1", 0, 0, 3, 0, 1, 0, 1, 0), Clip("m2", 5, 0, 3, 1, 1, 0, 1, 0)}},
        {"a music file of length 0 is left out",
         {{"empty", "b"}, {}, 6, 0, 4, 0.0},
         {Clip("b", 0, 0, 4, 0, 0, 1, 1, 1), Clip("b", 4, 0, 2, 0, 0, 1, 1, 1)}},
        {"only music of length 0: no music at all",
         {{"empty"}, {movie}, 9, 1, 2, 1.0},
         {Clip("m", 4, 0, 5, 1, 0, 0, 1, 0)}},
        {"two movies joined by a transition never give a clip of negative length",
         {{"a"}, {{0, 4 * S, "m1"}, {3 * S, 6 * S, "m2"}}, 9, 1, 2, 1.0},
         {Clip("m1", 0, 0, 4, 0, 1, 0, 1, 0), Clip("m2", 3, 0, 6, 1, 0, 0, 1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AudioClip> clips = LayOut(c.layout, lengths);
        ASSERT_EQ(clips.size(), c.clips.size());
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(clips[i], c.clips[i]) << i << ": " << clips[i].path << " at "
                                            << clips[i].start << " for " << clips[i].length;
            EXPECT_GT(clips[i].length, 0) << i;
        }
    }
}

TEST(SoundTrackLayout, EnvelopeRampsOverTheFades)
{
    // The clip runs from 10 to 16. Half a second into the fade-in the level is halfway from 0 to
    // 0.5; the fade-out starts at 14, so at 15 it is halfway from 0.5 to 0.1, which is 0.3.
    const AudioClip clip = Clip("m", 10, 0, 6, 1, 2, 0, 0.5, 0.1);
    EXPECT_DOUBLE_EQ(clip.VolumeAt(10 * S), 0.0);
    EXPECT_DOUBLE_EQ(clip.VolumeAt(10 * S + S / 2), 0.25);
    EXPECT_DOUBLE_EQ(clip.VolumeAt(12 * S), 0.5);
    EXPECT_DOUBLE_EQ(clip.VolumeAt(15 * S), 0.3);
    EXPECT_DOUBLE_EQ(clip.VolumeAt(16 * S), 0.1);
}

TEST(SoundTrackLayout, MusicThatCannotBeMeasuredFailsTheLayout)
{
    std::string failed;
    // The first file fills only 3 of the 5 seconds, so the second is needed, and its path must
    // come back in failed.
    const auto clips = LayOutSoundTrack(
        {{"ok", "broken"}, {}, 5 * S, 0, 4, 0},
        [](const std::string& p) -> std::optional<MediaTime> {
            if (p == "ok") return 3 * S;
            return std::nullopt;
        },
        &failed);
    EXPECT_FALSE(clips.has_value());
    EXPECT_EQ(failed, "broken");
}
