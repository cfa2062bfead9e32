#pragma once

#include <QPlainTextEdit>

// The multi-line text box of every window. A paste or drop takes only the offered plain text:
// Qt's own box reads the first of the offered formats without looking whether there is one,
// and the clipboard offers none when nobody owns it (nothing copied yet, or the program that
// copied has ended), so Ctrl+V or a middle click there would end the program.
class PlainTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
