/*
 * Reads the value lists of one application from usys_dict, shows each in a memo on its own tab,
 * and writes the texts back. The tab itself carries the data between reading and saving: its
 * tooltip holds the field name, its label the caption and its memo the list. The page functions
 * stand outside the dialog, so another window can share them. TfrmCode1 fills its pages at the
 * first show and hands them all to SaveListFields when the user confirms.
 */
#include "apps/code1.h"

#include "core/CoreSql.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using CoreSql::quotedName;
using Db::run;

QList<ListField> ReadListFields(const QString &title)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select ") + quotedName(QStringLiteral("range"))
                          + QStringLiteral(",Efield,") + quotedName(QStringLiteral("Type"))
                          + QStringLiteral(",CField from usys_dict where TableName=:Apptitle"),
                      {{QStringLiteral(":Apptitle"), title}});
    QList<ListField> fields;
    while (q.next()) {
        const QString range = q.value(0).toString();
        // A list of blanks with the type "C" is skipped, while the same blanks with an empty type
        // still give a page. NULL in either column reads as empty text.
        if (range.trimmed().isEmpty() && !q.value(2).toString().isEmpty())
            continue;
        const QString field = q.value(1).toString();
        const QString caption = q.value(3).toString().trimmed();
        // The field keeps its blanks because the save matches EField by it; only the caption is
        // trimmed. "sex " without a CField gives the caption "sex" and the field "sex ".
        fields.append({field, caption.isEmpty() ? field.trimmed() : caption, range});
    }
    return fields;
}

QString SaveListFields(const QString &title, const QList<ListField> &lists)
{
    return RunInTransaction(Db::shared(), [&] {
        // Unchanged lists are written too; with no lists the loop runs no update and the empty
        // text is returned.
        for (const ListField &f : lists) {
            run(Db::shared(), QStringLiteral("update  usys_dict set ") + quotedName(QStringLiteral("range"))
                    + QStringLiteral(" = :range where TableName=:title and EField=:EField"),
                {{QStringLiteral(":range"), f.range},
                 {QStringLiteral(":title"), title},
                 {QStringLiteral(":EField"), f.field}});
        }
        return QString();
    });
}

QTabWidget *MakeListPageControl(QWidget *parent)
{
    auto *pages = new QTabWidget(parent);
    pages->setObjectName(QStringLiteral("PageControl1"));
    // Qt has no rows of tabs: many fields scroll instead.
    pages->setUsesScrollButtons(true);
    pages->setDocumentMode(true);
    return pages;
}

QPlainTextEdit *AddListPage(QTabWidget *pages, const ListField &field)
{
    auto *page = new QWidget;
    auto *memo = new PlainTextBox(page);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setPlainText(field.range);
    const int i = pages->addTab(page, field.caption);
    // ListsOfPages reads the field name back from this tooltip, so it is the key of the later
    // update and not just a hint.
    pages->setTabToolTip(i, field.field);
    return memo;
}

QList<ListField> ListsOfPages(const QTabWidget *pages)
{
    QList<ListField> lists;
    for (int i = 0; i < pages->count(); ++i) {
        const auto *memo = pages->widget(i)->findChild<QPlainTextEdit *>();
        // Stored lists keep their Windows line breaks, which the dictionary's readers split on.
        QString text = memo->toPlainText();
        // toPlainText separates lines with a single \n, so the two lines a and b arrive as a\nb
        // and are stored as a\r\nb.
        text.replace(u'\n', QStringLiteral("\r\n"));
        lists.append({pages->tabToolTip(i), pages->tabText(i), text});
    }
    return lists;
}

TfrmCode1::TfrmCode1(const QString &title, QWidget *parent) : QDialog(parent), m_title(title)
{
    setObjectName(QStringLiteral("frmCode1"));
    setWindowTitle(title + QStringLiteral("-下拉列表维护"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = MakeListPageControl(this);
    layout->addWidget(PageControl1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("确认"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(345, 430);
}

void TfrmCode1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_built)
        BuildListPages();
}

void TfrmCode1::BuildListPages()
{
    m_built = true;
    // The page has no layout here, so the memo is placed by hand: it ends at x 298 and y 330,
    // inside the 345 by 430 window.
    for (const ListField &f : ReadListFields(m_title))
        AddListPage(PageControl1, f)->setGeometry(38, 20, 260, 310);
}

// A refused save leaves the dialog open with the typed text still in the memos, so the user can
// try again or cancel.
void TfrmCode1::BitBtn1Click()
{
    const QString error = SaveListFields(m_title, ListsOfPages(PageControl1));
    if (!error.isEmpty()) {
        Msg::error(error);
        return;
    }
    accept();
}

int ShowListMaintenance(const QString &title)
{
    CodeTableName = title;
    TfrmCode1 dialog(title);
    return dialog.exec();
}
