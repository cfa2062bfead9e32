/*
 * Lets the user pick one table of the Access connection and look at its rows before choosing.
 * Showing or activating the dialog fills the list again, a click or a move in the list opens that
 * table in the preview, and m_table holds the name of the table that opened. The confirm button
 * copies m_table to m_chosen, which SelectImportTable returns once the modal dialog has ended;
 * leaving in another way keeps m_chosen empty.
 */
#include "grid/accesstable.h"

#include "platform/db/Connection.h"
#include "core/PlainDatabases.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmAccessTable::TfrmAccessTable(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAccessTable"));
    setWindowTitle(QStringLiteral("数据导入"));
    resize(914, 707);
    // On an available area of 1920 x 1080 at the origin the centre is (959, 539) and the dialog's
    // own centre is (456, 353), so the dialog moves to (503, 186).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *left = new QVBoxLayout;
    auto *label1 = new QLabel(QStringLiteral("数据表名称"), this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    label1->setBuddy(ListBox1);
    left->addWidget(label1);
    left->addWidget(ListBox1, 1);

    auto *right = new QVBoxLayout;
    auto *label2 = new QLabel(QStringLiteral("数据预览"), this);
    ADOTable1 = new DataSet(Db::access(), this);
    ADOTable1->setReadOnly(true);
    DataSource1 = new DataSource(ADOTable1, this);
    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setSelectionKind(DataGrid::SelectionKind::Row);
    DBGrid1->setDataSource(DataSource1);
    right->addWidget(label2);
    right->addWidget(DBGrid1, 1);

    auto *panes = new QHBoxLayout;
    panes->addLayout(left, 1);
    panes->addLayout(right, 3);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *all = new QVBoxLayout(this);
    all->addLayout(panes, 1);
    all->addLayout(buttons);

    // A mouse click on another row raises both signals, a keyboard move just the second. Once the
    // table is open, ListBox1Click ignores the repeat because m_table already has that name.
    connect(ListBox1, &QListWidget::itemClicked, this, &TfrmAccessTable::ListBox1Click);
    connect(ListBox1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { ListBox1Click(current); });
    connect(ok, &QPushButton::clicked, this, [this] {
        m_chosen = m_table;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmAccessTable::~TfrmAccessTable()
{
    closePreview();
}

bool TfrmAccessTable::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        FormActivate();
    return QDialog::event(e);
}

void TfrmAccessTable::FormActivate()
{
    QStringList names;
    try {
        GetAccessTableNames(names);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    const QString current = m_table;
    // Signals stay blocked to the end of the function: clearing the list and setting its current
    // row would otherwise call ListBox1Click.
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    ListBox1->addItems(names);
    const QList<QListWidgetItem *> same = ListBox1->findItems(current, Qt::MatchExactly);
    if (!same.isEmpty())
        ListBox1->setCurrentItem(same.first());
}

void TfrmAccessTable::closePreview()
{
    if (ADOTable1 && ADOTable1->active())
        ADOTable1->close();
    m_table.clear();
}

void TfrmAccessTable::ListBox1Click(QListWidgetItem *item)
{
    if (!item || item->text() == m_table)
        return;
    // The old name goes before the new table opens, so after a failed open m_table is empty and
    // the confirm button chooses nothing.
    closePreview();
    try {
        ADOTable1->setTableName(item->text());
        ADOTable1->open();
        m_table = item->text();
        DBGrid1->buildDefaultColumns();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

QString SelectImportTable(QWidget *parent)
{
    TfrmAccessTable picker(parent);
    picker.exec();
    return picker.chosenTable();
}
