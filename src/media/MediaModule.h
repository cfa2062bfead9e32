#pragma once

#include <QString>

#include <functional>
#include <memory>

class QImage;
class QObject;
class QRect;
class QWidget;

// Qt Multimedia behind the background music, the picture window's camera and the data form's
// clips. It lives in the module libtiq_media.so (this folder), loaded at its first use through
// LoadMediaModule: the multimedia libraries and the sound server's client take a large share
// of a start that most uses of the program never play a sound in. This header is all the rest
// of the program sees of it.

// The camera behind the picture window: a live preview over a place of the window and the
// frame it shows at the moment. Tests give a fake one; a machine without a camera answers
// false at the start.
class CameraCapture
{
public:
    virtual ~CameraCapture() = default;
    // Starts the preview as a child of parent over rect; false when no camera can be opened.
    virtual bool start(QWidget *parent, const QRect &rect) = 0;
    // The frame shown now; a null image when there is none (the camera failed or stopped).
    virtual QImage currentFrame() const = 0;
    // Stops the preview and releases the device; harmless when not started.
    virtual void stop() = 0;
};

namespace Media {

// A sound file's player on the default output. Times in milliseconds.
class Sound
{
public:
    virtual ~Sound() = default;
    virtual QString source() const = 0;   // the local file
    virtual void setSource(const QString &file) = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    // Called from the event loop when the file turns out unplayable.
    virtual void setErrorHandler(std::function<void()> handler) = 0;
};

class Module
{
public:
    // Whether this machine has a sound output to play on.
    virtual bool soundOutputAvailable() = 0;
    // The player's objects become children of owner.
    virtual std::unique_ptr<Sound> createSound(QObject *owner) = 0;
    virtual std::unique_ptr<CameraCapture> createCamera() = 0;
    // A muted clip looping in a video widget, a new child of frame that is answered (null when
    // the file cannot be set); onError is told that widget when the clip fails later.
    virtual QWidget *playClip(QWidget *frame, const QString &file,
                              std::function<void(QWidget *video)> onError) = 0;

protected:
    ~Module() = default;
};

} // namespace Media

// The module, with Qt Multimedia's back end chosen (ChooseMediaBackend); null with `error`
// set to the user's message naming the missing file and `feature`.
Media::Module *LoadMediaModule(const QString &feature, QString *error);
