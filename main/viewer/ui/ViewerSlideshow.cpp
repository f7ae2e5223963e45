// The viewer's slideshow: starting and stopping it, its delay timer, the random or sequential
// advance, the pictures fitted to the screen for each change, and the transition runner that
// animates the change.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/QvApp.h"
#include "framework/SystemUtils.h"
#include "imaging/image/QvImage.h"
#include "playback/UxThemeLoader.h"
#include "playback/MediaPlayer.h"
#include "main/viewer/ViewerFileCheck.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "imaging/transitions/GlTransitions.h"
#include "imaging/transitions/TransitionRunner.h"
#include "main/viewer/ui/ImageViewer.h"

void CImageViewer::OnSlideshow()
{
    if (IsSlideshowRunning()) {
        StopSlideshow();
        // The picture was fitted for the show: show it again by the normal zoom rules.
        (void)LoadCurrentPicture(false);  // a file that fails is marked bad and stays unshown
        update();
        return;
    }
    // The music is a regular file: a FIFO or a device at its name is not opened.
    if (m_set.playSound && NamesRegularFile(m_set.soundFile)) {
        if (!m_soundPlayer) m_soundPlayer = std::make_unique<CMediaPlayer>();
        m_soundPlayer->SetRepeat(true);
        m_soundPlayer->Open(m_set.soundFile, nullptr, QRect());
    }
    m_slideshowTimerId = kSlideshowTimer;
    m_slideshowStarting = true;
    (void)LoadCurrentPicture(false);  // the first picture is shown without a change
    m_slideshowStarting = false;
    // No transition plays now, so the registry of masks may change.
    GetCustomTransitions().RegisterMasks();
    StartSlideshowTimer();
    update();
}

void CImageViewer::StartSlideshowTimer()
{
    if (!m_screenSaverGuard) m_screenSaverGuard = std::make_unique<CDisableScreenSaver>();
    m_slideshowTimerId = kSlideshowTimer;
    // A movie advances the show at its end instead.
    if (!m_movieMode) SetViewerTimer(kSlideshowTimer, int(m_set.delayBetweenImages * 1000.0));
}

bool CImageViewer::EndSlideshowTimer()
{
    if (!IsSlideshowRunning()) return false;
    KillViewerTimer(kSlideshowTimer);
    WaitForTransition();
    return true;
}

void CImageViewer::StopSlideshow()
{
    if (!EndSlideshowTimer()) return;
    m_screenSaverGuard.reset();
    if (m_soundPlayer) m_soundPlayer->Close();
    m_slideshowTimerId = -1;
    m_previousFitted.reset();
    m_transitions->ClearFrames();
    update();
}

void CImageViewer::LoadTransitionUsage()
{
    std::string bytes;
    const CqvApp* app = CqvApp::Current();
    if (app &&
        app->GetProfileBinary(kSlideshowSection, SlideshowResolutionOptions::kTransitionsUsageKey,
                              bytes) &&
        bytes.size() == size_t(kBuiltInTransitionCount)) {
        for (int i = 0; i < kBuiltInTransitionCount; ++i)
            m_transitionEnabled[i] = bytes[size_t(i)] != 0;
    } else {
        std::fill(std::begin(m_transitionEnabled), std::end(m_transitionEnabled), true);
    }
}

namespace {

// The size pictures of a show are fitted into: the screen, or the reduced resolution
// ("640x480") where it is smaller than the screen.
void TransitionTarget(int clientWidth, int clientHeight, int& width, int& height)
{
    width = clientWidth;
    height = clientHeight;
    if (!ReadOption(SlideshowResolutionOptions::kReduceResolution)) return;
    const std::string resolution = ReadOption(SlideshowResolutionOptions::kResolution);
    const size_t x = resolution.find('x');
    if (x == std::string::npos) return;
    const long w = std::strtol(resolution.substr(0, x).c_str(), nullptr, 10);
    const long h = std::strtol(resolution.substr(x + 1).c_str(), nullptr, 10);
    if (w <= clientWidth) width = int(w);
    if (h <= clientHeight) height = int(h);
    if (width <= 0) width = clientWidth;
    if (height <= 0) height = clientHeight;
}

// A copy scaled by min(target height / height, target width / width), each side rounded and
// kept inside the target.
std::unique_ptr<CqvImage> ScaleInto(const CqvImage& picture, int targetWidth, int targetHeight,
                                    int method)
{
    const double f =
        std::min(double(targetHeight) / picture.height, double(targetWidth) / picture.width);
    const int w = std::clamp(int(std::lround(picture.width * f)), 1, std::max(1, targetWidth));
    const int h = std::clamp(int(std::lround(picture.height * f)), 1, std::max(1, targetHeight));
    return picture.Resize(w, h, method);
}

}  // namespace

std::unique_ptr<CqvImage> CImageViewer::FitForTransition(const CqvImage& picture, int canvasWidth,
                                                         int canvasHeight) const
{
    if (picture.width <= 0 || picture.height <= 0 || !picture.IsValid()) return nullptr;
    int targetWidth = 0, targetHeight = 0;
    TransitionTarget(int(m_geo.W), int(m_geo.H), targetWidth, targetHeight);
    const int method = std::clamp(m_set.viewerQuality, 0, 2);

    std::unique_ptr<CqvImage> fitted;
    const CqvImage* current = &picture;
    if (targetWidth > 0 && targetHeight > 0) {
        if (picture.width > targetWidth || picture.height > targetHeight) {
            fitted = ScaleInto(picture, targetWidth, targetHeight, method);
            if (!fitted) return nullptr;
            current = fitted.get();
        }
        if (!m_set.zoomLock && m_set.fitWhat != 0 &&
            (current->width < targetWidth || current->height < targetHeight)) {
            std::unique_ptr<CqvImage> enlarged =
                ScaleInto(*current, targetWidth, targetHeight, method);
            if (!enlarged) return nullptr;
            fitted = std::move(enlarged);
            current = fitted.get();
        }
    }
    if (canvasWidth > 1 && canvasHeight > 1 &&
        (current->width != canvasWidth || current->height != canvasHeight)) {
        auto canvas = std::make_unique<CqvImageColor8>(canvasWidth, canvasHeight);
        if (!canvas->IsValid()) return nullptr;
        const int x = int((canvasWidth - current->width) / 2.0 + 0.5);
        const int y = int((canvasHeight - current->height) / 2.0 + 0.5);
        canvas->Paste(current, x, y);
        return canvas;
    }
    if (fitted) return fitted;
    return picture.Clone();
}

std::unique_ptr<CqvImage> CImageViewer::PrepareTransitionPictures(std::unique_ptr<CqvImage> decoded)
{
    std::unique_ptr<CqvImage> fittedNew = FitForTransition(*decoded, 0, 0);
    if (!fittedNew) {
        // Out of memory for the fitted copies: show the picture as it is, without a change.
        m_previousFitted.reset();
        m_picture = std::move(decoded);
        ApplyFitRules();
        return nullptr;
    }
    decoded.reset();
    const int canvasWidth =
        std::max(fittedNew->width, m_previousFitted ? m_previousFitted->width : 0);
    const int canvasHeight =
        std::max(fittedNew->height, m_previousFitted ? m_previousFitted->height : 0);
    std::unique_ptr<CqvImage> source;
    if (m_previousFitted) {
        source = FitForTransition(*m_previousFitted, canvasWidth, canvasHeight);
        m_previousFitted.reset();
    }
    m_picture = FitForTransition(*fittedNew, canvasWidth, canvasHeight);
    if (!m_picture)
        m_picture = std::move(fittedNew);
    else
        m_previousFitted = std::move(fittedNew);
    m_pictureIsCanvas = true;

    // The canvas is shown at zoom 1, centred on the screen.
    m_geo.SetPictureSize(m_picture->width, m_picture->height);
    m_geo.Z = 1.0;
    m_geo.SX = m_geo.SY = false;
    m_geo.PX = -std::floor((m_geo.W - m_picture->width) / 2.0 + 0.5);
    m_geo.PY = -std::floor((m_geo.H - m_picture->height) / 2.0 + 0.5);
    return source;
}

void CImageViewer::StartTransition(std::unique_ptr<CqvImage> from)
{
    if (!from || !m_picture) {
        repaint();
        StartSlideshowTimer();
        return;
    }
    if (!m_set.useTransitions) {
        from.reset();
        m_transitions->ClearFrames();
        repaint();
        StartSlideshowTimer();
        return;
    }

    // The source goes on screen first, without any display block, so that the change starts
    // from what the engine starts from.
    {
        Settings saved = m_set;
        m_set.osdFileInfo = m_set.osdComment = m_set.osdHistogram = m_set.osdPixelInfo = false;
        std::swap(m_picture, from);
        m_transitions->ClearFrames();
        repaint();
        std::swap(m_picture, from);
        m_set.osdFileInfo = saved.osdFileInfo;
        m_set.osdComment = saved.osdComment;
        m_set.osdHistogram = saved.osdHistogram;
        m_set.osdPixelInfo = saved.osdPixelInfo;
    }

    PrepareGlTransitions();
    // The shown picture stays untouched until the transition has ended: every change waits
    // for it first.
    m_transitions->StartRandom(std::move(from), m_picture.get(), m_transitionEnabled,
                               float(m_set.transitionDuration),
                               [this](bool completed) { OnTransitionEnded(completed); });
}

bool CImageViewer::IsTransitionRunning() const { return m_transitions && m_transitions->Running(); }

void CImageViewer::OnTransitionEnded(bool completed)
{
    update();
    if (completed && IsSlideshowRunning()) StartSlideshowTimer();
}

void CImageViewer::WaitForTransition()
{
    // The caller decides what comes next: the stopped transition's end is not handled.
    if (m_transitions) m_transitions->Wait();
}

void CImageViewer::PickRandomPicture()
{
    const int64_t n = int64_t(m_files->size());
    m_current = int(n * RandomNumber() / 32768);
}

void CImageViewer::AdvanceSlideshow()
{
    KillViewerTimer(kSlideshowTimer);
    const int n = int(m_files->size());
    const int start = m_current;
    for (int tries = 0; tries < n; ++tries) {
        if (m_set.slideRandom) {
            // A random start, then one round on from it, so that a showable file is found
            // whenever there is one.
            if (tries == 0)
                PickRandomPicture();
            else
                m_current = (m_current + 1) % n;
        } else if (m_current >= n - 1) {
            if (!m_set.loopAtEnd) {
                StopSlideshow();
                StayOn(start, tries > 0);
                return;
            }
            m_current = 0;
        } else {
            ++m_current;
        }
        if (LoadCurrentPicture(false)) return;
        if (AllFilesBad()) break;
    }
    CloseViewer();
}
