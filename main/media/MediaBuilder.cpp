#include "main/media/MediaBuilder.h"

#include <algorithm>

void FitRectKeepAspect(const MediaRect& source, MediaRect& target, bool enlarge)
{
    (void)source;
    (void)target;
    (void)enlarge;
}

std::vector<MediaEncoder> ListMovieEncoders(bool video)
{
    (void)video;
    return {};
}

CMediaBuilder::CMediaBuilder() = default;
CMediaBuilder::~CMediaBuilder() = default;

void CMediaBuilder::SetFrameSize(int width, int height)
{
    m_width = width;
    m_height = height;
}
void CMediaBuilder::SetSoundMode(int mode) { m_soundMode = mode; }
void CMediaBuilder::SetFrameRate(double rate) { m_frameRate = rate; }
void CMediaBuilder::SetUseTransitions(bool use) { m_useTransitions = use; }
void CMediaBuilder::SetPictureDuration(double seconds) { m_pictureDuration = seconds; }
void CMediaBuilder::SetTransitionDuration(double seconds) { m_transitionDuration = seconds; }
void CMediaBuilder::SetMixLevel(double level) { m_mixLevel = std::clamp(level, 0.0, 1.0); }
void CMediaBuilder::SetDeleteDuringRender(bool on) { m_deleteDuringRender = on; }
void CMediaBuilder::SetRotation(int code) { m_rotation = code; }
void CMediaBuilder::SetTransitions(const std::vector<DirectShowTransition>& transitions)
{
    m_transitions = transitions;
}
void CMediaBuilder::SetProgressCallback(MediaProgressFn callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

bool CMediaBuilder::Report(int percent)
{
    return m_callback == nullptr || m_callback(percent, m_user);
}

bool CMediaBuilder::Build(MovieBuildRequest request)
{
    (void)request;
    m_lastError = "not built yet";
    return false;
}
