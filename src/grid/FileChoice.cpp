/*
 * Asks the user for a file to open or save, or lets an installed hook answer in place of the
 * dialog. The choosers take the window's "description|mask" filter: a hook receives it unchanged,
 * while QFileDialog gets it rewritten by QtFileFilter.
 */
#include "grid/FileChoice.h"

#include <QFileDialog>
#include <QStringList>

namespace {
// A function-local static exists from its first use, so a hook can be set even during static
// initialisation.
OpenFileHook &hook()
{
    static OpenFileHook h;
    return h;
}
SaveEntryHook &saveEntryHook()
{
    static SaveEntryHook h;
    return h;
}
} // namespace

void SetSaveEntryHook(SaveEntryHook h) { saveEntryHook() = std::move(h); }

void SetOpenFileHook(OpenFileHook h) { hook() = std::move(h); }

// Reads the parts in pairs and drops a last part without a partner. "Word|*.doc;*.rtf" becomes
// "Word (*.doc *.rtf)".
QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts.at(i + 1);
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts.at(i) + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString ChooseOpenFile(QWidget *parent, const QString &caption, const QString &filter)
{
    if (hook())
        return hook()(caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), QtFileFilter(filter));
}

QString ChooseSaveFile(QWidget *parent, const QString &caption, const QString &filter,
                       const QString &defaultSuffix)
{
    if (hook())
        return hook()(caption, filter);
    // A dialog object is needed because the static getSaveFileName takes no default suffix.
    QFileDialog dialog(parent, caption, QString(), QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString ChooseSaveFileEntry(QWidget *parent, const QString &caption, const QString &filter,
                            int *entry)
{
    *entry = -1;
    if (saveEntryHook())
        return saveEntryHook()(caption, filter, entry);
    // Kept in a variable because the picked entry is found by its position in this same string; a
    // cancel leaves the entry at -1.
    const QString qtFilter = QtFileFilter(filter);
    QFileDialog dialog(parent, caption, QString(), qtFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    *entry = int(qtFilter.split(QStringLiteral(";;")).indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().first();
}
