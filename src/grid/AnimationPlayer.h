#pragma once

#include <QString>

class QWidget;

// Plays an animation file in place, filling the frame it is given and looping: a GIF through
// QMovie, any other clip through Qt Multimedia, muted. A file that cannot be played leaves
// its name in the frame, so that the place and its file stay visible. Answers whether
// something plays (for a clip: whether it could be started; errors later fall back to the
// name).
bool PlayAnimationIn(QWidget *frame, const QString &file);
