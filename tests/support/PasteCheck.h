#pragma once

#include <QStringList>

class QWidget;

// Pasting into every multi-line text box of a window, as from a clipboard nobody owns.
namespace PasteCheck {

// The multi-line text boxes under the widget that a user can type into and that are Qt's own
// rather than the program's guarded boxes, by object name (class name when it has none).
QStringList qtOwnEditableBoxes(const QWidget *top);

// Ctrl+V into each editable multi-line text box under the widget while the clipboard offers
// no format at all; the boxes whose text changed. Reaching the end is the main point: Qt's own
// boxes end the program there.
QStringList pasteNothingEverywhere(QWidget *top);

} // namespace PasteCheck
