#pragma once

#include <QString>

// Typing into whatever control has the keyboard focus, as the keyboard would: line and text
// edits get the text at the caret; any other control gets key events that carry it. False when
// no control has the focus.
bool TypeIntoFocus(const QString &text);

// A left-button double click at the top left corner of the focused control.
bool DoubleClickFocus();
