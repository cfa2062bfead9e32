#include "grid/LockKeys.h"

#include <QGuiApplication>

// The X11 headers define names (None, Bool, Status) that clash with ours: only this unit sees
// them.
#if defined(TIQ_HAVE_X11)
#include <X11/XKBlib.h>
#endif

bool ReadLockKeys(bool *numLock, bool *capsLock)
{
#if defined(TIQ_HAVE_X11)
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    // The core keyboard's lamps: Caps Lock first, then Num Lock.
    *capsLock = (state & 0x1) != 0;
    *numLock = (state & 0x2) != 0;
    return true;
#else
    Q_UNUSED(numLock);
    Q_UNUSED(capsLock);
    return false;
#endif
}
