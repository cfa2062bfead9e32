/*
 * Rebuilds each paste or drop as a fresh offer of HTML and plain text before Qt's insertion reads
 * it.
 */
#include "platform/ui/RichTextBox.h"

#include <QMimeData>

namespace {

bool offersText(const QMimeData *source, bool rich)
{
    return source
           && ((source->hasText() && !source->text().isEmpty()) || (rich && source->hasHtml()));
}

} // namespace

bool RichTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    return offersText(source, acceptRichText());
}

void RichTextBox::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !offersText(source, acceptRichText()))
        return;
    QMimeData offered;
    if (acceptRichText() && source->hasHtml())
        offered.setHtml(source->html());
    // The check above guarantees that at least one of the two formats is offered.
    if (source->hasText())
        offered.setText(source->text());
    QTextEdit::insertFromMimeData(&offered);
}
