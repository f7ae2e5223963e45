// The viewer's prefetching: while one picture is shown, a thread walking forward and one walking
// backward through the file list each decode the picture the user is likely to want next. The
// picture being replaced is handed to the thread of the direction the user came from, so
// stepping back and forth never decodes twice. Every load of a new current file abandons the
// old pair and makes a new one.
//
// The list a thread walks is an immutable snapshot it shares ownership of, so the viewer may
// delete an entry or replace the list at any time without a thread walking over freed entries.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CqvImage;
class CqvImageLoader;

using ViewerFileSnapshot = std::shared_ptr<const std::vector<std::string>>;

// Files of the list that failed to load: skipped by navigation, the slideshow and prefetching.
// Shared by the viewer and its threads; every access takes the set's lock.
class CViewerBadFiles
{
public:
    bool Contains(const std::string& path) const;
    void Add(const std::string& path);
    size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_paths;
};

// What the prefetch of one load decided (the targets are indices into the snapshot; -1 none).
struct PrefetchPlan
{
    int nextTarget = -1;            // the next thread's start (it walks on from there) ...
    bool nextGetsReplaced = false;  // ... or the entry that receives the replaced picture
    bool hasPrev = false;           // whether a previous thread exists at all
    int prevTarget = -1;
    bool prevGetsReplaced = false;
};
// The choice of targets for a new current entry: the neighbours N and P (skipping bad files,
// and movies when playMovies is off), the hand-over of the replaced picture (path
// replacedPath, not when bypass) to the neighbour it equals when that neighbour is not the
// current entry itself (a list of one), and after a jump only the next picture prefetched.
PrefetchPlan PlanPrefetch(const std::vector<std::string>& files, int current,
                          const std::string& replacedPath, bool bypass, bool playMovies,
                          const CViewerBadFiles& badFiles);

// One thread of one direction. Decodes at most one picture and ends.
class CImageCacheThread
{
public:
    enum class Direction
    {
        Next,
        Previous
    };

    CImageCacheThread(Direction direction, ViewerFileSnapshot files,
                      std::shared_ptr<CViewerBadFiles> badFiles);
    ~CImageCacheThread();  // stops, cancels a running decode and joins

    Direction GetDirection() const { return m_direction; }
    int Target() const;
    bool IsDone() const;
    // Sets the entry the thread walks on from.
    void SetTarget(int index);
    // Gives the thread a finished picture for the entry: done at once, never started.
    void HandOver(int index, std::unique_ptr<CqvImage> picture);
    // With skip set the walk passes over movies as over bad files (the viewer's navigation
    // skips them when it does not play movies); otherwise a movie ends the walk without a
    // picture. Set before Start.
    void SetSkipMovies(bool skip);
    // Starts decoding unless done. halfSizeRaw: camera raw files decoded at half size.
    void Start(bool halfSizeRaw);
    // Asks the thread to stop and cancels its running decode. Once this returns the thread
    // neither marks files bad nor hands out a picture; a picture it holds or still finishes is
    // freed with the thread (or by the thread itself), never given to anyone.
    void Abandon();
    // The thread was never started or its work has ended: destroying it does not wait.
    bool HasEnded() const;
    // The picture, when the thread is done, holds one and its target is index; null otherwise.
    std::unique_ptr<CqvImage> TakePicture(int index);

private:
    void Run(bool halfSizeRaw);
    void Work(bool halfSizeRaw);
    bool Advance(int start);
    void Finish(std::unique_ptr<CqvImage> picture);

    const Direction m_direction;
    const ViewerFileSnapshot m_files;
    const std::shared_ptr<CViewerBadFiles> m_badFiles;
    mutable std::mutex m_mutex;  // target, picture and done
    int m_target = -1;
    std::unique_ptr<CqvImage> m_picture;
    bool m_done = false;
    bool m_ended = false;  // Run has left its work (guarded by m_mutex, for the priority drop)
    int m_tid = 0;         // the running thread's system id while it works
    bool m_skipMovies = false;
    std::atomic<bool> m_stop{false};
    const std::unique_ptr<CqvImageLoader> m_loader;  // this thread's own decoder registry
    std::thread m_thread;
};

// The viewer's pair of threads and the hand-over between them and the viewer (the viewer
// lock of the threads' pointers lives here).
class CViewerPrefetch
{
public:
    // Stops and joins every thread, the abandoned ones included. Each running decode is
    // cancelled, but a decoder that does not look at its cancel flag (a camera raw file being
    // developed) runs to its end first, so this may wait for one whole decode. That is
    // accepted because it happens only when the viewer itself is destroyed (at quit); every
    // other call of this class leaves a running thread to end by itself and never waits.
    ~CViewerPrefetch();

    // The finished picture for the entry, from the next thread first, else the previous one;
    // null when neither holds it. Both threads are abandoned either way.
    std::unique_ptr<CqvImage> TakeFor(int current);
    // Makes the new pair for the current entry of the snapshot (abandoning the old one). When
    // the plan hands the replaced picture to a thread, replaced is moved into it (and is null
    // afterwards); without a replaced picture the pair is planned as after a jump.
    void Prepare(ViewerFileSnapshot files, std::shared_ptr<CViewerBadFiles> badFiles, int current,
                 const std::string& replacedPath, std::unique_ptr<CqvImage>& replaced, bool bypass,
                 bool playMovies);
    // Starts the threads of the pair that were not handed a picture, then frees the abandoned
    // threads that have ended (with the pictures they held: after the new picture is shown).
    void Start(bool halfSizeRaw);
    // Drops the pair (a new file list, deleting an entry, closing the viewer). Never waits for
    // a decode: abandoned threads are joined once they have ended, by a later call or the
    // destructor.
    void AbandonAll();
    // For tests: the threads of the pair (null when none).
    CImageCacheThread* NextThread() const;
    CImageCacheThread* PreviousThread() const;

private:
    void AbandonPairLocked();
    void ReapLocked();

    mutable std::mutex m_mutex;
    std::unique_ptr<CImageCacheThread> m_next, m_previous;
    // Abandoned threads still running: joined off the user-interface thread's way.
    std::vector<std::unique_ptr<CImageCacheThread>> m_abandoned;
};
