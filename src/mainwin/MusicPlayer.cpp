#include "mainwin/MusicPlayer.h"

#include "core/MediaBackend.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <stdexcept>

namespace {

MusicPlayer::Factory &factory()
{
    static MusicPlayer::Factory f;
    return f;
}

class QtMusicPlayer : public MusicPlayer
{
public:
    explicit QtMusicPlayer(QObject *owner)
    {
        ChooseMediaBackend();
        m_player = new QMediaPlayer(owner);
        m_output = new QAudioOutput(owner);
        m_player->setAudioOutput(m_output);
    }
    QString file() const override { return m_file; }
    void setFile(const QString &fileName) override { m_file = fileName; }
    void open() override
    {
        if (!QFileInfo(m_file).isFile())
            throw std::runtime_error("media file not found");
        m_player->setSource(QUrl::fromLocalFile(m_file));
    }
    void play() override
    {
        if (m_player->source() != QUrl::fromLocalFile(m_file))
            m_player->setSource(QUrl::fromLocalFile(m_file));
        m_player->setPosition(0);
        m_player->play();
    }
    void pause() override { m_player->pause(); }
    void resume() override { m_player->play(); }
    qint64 position() const override { return m_player->position(); }
    qint64 length() const override { return m_player->duration(); }

private:
    QString m_file;
    QMediaPlayer *m_player = nullptr;   // owned by the window
    QAudioOutput *m_output = nullptr;
};

} // namespace

std::unique_ptr<MusicPlayer> MusicPlayer::create(QObject *owner)
{
    if (factory())
        return factory()();
    return std::make_unique<QtMusicPlayer>(owner);
}

void MusicPlayer::setFactory(Factory f) { factory() = std::move(f); }
