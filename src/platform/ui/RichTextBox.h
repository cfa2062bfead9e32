#pragma once

#include <QTextEdit>

// The text box for formatted text. A paste or drop hands Qt's box only the offered HTML and
// plain text, never an empty list of formats (which Qt's box reads the first of without
// looking, as with a clipboard nobody owns) nor formats it would read in other ways.
class RichTextBox : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
