#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;

// The main window's media player as its users see it: the background music, the module sounds
// and the start music. Times are in milliseconds. Tests install a double through setFactory.
class MusicPlayer
{
public:
    virtual ~MusicPlayer() = default;

    virtual QString file() const = 0;
    virtual void setFile(const QString &fileName) = 0;
    // Loads the file set last; a file that cannot be read raises.
    virtual void open() = 0;
    // From the start.
    virtual void play() = 0;
    virtual void pause() = 0;
    // From where it paused.
    virtual void resume() = 0;
    virtual qint64 position() const = 0;
    virtual qint64 length() const = 0;

    // Makes the player of the window (Qt Multimedia unless a test installed a factory).
    static std::unique_ptr<MusicPlayer> create(QObject *owner);
    using Factory = std::function<std::unique_ptr<MusicPlayer>()>;
    static void setFactory(Factory factory);
};
