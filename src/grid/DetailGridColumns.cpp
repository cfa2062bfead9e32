/*
 * Sets up the columns of a grid over a detail table: which fields appear, in what order, and with
 * what title, width and pick list. A page number is first turned into that page's link fields,
 * which are then left out of the grid. A field list stored under the section decides the rest;
 * without one, a default choice is made from the set's fields. The set is opened last, when the
 * columns already stand.
 */
#include "grid/DetailGridColumns.h"

#include "core/DictLookup.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "grid/GridRules.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"

#include <QRegularExpression>

namespace {

// The link fields of the page in the window that holds the grid.
QStringList hiddenLinkFields(DataGrid *grid, int page)
{
    // Climbs from the grid through its parents to the first one that implements GridWindowApi.
    // Pages count from 1, so page 1 reads entry 0; a page out of range hides nothing.
    for (QObject *o = grid; o; o = o->parent()) {
        if (auto *w = dynamic_cast<GridWindowApi *>(o)) {
            const QList<DetailEntry> &entries = w->detailEntries();
            if (page < 1 || page > entries.size())
                return {};
            const DetailEntry &e = entries.at(page - 1);
            return {e.detailField1, e.detailField2};
        }
    }
    return {};
}

bool shownByDefault(const DataSet &ds, const Field *f)
{
    const QString upper = f->fieldName().toUpper();
    if (f->kind() == FieldKind::AutoInc || f->calculated() || upper == QLatin1String("SHAREMEMO")
        || upper == QLatin1String("USERID"))
        return false;
    return !GridRules::IsAttachmentExtension(ds, f->fieldName());
}

} // namespace

void SetupDetailGridColumns(const QString &section, DataGrid *grid, int page)
{
    SetupDetailGridColumns(section, grid, hiddenLinkFields(grid, page));
}

void SetupDetailGridColumns(const QString &section, DataGrid *grid,
                            const QStringList &linkFields)
{
    DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds)
        return;
    const ProfileFile ini = ShopIni();
    QStringList fields;
    for (const QString &name :
         ini.readString(section, QStringLiteral("FieldList"), QString()).split(QLatin1Char(','))) {
        if (!name.trimmed().isEmpty())
            fields << name.trimmed();
    }
    if (fields.isEmpty()) {
        for (int i = 0; i < ds->fieldCount(); ++i) {
            if (shownByDefault(*ds, ds->field(i)))
                fields << ds->field(i)->fieldName();
        }
    }
    QStringList hidden = linkFields;
    // A page may fill only one of its two link fields, and the empty name is no field to hide.
    hidden.removeAll(QString());
    const bool centred =
        ini.readBool(QStringLiteral("Control"), QStringLiteral("GridTitleAlign"), true);
    // A page still being built has no width of its own yet: the window's width is shared.
    const int across = std::max(grid->width(), grid->window()->width() - 40);
    // Equal shares with a floor of 60: 1000 pixels give 200 each for 5 fields, but 60 instead of
    // 50 for 20. Hidden link fields are still counted here.
    const int width = fields.isEmpty() ? 80 : std::max(60, across / int(fields.size()));

    grid->beginColumnChanges();
    grid->clearColumns();
    for (const QString &name : std::as_const(fields)) {
        if (hidden.contains(name, Qt::CaseInsensitive))
            continue;
        Field *f = ds->findField(name);
        QString title = name;
        try {
            title = GetGridTitleCaption(section, name);
        } catch (...) {
        }
        GridColumn &c = grid->addColumn(f ? f->fieldName() : name, title);
        c.width = width;
        c.titleCentered = centred;
        // A stored name that the set does not have still gets a column and is treated as text.
        const FieldKind k = f ? f->kind() : FieldKind::String;
        c.titleButton = !(isBlobKind(k) || k == FieldKind::Memo || k == FieldKind::FmtMemo);
        if (k == FieldKind::Date || k == FieldKind::DateTime)
            continue;
        TFieldChoice choice;
        QString list;
        bool opened = false;
        GetFieldChoiceList(section, name, choice, list, opened);
        // The section's own choice list comes first; the lookup without a section is the fallback.
        if (list.isEmpty())
            GetFieldChoiceList(QString(), name, choice, list, opened);
        if (!list.isEmpty())
            c.pickList = list.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                    Qt::SkipEmptyParts);
    }
    grid->endColumnChanges();
    try {
        if (!ds->active())
            ds->open();
    } catch (...) {
    }
}
