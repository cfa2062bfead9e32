#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;

// The main window's media player as its users see it: the background music, the module sounds
// and the start music. Times are in milliseconds. Tests install a double through setFactory.
//
// Nothing a player does may end the program or raise past a play: on a machine without a sound
// output (a till reached over a remote desktop, a build machine) and with a file that cannot be
// played, it stays silent and tells its problem handler why.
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

    // Told when a play cannot be heard, with the reason as the user reads it and the file;
    // a file found unplayable while it loads is told later, from the event loop.
    using ProblemHandler = std::function<void(const QString &text, const QString &file)>;
    virtual void setProblemHandler(ProblemHandler handler) { m_problem = std::move(handler); }

    // Makes the player of the window (Qt Multimedia unless a test installed a factory).
    static std::unique_ptr<MusicPlayer> create(QObject *owner);
    using Factory = std::function<std::unique_ptr<MusicPlayer>()>;
    static void setFactory(Factory factory);

    // Whether this machine has a sound output to play on.
    static bool soundOutputAvailable();
    static QString noSoundOutputText();
    static QString unplayableText(const QString &file);

protected:
    void reportProblem(const QString &text, const QString &file) const
    {
        if (m_problem)
            m_problem(text, file);
    }

private:
    ProblemHandler m_problem;
};
