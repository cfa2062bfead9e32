/*
 * Offers the distinct values of one table field in a list and returns the confirmed one.
 * ShowFieldValuePicker gets the values from FieldValueList, hands them to the dialog and reads
 * value() after it is accepted. An empty result can mean a cancelled dialog, an empty list or a
 * confirmed value that is itself empty.
 */
#include "grid/browseFieldList.h"

#include "core/CoreSql.h"
#include "grid/Query.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/ui/DialogButtons.h"
#include "platform/ui/Msg.h"

#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

TfrmBrowseFieldList::TfrmBrowseFieldList(const QString &caption, const QStringList &values,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBrowseFieldList"));
    setWindowTitle(QStringLiteral("选择:") + caption);
    auto *top = new QVBoxLayout(this);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_list->addItems(values);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    top->addWidget(m_list, 1);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    AddDialogButtons(top, this, QStringLiteral("确认"), ok, cancel);
    ok->setObjectName(QStringLiteral("btnOk"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TfrmBrowseFieldList::value() const
{
    const QListWidgetItem *it = m_list->currentItem();
    return it ? it->text() : QString();
}

QStringList FieldValueList(const QString &table, const QString &field, const QString &condition)
{
    // The table name is quoted once and given the alias T; ConditionSql gets the same quoted name
    // with the condition. A database error is not caught here and passes to the caller.
    const SqlDialect &d = Db::dialect();
    const QString from = d.quoteName(table);
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select distinct ") + d.quoteName(field)
                                            + QStringLiteral(" from ") + from + QStringLiteral(" T")
                                            + CoreSql::WhereOf({QueryBuild::ConditionSql(
                                                from, condition, true)}));
    QStringList values;
    // A null in the field becomes an empty string and so an empty row of the list.
    while (q.next())
        values << q.value(0).toString();
    return values;
}

QString ShowFieldValuePicker(const QString &table, const QString &field, const QString &caption,
                             const QString &condition)
{
    QStringList values;
    try {
        values = FieldValueList(table, field, condition);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    // After a failed query the message comes first and the dialog still opens, with an empty list.
    TfrmBrowseFieldList dialog(caption, values);
    return dialog.exec() == QDialog::Accepted ? dialog.value() : QString();
}
