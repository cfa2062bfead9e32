#include "mainwin/MusicPlayer.h"

#include "core/MediaBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace {

MusicPlayer::Factory &factory()
{
    static MusicPlayer::Factory f;
    return f;
}

// Qt Multimedia's player. Without a sound output its audio thread dies on the first play
// (Qt 6.4, FFmpeg back end), taking the program with it: the player and its output are made
// only when there is an output to play on, and asked nothing before.
class QtMusicPlayer : public MusicPlayer
{
public:
    explicit QtMusicPlayer(QObject *owner) : m_owner(owner) {}
    // Before the window's children go: no report may reach a player that is gone.
    ~QtMusicPlayer() override
    {
        delete m_player.data();
        delete m_output.data();
    }
    QString file() const override { return m_file; }
    void setFile(const QString &fileName) override { m_file = fileName; }
    void open() override
    {
        if (!QFileInfo(m_file).isFile())
            throw std::runtime_error("media file not found");
        if (QMediaPlayer *p = player())
            p->setSource(QUrl::fromLocalFile(m_file));
    }
    void play() override
    {
        QMediaPlayer *p = player();
        if (!p) {
            reportProblem(noSoundOutputText(), m_file);
            return;
        }
        if (p->source() != QUrl::fromLocalFile(m_file))
            p->setSource(QUrl::fromLocalFile(m_file));
        p->setPosition(0);
        p->play();
    }
    void pause() override
    {
        if (m_player)
            m_player->pause();
    }
    void resume() override
    {
        if (QMediaPlayer *p = player())
            p->play();
        else
            reportProblem(noSoundOutputText(), m_file);
    }
    qint64 position() const override { return m_player ? m_player->position() : 0; }
    qint64 length() const override { return m_player ? m_player->duration() : 0; }

private:
    QMediaPlayer *player()
    {
        if (m_player)
            return m_player;
        if (!soundOutputAvailable())
            return nullptr;
        ChooseMediaBackend();
        m_player = new QMediaPlayer(m_owner);
        m_output = new QAudioOutput(m_owner);
        m_player->setAudioOutput(m_output);
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player,
                         [this](QMediaPlayer::Error error, const QString &) {
                             if (error == QMediaPlayer::NoError)
                                 return;
                             const QString file = m_player->source().toLocalFile();
                             m_player->stop();
                             reportProblem(unplayableText(file), file);
                         });
        return m_player;
    }

    QObject *m_owner;
    QString m_file;
    QPointer<QMediaPlayer> m_player;   // children of the window
    QPointer<QAudioOutput> m_output;
};

} // namespace

std::unique_ptr<MusicPlayer> MusicPlayer::create(QObject *owner)
{
    if (factory())
        return factory()();
    return std::make_unique<QtMusicPlayer>(owner);
}

void MusicPlayer::setFactory(Factory f) { factory() = std::move(f); }

bool MusicPlayer::soundOutputAvailable()
{
    ChooseMediaBackend();
    return !QMediaDevices::audioOutputs().isEmpty()
           && !QMediaDevices::defaultAudioOutput().isNull();
}

QString MusicPlayer::noSoundOutputText()
{
    return QStringLiteral("本机没有声音设备，音乐不能播放。");
}

QString MusicPlayer::unplayableText(const QString &file)
{
    return QStringLiteral("音乐文件\"") + QFileInfo(file).fileName()
           + QStringLiteral("\"不能播放。");
}
