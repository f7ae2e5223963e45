// The media back-end module: one Qt Multimedia player per clip, behind the interface of
// playback/MediaModule.h.
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <functional>
#include <type_traits>

#include "playback/MediaModule.h"

namespace {

class QtBackEnd final : public mediamodule::BackEnd
{
public:
    QtBackEnd(const QString& path, bool withVideo, bool withAudio, bool muted,
              mediamodule::Events events)
        : m_player(new QMediaPlayer), m_events(std::move(events))
    {
        // The sink and the output are the player's children, so that they go with it.
        m_audio = new QAudioOutput(m_player);
        m_audio->setMuted(muted);
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 Report(m_events.ended);
                             else if (status == QMediaPlayer::InvalidMedia)
                                 Report(m_events.failed, m_player->errorString());
                         });
        QObject::connect(m_player, &QMediaPlayer::seekableChanged, m_player, [this](bool seekable) {
            if (seekable) ApplyPendingPosition();
        });
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error error, const QString& reason) {
                             if (error != QMediaPlayer::NoError) Report(m_events.failed, reason);
                         });
        QObject::connect(m_player, &QMediaPlayer::playbackStateChanged, m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             Report(m_events.playingChanged, state == QMediaPlayer::PlayingState);
                         });
        if (withVideo) {
            // Frames stay in main memory: a picture drawn through the window system's OpenGL
            // path stops the next clip of the process at its first frame on X11.
            auto* sink = new QVideoSink(m_player);
            QObject::connect(
                sink, &QVideoSink::videoFrameChanged, m_player, [this](const QVideoFrame& frame) {
                    Report(m_events.frame, frame.isValid() ? frame.toImage() : QImage());
                });
            m_player->setVideoSink(sink);
        }
        if (withAudio) m_player->setAudioOutput(m_audio);
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }

    void Release() override
    {
        QObject::disconnect(m_player, nullptr, m_player, nullptr);
        if (QVideoSink* sink = m_player->videoSink())
            QObject::disconnect(sink, nullptr, m_player, nullptr);
        m_events = {};
        m_player->stop();
        m_player->setVideoSink(nullptr);
        m_player->setAudioOutput(nullptr);
        m_player->deleteLater();
        delete this;
    }

    void Play() override { m_player->play(); }
    void Pause() override { m_player->pause(); }
    void Stop() override { m_player->stop(); }
    bool IsPlaying() const override
    {
        return m_player->playbackState() == QMediaPlayer::PlayingState;
    }
    bool IsSeekable() const override { return m_player->isSeekable(); }
    int64_t Duration() const override { return m_player->duration(); }
    int64_t Position() const override { return m_player->position(); }
    // A player that cannot seek yet (its clip still loading) drops a position set now: a fresh
    // back-end told to go on where the failed one had been sought to would start the clip from
    // its beginning. The position is kept until the clip can be sought.
    void SetPosition(int64_t ms) override
    {
        m_pendingMs = ms;
        if (m_player->isSeekable()) ApplyPendingPosition();
    }
    void SetMuted(bool muted) override { m_audio->setMuted(muted); }
    bool IsMuted() const override { return m_audio->isMuted(); }

private:
    ~QtBackEnd() = default;

    // A copy is called: the receiver may release the back-end from inside the report.
    template <typename... Args>
    static void Report(const std::function<void(Args...)>& report,
                       std::type_identity_t<Args>... args)
    {
        if (!report) return;
        const std::function<void(Args...)> call = report;
        call(args...);
    }

    void ApplyPendingPosition()
    {
        if (m_pendingMs < 0) return;
        const int64_t ms = m_pendingMs;
        m_pendingMs = -1;
        m_player->setPosition(ms);
    }

    QMediaPlayer* m_player;
    QAudioOutput* m_audio = nullptr;
    int64_t m_pendingMs = -1;
    mediamodule::Events m_events;
};

mediamodule::BackEnd* Open(const QString& path, bool withVideo, bool withAudio, bool muted,
                           mediamodule::Events events)
{
    return new QtBackEnd(path, withVideo, withAudio, muted, std::move(events));
}

constexpr mediamodule::Api kApi{mediamodule::kApiVersion, &Open};

}  // namespace

extern "C" __attribute__((visibility("default"))) const mediamodule::Api* lumbra_media_api()
{
    return &kApi;
}
