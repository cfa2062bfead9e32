#pragma once

// Chooses Qt Multimedia's FFmpeg back end unless the user set one (QT_MEDIA_BACKEND): Debian's
// GStreamer back end crashed without plugins the program does not install, and the FFmpeg one
// also carries the V4L2 camera. Call it before the first media object of the process exists.
void ChooseMediaBackend();
