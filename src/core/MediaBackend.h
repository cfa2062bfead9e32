#pragma once

// Chooses Qt Multimedia's back end before the first media object is made (the music player,
// the camera): Qt's GStreamer back end crashes in the player's constructor where GStreamer's
// base plugins are missing, while the FFmpeg back end comes with Qt Multimedia itself. A back
// end the user chose (QT_MEDIA_BACKEND) is left alone.
void ChooseMediaBackend();
