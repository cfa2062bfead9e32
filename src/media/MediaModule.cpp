// The module libtiq_media.so: Qt Multimedia behind the interface of MediaModule.h. It links Qt
// alone, none of the program's libraries, so that a static program and its shared test
// libraries load the same file.
#include "media/MediaModule.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCamera>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

// Qt Multimedia's player. Without a sound output its audio thread dies on the first play
// (Qt 6.4, FFmpeg back end), taking the program with it: the caller makes one only where
// soundOutputAvailable() said yes.
class QtSound : public Media::Sound
{
public:
    explicit QtSound(QObject *owner)
        : m_player(new QMediaPlayer(owner)), m_output(new QAudioOutput(owner))
    {
        m_player->setAudioOutput(m_output);
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error error, const QString &) {
                             if (error != QMediaPlayer::NoError && m_error)
                                 m_error();
                         });
    }
    // Before the owner's children go: no report may reach a player that is gone.
    ~QtSound() override
    {
        delete m_player.data();
        delete m_output.data();
    }
    QString source() const override
    {
        return m_player ? m_player->source().toLocalFile() : QString();
    }
    void setSource(const QString &file) override
    {
        if (m_player)
            m_player->setSource(QUrl::fromLocalFile(file));
    }
    void setPosition(qint64 ms) override
    {
        if (m_player)
            m_player->setPosition(ms);
    }
    void play() override
    {
        if (m_player)
            m_player->play();
    }
    void pause() override
    {
        if (m_player)
            m_player->pause();
    }
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }
    qint64 position() const override { return m_player ? m_player->position() : 0; }
    qint64 duration() const override { return m_player ? m_player->duration() : 0; }
    void setErrorHandler(std::function<void()> handler) override { m_error = std::move(handler); }

private:
    QPointer<QMediaPlayer> m_player;   // children of the owner
    QPointer<QAudioOutput> m_output;
    std::function<void()> m_error;
};

// Qt Multimedia's camera: the first video input, previewed in a video widget whose sink also
// keeps the latest frame for the export.
class QtCameraCapture : public CameraCapture
{
public:
    ~QtCameraCapture() override { stop(); }

    bool start(QWidget *parent, const QRect &rect) override
    {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        if (inputs.isEmpty())
            return false;
        m_camera = std::make_unique<QCamera>(inputs.first());
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        m_view = new QVideoWidget(parent);
        m_view->setObjectName(QStringLiteral("CaptureWindow"));
        m_view->setGeometry(rect);
        m_view->setAspectRatioMode(Qt::IgnoreAspectRatio);   // scaling on, as the image's place
        m_session->setVideoOutput(m_view);
        QObject::connect(m_view->videoSink(), &QVideoSink::videoFrameChanged, m_view,
                         [this](const QVideoFrame &frame) { m_frame = frame; });
        // A device that fails later (unplugged, a capture error) must never be claimed.
        QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_view,
                         [this](QCamera::Error error, const QString &) {
                             if (error != QCamera::NoError) {
                                 m_failed = true;
                                 m_frame = QVideoFrame();
                             }
                         });
        m_camera->start();
        if (m_camera->error() != QCamera::NoError) {
            stop();
            return false;
        }
        m_view->show();
        return true;
    }

    QImage currentFrame() const override
    {
        if (m_failed || !m_camera || !m_camera->isActive() || !m_frame.isValid())
            return {};
        return m_frame.toImage();
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
        if (m_session)
            m_session->setCamera(nullptr);
        delete m_view.data();
        m_session.reset();
        m_camera.reset();
        m_frame = QVideoFrame();
    }

private:
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QPointer<QVideoWidget> m_view;
    QVideoFrame m_frame;
    bool m_failed = false;
};

class QtMedia : public Media::Module
{
public:
    bool soundOutputAvailable() override
    {
        return !QMediaDevices::audioOutputs().isEmpty()
               && !QMediaDevices::defaultAudioOutput().isNull();
    }
    std::unique_ptr<Media::Sound> createSound(QObject *owner) override
    {
        return std::make_unique<QtSound>(owner);
    }
    std::unique_ptr<CameraCapture> createCamera() override
    {
        return std::make_unique<QtCameraCapture>();
    }
    QWidget *playClip(QWidget *frame, const QString &file,
                      std::function<void(QWidget *)> onError) override
    {
        auto *video = new QVideoWidget(frame);
        video->setAspectRatioMode(Qt::IgnoreAspectRatio);
        auto *player = new QMediaPlayer(video);
        player->setVideoOutput(video);
        player->setLoops(QMediaPlayer::Infinite);
        QObject::connect(player, &QMediaPlayer::errorOccurred, video,
                         [video, onError](QMediaPlayer::Error error, const QString &) {
                             if (error != QMediaPlayer::NoError && onError)
                                 onError(video);
                         });
        player->setSource(QUrl::fromLocalFile(file));
        if (player->error() != QMediaPlayer::NoError) {
            delete video;
            return nullptr;
        }
        player->play();
        return video;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT Media::Module *tiq_media_module()
{
    static QtMedia media;
    return &media;
}
