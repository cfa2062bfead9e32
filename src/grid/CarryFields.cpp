/*
 * Copies chosen values of the current record into a new one, the choice being made in a checkable
 * list. FillCarryList gives each entry a caption to show and keeps the field name under
 * Qt::UserRole, which is how the copy finds its way back to the field. The list has to be filled
 * before a stored choice is loaded, because loading only checks entries that are already there.
 */
#include "grid/CarryFields.h"

#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ProgramSettings.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/Msg.h"

#include <QListWidget>

namespace CarryFields {

void FillCarryList(QListWidget &list, const DataSet &ds, const QString &lookupTitle)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field *f = ds.field(i);
        const QString name = f->fieldName();
        const QString upper = name.toUpper();
        if (f->kind() == FieldKind::AutoInc || f->kind() == FieldKind::Blob
            || f->kind() == FieldKind::Graphic || f->calculated()
            || upper == QLatin1String("SHAREMEMO") || upper == QLatin1String("USERID"))
            continue;
        // The field name stands in as the caption when the lookup throws a DbError, so the entry
        // is listed either way.
        QString caption = name;
        try {
            caption = GetFieldCaption(lookupTitle, name);
        } catch (const DbError &) {
        }
        auto *item = new QListWidgetItem(caption, &list);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

bool AddCarriedRecord(DataSet &ds, const QListWidget &list, const QString &lookupTitle,
                      bool insert)
{
    struct Carried {
        QString field;
        QString text;
    };
    // The values are collected before the insert or append, since afterwards the current record is
    // the new one.
    QList<Carried> carried;
    // CopyBuffer gets one text per list entry, empty for an unchecked one, so its indexes match
    // the list rows: with only the third of three entries checked it holds two empty texts, then
    // that field's text.
    CopyBuffer.clear();
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *it = list.item(i);
        QString text;
        if (it->checkState() == Qt::Checked) {
            QString name = it->data(Qt::UserRole).toString();
            if (name.isEmpty())
                name = GetFieldName(lookupTitle, it->text());
            if (Field *f = ds.findField(name)) {
                text = f->isNull() ? QString() : f->asString();
                carried.append({f->fieldName(), text});
            }
        }
        CopyBuffer << text;
    }
    bool added = false;
    // The flag is up only while the record is added; the catch swallows exceptions, so it comes
    // down again on either path.
    CopyingRecord = true;
    try {
        added = insert ? ds.insert() : ds.append();
    } catch (...) {
        added = false;
    }
    CopyingRecord = false;
    if (!added || !ds.isEditing()) {
        Msg::error(QStringLiteral("当前数据表为只读或浏览状态，无法复制!"));
        return false;
    }
    for (const Carried &c : std::as_const(carried)) {
        // A value the field does not take leaves what the new-record rules gave it.
        try {
            ds.fieldByName(c.field)->setAsString(c.text);
        } catch (...) {
        }
    }
    return true;
}

void LoadCarryFields(QListWidget &list, const QString &section, const QString &lookupTitle)
{
    QStringList entries;
    SplitString(ShopIni().readString(section, QStringLiteral("CarryFieldList"), QString()),
                QLatin1Char(','), entries);
    for (const QString &entry : std::as_const(entries)) {
        if (entry.isEmpty())
            continue;
        const QString caption = GetFieldCaption(lookupTitle, entry);
        for (int i = 0; i < list.count(); ++i) {
            QListWidgetItem *it = list.item(i);
            // Saving stores the entry texts, which are captions, but a stored field name finds its
            // entry too.
            if (it->text() == caption || it->text() == entry)
                it->setCheckState(Qt::Checked);
        }
    }
}

void SaveCarryFields(const QListWidget &list, const QString &section)
{
    // Writing from an empty list would replace the stored choice with nothing.
    if (list.count() == 0)
        return;
    QStringList checked;
    for (int i = 0; i < list.count(); ++i) {
        if (list.item(i)->checkState() == Qt::Checked)
            checked << list.item(i)->text();
    }
    try {
        ProfileFile ini = ShopIni();
        ini.writeString(section, QStringLiteral("CarryFieldList"), checked.join(QLatin1Char(',')));
    } catch (...) {
    }
}

void CheckAll(QListWidget &list, bool on)
{
    for (int i = 0; i < list.count(); ++i)
        list.item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace CarryFields
