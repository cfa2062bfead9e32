#include "grid/AnimationPlayer.h"

#include "core/MediaBackend.h"

#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QMovie>
#include <QPointer>
#include <QStackedLayout>
#include <QUrl>
#include <QVideoWidget>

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
    auto *layout = new QStackedLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    QLabel *name = nameLabel(frame, file);
    layout->addWidget(name);
    if (!QFileInfo(file).isFile())
        return false;

    auto *movie = new QMovie(file, QByteArray(), frame);
    if (movie->isValid()) {
        movie->setScaledSize(frame->size());
        name->setText(QString());
        name->setMovie(movie);
        movie->start();
        return movie->state() == QMovie::Running;
    }
    delete movie;

    ChooseMediaBackend();
    auto *video = new QVideoWidget(frame);
    video->setObjectName(QStringLiteral("AnimationVideo"));
    video->setAspectRatioMode(Qt::IgnoreAspectRatio);
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *player = new QMediaPlayer(video);
    player->setVideoOutput(video);
    player->setLoops(QMediaPlayer::Infinite);
    layout->addWidget(video);
    layout->setCurrentWidget(video);
    QPointer<QLabel> fallback(name);
    QObject::connect(player, &QMediaPlayer::errorOccurred, video,
                     [video, fallback](QMediaPlayer::Error error, const QString &) {
                         if (error == QMediaPlayer::NoError)
                             return;
                         if (fallback) {
                             if (auto *stack = qobject_cast<QStackedLayout *>(
                                     fallback->parentWidget()->layout()))
                                 stack->setCurrentWidget(fallback);
                         }
                         video->hide();
                     });
    player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    if (player->error() != QMediaPlayer::NoError) {
        layout->setCurrentWidget(name);
        video->hide();
        return false;
    }
    player->play();
    return true;
}
