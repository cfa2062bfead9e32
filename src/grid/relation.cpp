/*
 * Maintains the master-detail definitions of the current application, the rows of usys_mastdetail
 * whose ID is CurAppID. ADOTable3 holds these rows and feeds the navigator, the bound boxes and
 * the grid through DataSource1, while Table1 and ADOTable2 are opened only to offer the field
 * names of the master and the detail table. The constructor builds the window, hooks the events
 * and then opens the tables, in that order. Changes are written when a row is posted or deleted,
 * not when the dialog closes.
 */
#include "grid/relation.h"

#include "core/AppRecord.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "grid/FileChoice.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString DefinitionTable = QStringLiteral("usys_mastdetail");
// Definitions are limited so that the detail pages (and the templates' "@GRID" n) stay few.
constexpr int MaxDefinitions = 10;

// Editable, so that a box can show and take a name that is not in its list, as when the table
// could not be opened.
QComboBox *fieldBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    return box;
}

QLineEdit *lineBox(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

TfrmRelation::TfrmRelation(const QString &title, QWidget *parent)
    : QDialog(parent), m_title(title)
{
    setWindowTitle(QStringLiteral("主子表关联定义"));
    setObjectName(QStringLiteral("frmRelation"));
    Table1 = new DataSet(Db::shared(), this);
    Table1->setObjectName(QStringLiteral("Table1"));
    // Table1 and ADOTable2 only supply field names, so both are read-only; ADOTable3 is the one
    // data set edited here.
    Table1->setReadOnly(true);
    ADOTable2 = new DataSet(Db::shared(), this);
    ADOTable2->setObjectName(QStringLiteral("ADOTable2"));
    ADOTable2->setReadOnly(true);
    ADOTable3 = new DataSet(Db::shared(), this);
    ADOTable3->setObjectName(QStringLiteral("ADOTable3"));
    // Created before buildWindow, which hands it to the navigator.
    DataSource1 = new DataSource(this);
    buildWindow();
    hookEvents();
    openTables();
}

TfrmRelation::~TfrmRelation()
{
    // The binder and the grid still hold the source; the tables close before they go.
    m_binder->unbindAll();
    // Each table has its own try block, so a failure on one does not keep the others open, and no
    // exception leaves the destructor, which would end the program. A row still being edited is
    // cancelled, not posted.
    for (DataSet *ds : {ADOTable3, ADOTable2, Table1}) {
        try {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        } catch (...) {
        }
    }
}

void TfrmRelation::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    DBNavigator1 = new DataNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->useEditingButtons();
    bar->addWidget(DBNavigator1);
    bar->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    layout->addLayout(bar);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *page = new QWidget(PageControl1);
    auto *form = new QFormLayout(page);
    edtFormName = lineBox(page, "edtFormName");
    edtFormName->setReadOnly(true);
    edtFormName->setText(m_title);
    form->addRow(QStringLiteral("窗体名称"), edtFormName);
    auto *tableRow = new QHBoxLayout;
    cmbTable = fieldBox(page, "cmbTable");
    tableRow->addWidget(cmbTable, 1);
    btnFile = new QToolButton(page);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnFile->setText(QStringLiteral("..."));
    // Stays hidden unless openTables finds that the connection cannot list its tables.
    btnFile->hide();
    connect(btnFile, &QToolButton::clicked, this, &TfrmRelation::btnFileClick);
    tableRow->addWidget(btnFile);
    form->addRow(QStringLiteral("子表名称"), tableRow);
    cmbMField1 = fieldBox(page, "cmbMField1");
    form->addRow(QStringLiteral("主表关联项1"), cmbMField1);
    cmbDField1 = fieldBox(page, "cmbDField1");
    form->addRow(QStringLiteral("子表关联项1"), cmbDField1);
    cmbMField2 = fieldBox(page, "cmbMField2");
    form->addRow(QStringLiteral("主表关联项2"), cmbMField2);
    cmbDField2 = fieldBox(page, "cmbDField2");
    form->addRow(QStringLiteral("子表关联项2"), cmbDField2);
    auto *titleRow = new QHBoxLayout;
    edtDetailTitle = lineBox(page, "edtDetailTitle");
    titleRow->addWidget(edtDetailTitle, 1);
    auto *star = new QLabel(QStringLiteral("*"), page);
    star->setStyleSheet(QStringLiteral("color: red"));
    titleRow->addWidget(star);
    form->addRow(QStringLiteral("子表标题"), titleRow);
    edtDetailId = lineBox(page, "edtDetailId");
    form->addRow(QStringLiteral("子表编号"), edtDetailId);
    edtFilter = lineBox(page, "edtFilter");
    form->addRow(QStringLiteral("条件"), edtFilter);
    form->addRow(new QLabel(QStringLiteral("(注:相关联的数据项应具有相同的数据类型)"), page));
    PageControl1->addTab(page, QStringLiteral("关系定义"));

    DBGrid1 = new DataGrid(PageControl1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    PageControl1->addTab(DBGrid1, QStringLiteral("已定义关系"));
    layout->addWidget(PageControl1, 1);

    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar1);

    // textActivated reports a choice made by the user, not a text set by code. Code that changes
    // the table therefore calls SelectDetailTable itself.
    connect(cmbTable, &QComboBox::textActivated, this, &TfrmRelation::SelectDetailTable);
    resize(460, 420);
}

void TfrmRelation::hookEvents()
{
    // Tested before the row is added: with 9 definitions a tenth is accepted, with 10 the insert
    // is aborted.
    ADOTable3->BeforeInsert = [](DataSet &ds) {
        if (ds.recordCount() >= MaxDefinitions) {
            Msg::warning(QStringLiteral("子表个数定义只能是10个"));
            DataSet::abort();
        }
    };
    // The ID must equal the one in the filter set by openTables, or the new row would not belong
    // to the rows shown. DetailId gets the next free number at the end.
    ADOTable3->OnNewRecord = [this](DataSet &ds) {
        ds.fieldByName(QStringLiteral("ID"))->setValue(CurAppID.toInt());
        ds.fieldByName(QStringLiteral("DetailId"))->setValue(nextDetailId());
    };
    // Both fields are tested after trimming, so a value of blanks counts as empty. A refusal
    // warns, moves the focus to the box to fill in and aborts the post.
    ADOTable3->BeforePost = [this](DataSet &ds) {
        const auto refuse = [](const QString &text, QWidget *box) {
            Msg::warning(text);
            box->setFocus();
            DataSet::abort();
        };
        if (ds.fieldByName(QStringLiteral("SecondTable"))->asString().trimmed().isEmpty())
            refuse(QStringLiteral("输入子表名称！"), cmbTable);
        if (ds.fieldByName(QStringLiteral("DetailTitle"))->asString().trimmed().isEmpty())
            refuse(QStringLiteral("输入子表标题！"), edtDetailTitle);
    };
    ADOTable3->BeforeDelete = [](DataSet &) {
        if (!Msg::confirm(QStringLiteral("确定要删除这条数据吗?")))
            DataSet::abort();
    };
    // Inserts, cancels, posts and deletions can change the count, so every signal that may report
    // one refreshes the status line.
    const auto status = [this] { updateStatus(); };
    connect(DataSource1, &DataSource::dataChanged, this, status);
    connect(DataSource1, &DataSource::dataSetChanged, this, status);
    connect(DataSource1, &DataSource::stateChanged, this, status);
    connect(DataSource1, &DataSource::rowRemoved, this, status);
    // Nothing is reloaded while a row is being edited, so the lists fetched for a newly chosen
    // table stay.
    connect(DataSource1, &DataSource::scrolled, this, [this] {
        // The detail lists follow the table of the row shown.
        if (ADOTable3->active() && !ADOTable3->isEditing())
            SelectDetailTable(ADOTable3->fieldByName(QStringLiteral("SecondTable"))->asString());
    });
}

void TfrmRelation::openTables()
{
    // The window title serves as the master table's name when the application has no record, when
    // its table name is blank or when the catalogue cannot be read.
    QString master = m_title;
    try {
        if (std::optional<AppRecord> app = ReadAppRecord(CurAppID.toInt())) {
            if (!app->table.trimmed().isEmpty())
                master = app->table.trimmed();
            // Also sets the global CurAppExtTable, whether or not the record names a table.
            CurAppExtTable = app->extTable;
        }
    } catch (...) {
        // A catalogue that cannot be read leaves the title as the table.
    }
    // A master table that cannot be opened is not fatal: it stays inactive, and fillFields then
    // offers only the blank entry.
    try {
        Table1->setTableName(master);
        Table1->open();
    } catch (...) {
    }
    fillFields(Table1, cmbMField1, cmbMField2);

    try {
        QStringList tables;
        GetUserTableNames(tables);
        tables.sort(Qt::CaseInsensitive);
        cmbTable->addItems(tables);
    } catch (...) {
        // Only a connection that cannot list its tables needs the file button.
        btnFile->show();
    }

    // Name, filter and sort are set before opening, so the first rows loaded are already those of
    // this application in DetailId order. For application 12 the filter reads "ID=12". Unlike with
    // the other two tables, an error on opening is not caught here and leaves the constructor.
    ADOTable3->setTableName(DefinitionTable);
    ADOTable3->setFilter(QStringLiteral("ID=") + QString::number(CurAppID.toInt()));
    ADOTable3->setFiltered(true);
    ADOTable3->setSort(QStringLiteral("DetailId"));
    ADOTable3->open();
    DataSource1->setDataSet(ADOTable3);

    m_binder = new DataBinder(this);
    m_binder->setDataSource(DataSource1);
    m_binder->bind(cmbTable, QStringLiteral("SecondTable"));
    m_binder->bind(cmbMField1, QStringLiteral("MField1"));
    m_binder->bind(cmbDField1, QStringLiteral("DField1"));
    m_binder->bind(cmbMField2, QStringLiteral("MField2"));
    m_binder->bind(cmbDField2, QStringLiteral("DField2"));
    m_binder->bind(edtDetailTitle, QStringLiteral("DetailTitle"));
    m_binder->bind(edtDetailId, QStringLiteral("DetailId"));
    m_binder->bind(edtFilter, QStringLiteral("sFilter"));

    DBGrid1->setDataSource(DataSource1);
    DBGrid1->clearColumns();
    const QList<QPair<const char *, const char *>> columns = {
        {"DetailTitle", "标题"},  {"SecondTable", "子表名称"}, {"MField1", "主表关联1"},
        {"DField1", "子表关联1"}, {"MField2", "主表关联2"},    {"DField2", "子表关联2"},
        {"SFilter", "条件"},      {"DetailId", "子表编号"}};
    for (const auto &[field, caption] : columns) {
        // A field the definition table lacks gets no column. The column takes the name from the
        // field itself, so it follows the table's spelling and not the list's.
        if (ADOTable3->findField(QLatin1String(field)))
            DBGrid1->addColumn(ADOTable3->findField(QLatin1String(field))->fieldName(),
                               QString::fromUtf8(caption));
    }
    // Fills the detail lists for the row shown first, before the user has moved to another one.
    if (!ADOTable3->isEmpty())
        SelectDetailTable(ADOTable3->fieldByName(QStringLiteral("SecondTable"))->asString());
    updateStatus();
}

// Refills both lists without losing what the boxes show: clear() would wipe the text, so it is
// kept and put back even if the new table has no such field. The blank first entry lets the user
// empty a link field.
void TfrmRelation::fillFields(DataSet *table, QComboBox *first, QComboBox *second)
{
    const QStringList names = table->active() ? table->fieldNames() : QStringList();
    for (QComboBox *box : {first, second}) {
        const QString kept = box->currentText();
        box->clear();
        box->addItem(QString());
        box->addItems(names);
        box->setEditText(kept);
    }
}

// Reopens ADOTable2 on the given table and offers its fields. It is closed before it gets the new
// name; a blank name leaves it closed. fillFields runs in each case, so fields of the previous
// table do not stay on offer.
void TfrmRelation::SelectDetailTable(const QString &table)
{
    try {
        ADOTable2->close();
        if (!table.trimmed().isEmpty()) {
            ADOTable2->setTableName(table.trimmed());
            ADOTable2->open();
        }
    } catch (...) {
        // A table that cannot be opened offers no fields.
    }
    fillFields(ADOTable2, cmbDField1, cmbDField2);
}

QString TfrmRelation::StoredFileName(const QString &path, const QString &programFolder)
{
    if (programFolder.isEmpty())
        return path;
    // Only a file below the folder is made relative: a path that merely contains the folder's
    // name further in keeps all of it.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(programFolder))
                           + QLatin1Char('/');
    // cleanPath drops a trailing slash and exactly one is added, so the comparison ends at a
    // folder boundary. With the folder "/app", "/app/data/a.dbf" becomes "data/a.dbf", while
    // "/apps/a.dbf" does not start with "/app/" and is returned as given.
    const QString file = QDir::fromNativeSeparators(path);
    return file.startsWith(folder) ? file.mid(folder.size()) : path;
}

void TfrmRelation::btnFileClick()
{
    try {
        ADOTable2->close();
    } catch (...) {
    }
    const QString path = ChooseOpenFile(this, QStringLiteral("选择库文件"),
                                        QStringLiteral("数据库文件(*.db;*.dbf)|*.db;*.dbf"));
    if (path.isEmpty())
        return;
    const QString name = StoredFileName(path, AppDir);
    try {
        // A row already being added or changed is used as it is; otherwise the current row is put
        // into edit mode first, since a field can only be set then.
        if (!ADOTable3->isEditing())
            ADOTable3->edit();
        ADOTable3->fieldByName(QStringLiteral("SecondTable"))->setAsString(name);
        // The field was set by code, so the bound boxes are loaded again to show the new name.
        m_binder->load();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    // Reached only when the name was stored; a DataSetError is shown and leaves the lists alone.
    SelectDetailTable(name);
}

int TfrmRelation::nextDetailId() const
{
    // The largest number + 1, not the count + 1: after a deletion the count repeats a number
    // and the order of the pages becomes ambiguous.
    const QVariant top = Db::scalar(
        Db::shared(), QStringLiteral("select max(DetailId) from ") + DefinitionTable
                          + QStringLiteral(" where ID = ?"),
        Db::positional({CurAppID.toInt()}));
    // With the numbers 1, 2 and 3 and number 2 deleted, the next is 4, where the count + 1 would
    // give 3 again. Without any rows max() is null, toInt() gives 0 and the first number is 1.
    return top.toInt() + 1;
}

void TfrmRelation::updateStatus()
{
    // The details the library holds: a row still being added (or refused) is not one yet.
    int n = ADOTable3->active() ? ADOTable3->recordCount() : 0;
    // With 3 stored rows and one being added, recordCount() is 4 and the line shows 3. The lower
    // bound keeps the number from going below 0.
    if (ADOTable3->active() && ADOTable3->state() == DataSetState::Insert)
        n = std::max(0, n - 1);
    StatusBar1->setText(QLatin1Char('[') + m_title + QStringLiteral("]子表个数：")
                        + QString::number(n));
}

// The result is false however the dialog was closed, and the data set passed in is not used; the
// rows were already written by the dialog's own table.
bool ShowRelationDialog(const QString &title, DataSet *dataSet)
{
    Q_UNUSED(dataSet)
    TfrmRelation dialog(title);
    dialog.exec();
    return false;
}
