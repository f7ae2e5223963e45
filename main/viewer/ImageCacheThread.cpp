#include "main/viewer/ImageCacheThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "framework/FileTypes.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/FileHelpers.h"
#include "main/viewer/ViewerFileCheck.h"

bool CViewerBadFiles::Contains(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths.count(path) != 0;
}

void CViewerBadFiles::Add(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths.insert(path);
}

size_t CViewerBadFiles::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths.size();
}

void CViewerBadFiles::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths.clear();
}

namespace {

// One step through the list in the walk's direction, wrapping at either end; -1 (no entry)
// counts as the list's end.
int Step(int index, int count, bool forward)
{
    if (forward) return index + 1 >= count || index < 0 ? 0 : index + 1;
    return index <= 0 ? count - 1 : index - 1;
}

// The neighbour of current in one direction that navigation would show: bad files, and
// movies when they are not played, are passed over; current itself when no other entry is left.
int Neighbour(const std::vector<std::string>& files, int current, bool forward, bool playMovies,
              const CViewerBadFiles& badFiles)
{
    const int count = int(files.size());
    int index = current;
    for (int steps = 0; steps < count; ++steps) {
        index = Step(index, count, forward);
        if (index == current) return current;
        const std::string& path = files[size_t(index)];
        if (!playMovies && IsVideoFile(path)) continue;
        if (badFiles.Contains(path)) continue;
        return index;
    }
    return current;
}

}  // namespace

PrefetchPlan PlanPrefetch(const std::vector<std::string>& files, int current,
                          const std::string& replacedPath, bool bypass, bool playMovies,
                          const CViewerBadFiles& badFiles)
{
    PrefetchPlan plan;
    if (current < 0 || size_t(current) >= files.size()) return plan;
    // Nothing is handed over without a replaced picture's path, so an empty path never
    // matches an entry.
    const bool handOver = !bypass && !replacedPath.empty();

    // A walk that came back to the current entry (a list of one, or every other entry passed
    // over) found no neighbour: the replaced picture is never handed to a thread targeting
    // the current entry, which would show it again in place of the file and keep it for no use.
    const int next = Neighbour(files, current, true, playMovies, badFiles);
    if (handOver && next != current && files[size_t(next)] == replacedPath) {
        plan.nextTarget = next;
        plan.nextGetsReplaced = true;
    } else {
        plan.nextTarget = current;
    }

    const int previous = Neighbour(files, current, false, playMovies, badFiles);
    if (handOver && previous != current && files[size_t(previous)] == replacedPath &&
        !plan.nextGetsReplaced) {
        plan.hasPrev = true;
        plan.prevTarget = previous;
        plan.prevGetsReplaced = true;
    } else if (plan.nextGetsReplaced && previous != next) {
        // The user stepped back: the next thread keeps the picture just left, the previous
        // thread decodes the one before (also when that one has the same path: the picture is
        // handed to one thread only). In a list of two both neighbours are the one entry the
        // next thread holds, and no previous thread is made.
        plan.hasPrev = true;
        plan.prevTarget = current;
    }
    // After a jump (nothing handed over) only the next picture is prefetched.
    return plan;
}

CImageCacheThread::CImageCacheThread(Direction direction, ViewerFileSnapshot files,
                                     std::shared_ptr<CViewerBadFiles> badFiles)
    : m_direction(direction),
      m_files(files ? std::move(files) : std::make_shared<const std::vector<std::string>>()),
      m_badFiles(badFiles ? std::move(badFiles) : std::make_shared<CViewerBadFiles>()),
      m_loader(std::make_unique<CqvImageLoader>())
{
}

CImageCacheThread::~CImageCacheThread()
{
    m_stop = true;
    if (m_thread.joinable()) {
        // A cancel that arrives before the decoder has started is not seen by it, so it is
        // repeated until the work has ended; the join then never waits for a whole decode.
        while (!HasEnded()) {
            m_loader->Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_thread.join();
    }
}

int CImageCacheThread::Target() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

bool CImageCacheThread::IsDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void CImageCacheThread::SetTarget(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = index;
}

void CImageCacheThread::HandOver(int index, std::unique_ptr<CqvImage> picture)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = index;
    m_picture = std::move(picture);
    m_done = true;
}

void CImageCacheThread::SetSkipMovies(bool skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_skipMovies = skip;
}

void CImageCacheThread::Start(bool halfSizeRaw)
{
    // The thread's first step waits for this lock, so it sees its own handle set.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_done || m_stop || m_thread.joinable()) return;
    m_thread = std::thread(&CImageCacheThread::Run, this, halfSizeRaw);
}

void CImageCacheThread::Abandon()
{
    {
        // A picture the thread holds is nobody's from now on (TakePicture refuses it); it is
        // freed with the thread object.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // The abandoned work gives way to the work that replaces it. The system id is only
        // used while the thread is known to be inside its work.
        if (m_thread.joinable() && !m_ended && m_tid != 0)
            (void)setpriority(PRIO_PROCESS, id_t(m_tid), 19);  // best effort: nice only
    }
    m_loader->Cancel();
}

bool CImageCacheThread::HasEnded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended || !m_thread.joinable();
}

std::unique_ptr<CqvImage> CImageCacheThread::TakePicture(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_done || m_stop || !m_picture || m_target != index) return nullptr;
    return std::move(m_picture);
}

void CImageCacheThread::Run(bool halfSizeRaw)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tid = int(gettid());
    }
    try {
        Work(halfSizeRaw);
    } catch (...) {
        // Out of memory or a decoder's failure: the thread ends without a picture.
        Finish(nullptr);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_done = true;
}

bool CImageCacheThread::Advance(int start)
{
    const std::vector<std::string>& files = *m_files;
    const int count = int(files.size());
    bool skipMovies;
    int target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        skipMovies = m_skipMovies;
        target = m_target;
    }
    if (target < 0 || target >= count) target = -1;  // the list's end
    const bool forward = m_direction == Direction::Next;
    // One round over the list at most: when every entry is passed over there is nothing to do.
    for (int steps = 0; steps < count; ++steps) {
        target = Step(target, count, forward);
        // Back at the entry the walk started from, the shown one: nothing else can be shown.
        if (target == start) return false;
        const std::string& path = files[size_t(target)];
        if (m_badFiles->Contains(path)) continue;
        if (skipMovies && IsVideoFile(path)) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        return true;
    }
    return false;
}

void CImageCacheThread::Work(bool halfSizeRaw)
{
    const std::vector<std::string>& files = *m_files;
    const int start = Target();
    for (;;) {
        if (m_stop || !Advance(start) || m_stop) break;
        const std::string& path = files[size_t(Target())];
        if (IsVideoFile(path)) break;  // movies are played, never prefetched

        // Only a regular file is opened: a FIFO would hold the thread, and the viewer's end that
        // joins it, until something writes to it. Such an entry counts as a damaged file.
        std::unique_ptr<CqvImage> picture;
        if (NamesRegularFile(path)) {
            m_loader->SetRawSettings(RawDevelopSettings{});
            const int sizeHint = halfSizeRaw && IsRawFile(path) ? 1 : 0;
            picture = m_loader->Load(path, false, sizeHint);
        }
        if (picture && ConvertPixelFormat(&picture, QV_PIXEL_COLOR8) && picture->IsValid()) {
            Finish(std::move(picture));
            return;
        }
        picture.reset();
        {
            // A decode that failed because it was cancelled says nothing about the file; the
            // stop flag is read under the lock Abandon takes, so an abandoned thread never
            // marks a file of a list the viewer may already have replaced.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
            m_badFiles->Add(path);
        }
        if (m_badFiles->Size() >= files.size()) break;
    }
    Finish(nullptr);
}

void CImageCacheThread::Finish(std::unique_ptr<CqvImage> picture)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stop) m_picture = std::move(picture);
    m_done = true;
    // A picture of an abandoned thread is freed here, when the lock goes.
}

CViewerPrefetch::~CViewerPrefetch()
{
    std::vector<std::unique_ptr<CImageCacheThread>> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AbandonPairLocked();
        threads = std::move(m_abandoned);
    }
    // Every thread was told to stop and its decode cancelled; their destructors join them.
    threads.clear();
}

void CViewerPrefetch::AbandonPairLocked()
{
    for (std::unique_ptr<CImageCacheThread>* thread : {&m_next, &m_previous}) {
        if (!*thread) continue;
        (*thread)->Abandon();
        m_abandoned.push_back(std::move(*thread));
    }
}

void CViewerPrefetch::ReapLocked()
{
    // Only threads that have ended are destroyed here, so no caller waits on a decode.
    for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
        if ((*it)->HasEnded())
            it = m_abandoned.erase(it);
        else
            ++it;
    }
}

std::unique_ptr<CqvImage> CViewerPrefetch::TakeFor(int current)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::unique_ptr<CqvImage> picture;
    if (m_next) picture = m_next->TakePicture(current);
    if (!picture && m_previous) picture = m_previous->TakePicture(current);
    // The abandoned threads (and the pictures they hold) are freed by Start, once the new
    // picture is on the screen.
    AbandonPairLocked();
    return picture;
}

void CViewerPrefetch::Prepare(ViewerFileSnapshot files, std::shared_ptr<CViewerBadFiles> badFiles,
                              int current, const std::string& replacedPath,
                              std::unique_ptr<CqvImage>& replaced, bool bypass, bool playMovies)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AbandonPairLocked();
    // Normally Start frees the abandoned threads; loads that never start a pair free them here.
    if (m_abandoned.size() > 4) ReapLocked();
    if (!files || !badFiles || current < 0 || size_t(current) >= files->size()) return;

    const PrefetchPlan plan =
        PlanPrefetch(*files, current, replacedPath, bypass || !replaced, playMovies, *badFiles);
    auto make = [&](CImageCacheThread::Direction direction, int target, bool getsReplaced) {
        auto thread = std::make_unique<CImageCacheThread>(direction, files, badFiles);
        thread->SetSkipMovies(!playMovies);
        if (getsReplaced)
            thread->HandOver(target, std::move(replaced));
        else
            thread->SetTarget(target);
        return thread;
    };
    m_next = make(CImageCacheThread::Direction::Next, plan.nextTarget, plan.nextGetsReplaced);
    if (plan.hasPrev)
        m_previous =
            make(CImageCacheThread::Direction::Previous, plan.prevTarget, plan.prevGetsReplaced);
}

void CViewerPrefetch::Start(bool halfSizeRaw)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_next) m_next->Start(halfSizeRaw);
    if (m_previous) m_previous->Start(halfSizeRaw);
    ReapLocked();
}

void CViewerPrefetch::AbandonAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AbandonPairLocked();
    ReapLocked();
}

CImageCacheThread* CViewerPrefetch::NextThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_next.get();
}

CImageCacheThread* CViewerPrefetch::PreviousThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_previous.get();
}
