#pragma once

// Reads the keyboard's Num Lock and Caps Lock lamps. False when they cannot be read (no X11
// display, as offscreen); the outputs are then left as they were.
bool ReadLockKeys(bool *numLock, bool *capsLock);
