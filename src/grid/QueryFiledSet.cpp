/*
 * Lets the user tick and order an application's query fields and keeps the choice as one
 * comma-joined text. ShowQueryFieldDialog builds the dialog, whose constructor fills the list from
 * the stored text and the offered fields, then runs it or hands it to the hook. Confirming passes
 * the checked names to SaveQueryFields, which writes the settings file, the session global and the
 * application's row in that order; the next opening reads back the row alone.
 */
#include "grid/QueryFiledSet.h"

#include "core/DesignStore.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "grid/FieldCheckList.h"
#include "platform/db/DbError.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DialogButtons.h"
#include "platform/ui/DataSource.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QueryFieldHook queryHook = nullptr;

void ResetQueryHook()
{
    queryHook = nullptr;
}

// The comma expression exists to run the registration during static initialisation; the constant
// itself is always true.
const bool queryHookRegistered = (RegisterStateReset(&ResetQueryHook), true);

} // namespace

QString ReadQueryField(const QString &applicationID)
{
    try {
        return DesignStore::load(applicationID.trimmed().toInt(), DesignStore::Kind::QueryFields)
            .text;
    } catch (const DbError &) {
        return QString();
    }
}

void SaveQueryFields(const QString &section, const QString &applicationID,
                     const QStringList &fieldNames)
{
    const QString list = fieldNames.join(u',');
    ProfileFile ini = ShopIni();
    ini.writeString(section, QStringLiteral("QueryFieldList"), list);
    CurAppQueryField = list;
    // A failed write leaves the row's old list; the settings file and the session keep the
    // new one.
    DesignStore::Design d;
    d.text = list;
    DesignStore::store(applicationID.trimmed().toInt(), DesignStore::Kind::QueryFields, d);
}

TfrmQueryFiled::TfrmQueryFiled(const QString &section, const QString &applicationID,
                               DataSource *dataSource, QWidget *parent)
    : QDialog(parent), m_section(section), m_applicationID(applicationID), m_source(dataSource)
{
    setWindowTitle(QStringLiteral("查询字段"));
    auto *layout = new QVBoxLayout(this);
    FieldList = new FieldCheckList(QStringLiteral("显示顺序"), this);
    FieldList->setArrowsFollowSelection(false);
    layout->addWidget(FieldList);
    AddDialogButtons(layout, this, QStringLiteral("确定"), btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmQueryFiled::OKClick);
    resize(320, 400);
    // Filling the list here rather than on show gives a hook a complete list although the dialog
    // never appears.
    FormActivate();
}

void TfrmQueryFiled::FormActivate()
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const QList<OfferedField> offered = OfferedFields(m_section, ds);
    const QString stored = ReadQueryField(m_applicationID);
    // The stored fields first, in their order and checked; then the rest.
    for (const QString &raw : stored.split(u',', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        // Stored "b, a,b" against offered a, b, c with distinct captions checks b, then a; the
        // second b is already listed and is skipped, and c follows unchecked below. A stored name
        // that is no longer offered drops out, and the next confirm saves the list without it.
        for (const OfferedField &f : offered) {
            if (f.fieldName.compare(name, Qt::CaseInsensitive) == 0
                && !FieldList->hasCaption(f.caption)) {
                FieldList->addField(f, true);
                break;
            }
        }
    }
    for (const OfferedField &f : offered) {
        if (!FieldList->hasCaption(f.caption))
            FieldList->addField(f, false);
    }
}

void TfrmQueryFiled::OKClick()
{
    SaveQueryFields(m_section, m_applicationID, FieldList->checkedFieldNames());
    accept();
}

int ShowQueryFieldDialog(const QString &section, const QString &applicationID,
                         DataSource *dataSource, QWidget *parent)
{
    TfrmQueryFiled dialog(section, applicationID, dataSource, parent);
    const int result = queryHook ? queryHook(dialog) : dialog.exec();
    return result == QDialog::Accepted ? 1 : 0;
}

void SetQueryFieldHook(QueryFieldHook hook)
{
    queryHook = hook;
}
