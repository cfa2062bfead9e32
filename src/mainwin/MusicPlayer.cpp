#include "mainwin/MusicPlayer.h"

#include "media/MediaModule.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

MusicPlayer::Factory &factory()
{
    static MusicPlayer::Factory f;
    return f;
}

// Qt Multimedia's player, in the multimedia module. Without a sound output its audio thread
// dies on the first play (Qt 6.4, FFmpeg back end), taking the program with it: the player is
// made only when there is an output to play on, and asked nothing before.
class QtMusicPlayer : public MusicPlayer
{
public:
    explicit QtMusicPlayer(QObject *owner) : m_owner(owner) {}
    QString file() const override { return m_file; }
    void setFile(const QString &fileName) override { m_file = fileName; }
    void open() override
    {
        if (!QFileInfo(m_file).isFile())
            throw std::runtime_error("media file not found");
        if (Media::Sound *p = player(false))
            p->setSource(m_file);
    }
    void play() override
    {
        Media::Sound *p = player(true);
        if (!p)
            return;
        if (p->source() != m_file)
            p->setSource(m_file);
        p->setPosition(0);
        p->play();
    }
    void pause() override
    {
        if (m_sound)
            m_sound->pause();
    }
    void resume() override
    {
        if (Media::Sound *p = player(true))
            p->play();
    }
    qint64 position() const override { return m_sound ? m_sound->position() : 0; }
    qint64 length() const override { return m_sound ? m_sound->duration() : 0; }

private:
    // Tells why there is none when `report` is set.
    Media::Sound *player(bool report)
    {
        if (m_sound)
            return m_sound.get();
        QString missing;
        Media::Module *media = LoadMediaModule(QStringLiteral("音乐播放"), &missing);
        if (!media || !media->soundOutputAvailable()) {
            if (report)
                reportProblem(media ? noSoundOutputText() : missing, m_file);
            return nullptr;
        }
        m_sound = media->createSound(m_owner);
        m_sound->setErrorHandler([this] {
            const QString file = m_sound->source();
            m_sound->stop();
            reportProblem(unplayableText(file), file);
        });
        return m_sound.get();
    }

    QObject *m_owner;
    QString m_file;
    std::unique_ptr<Media::Sound> m_sound;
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
    Media::Module *media = LoadMediaModule(QStringLiteral("音乐播放"), nullptr);
    return media && media->soundOutputAvailable();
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
