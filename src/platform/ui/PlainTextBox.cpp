/*
 * Pastes and drops insert plain text only; a read-only box or an offer without text leaves
 * everything unchanged.
 */
#include "platform/ui/PlainTextBox.h"

#include <QMimeData>

bool PlainTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText() && !source->text().isEmpty();
}

void PlainTextBox::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !canInsertFromMimeData(source))
        return;
    insertPlainText(source->text());
    ensureCursorVisible();
}
