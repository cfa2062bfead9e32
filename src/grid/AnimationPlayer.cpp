/*
 * Fills a frame with a stacked layout whose first page is a label with the file's name, then tries
 * QMovie and after it the media module. A GIF plays inside that label; a clip gets its own page,
 * and the label stays behind it as the fallback.
 */
#include "grid/AnimationPlayer.h"

#include "media/MediaModule.h"

#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QStackedLayout>

namespace {

QLabel *nameLabel(QWidget *frame, const QString &file)
{
    auto *label = new QLabel(QFileInfo(file).fileName(), frame);
    label->setObjectName(QStringLiteral("AnimationName"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The frame itself is what the form designer moves and sizes.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

bool PlayAnimationIn(QWidget *frame, const QString &file)
{
    if (!frame)
        return false;
    // The frame must not have a layout yet: Qt does not replace an existing one.
    auto *layout = new QStackedLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    QLabel *name = nameLabel(frame, file);
    layout->addWidget(name);
    // Checked after the label is in place, so a missing file still shows its name.
    if (!QFileInfo(file).isFile())
        return false;

    auto *movie = new QMovie(file, QByteArray(), frame);
    if (movie->isValid()) {
        // The size is taken once; resizing the frame later does not rescale the movie.
        movie->setScaledSize(frame->size());
        name->setText(QString());
        name->setMovie(movie);
        movie->start();
        return movie->state() == QMovie::Running;
    }
    delete movie;

    // Without the multimedia module the clip's name stays in its frame, as for a clip that
    // cannot be played.
    Media::Module *media = LoadMediaModule(QStringLiteral("动画播放"), nullptr);
    if (!media)
        return false;
    // The failure callback may run after the frame and its label are gone; the guarded pointer is
    // then null and the label is not touched.
    QPointer<QLabel> fallback(name);
    QWidget *video = media->playClip(
        frame, QFileInfo(file).absoluteFilePath(), [fallback](QWidget *failed) {
            if (fallback) {
                if (auto *stack = qobject_cast<QStackedLayout *>(
                        fallback->parentWidget()->layout()))
                    stack->setCurrentWidget(fallback);
            }
            failed->hide();
        });
    if (!video)
        return false;
    video->setObjectName(QStringLiteral("AnimationVideo"));
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(video);
    layout->setCurrentWidget(video);
    return true;
}
