/*
 * Runs the modal window that defines templates: a list of template records per application and,
 * for each template, the rules that pair a field with a Word bookmark or an Excel column. Two data
 * sets carry the work, m_list for the templates and m_fields for the rules of one of them, and
 * m_kind decides which tables they read. A tree click sets the list's row filter, the tab bar
 * switches m_kind and reopens both sets, and btnProperClick creates missing rules before it shows
 * them. Each of these three steps calls postPending first, so a typed edit is stored or the step
 * is refused.
 */
#include "apps/Template.h"

#include "core/AppCatalog.h"
#include "core/CoreSql.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/FileChoice.h"
#include "grid/TemplateOutput.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/office/OfficeFiles.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The text is also a marker: it labels the tree's root, the header takes it from there, and
// btnAddClick compares the header with it to see that no application is chosen.
const QString AllTemplates = QStringLiteral("全部模板");

QString listTable(TfrmTemplate::Kind k)
{
    return k == TfrmTemplate::Word ? QStringLiteral("usys_dotab") : QStringLiteral("usys_xlstab");
}

// Rule rows point to their template through Tableid, which currentTemplateId reads from the list
// table.
QString ruleTable(TfrmTemplate::Kind k)
{
    return k == TfrmTemplate::Word ? QStringLiteral("usys_dotab1")
                                   : QStringLiteral("usys_xlstab1");
}

// The button is made without a parent; the layout it is added to gives it one, and with it an
// owner.
QPushButton *button(const QString &name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

} // namespace

// Shortens a path inside the program folder to a relative one, so the record still fits when the
// program folder is moved. With the program in C:/App, C:/App/doc/a.docx becomes doc\a.docx, while
// D:/x/a.docx stays absolute. The comparison is case-sensitive.
QString StoredTemplateName(const QString &path)
{
    // The closing slash makes the prefix end at a folder boundary; without it C:/App2/a.docx would
    // count as lying inside C:/App.
    const QString folder = QDir::cleanPath(AppPaths::programFolder()) + u'/';
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // toNativeSeparators gives backslashes only on Windows; the replacement after it makes the
    // stored relative name the same on every platform.
    if (full.startsWith(folder))
        return QDir::toNativeSeparators(full.mid(folder.size())).replace(u'/', u'\\');
    return full;
}

TfrmTemplate::TfrmTemplate(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(QStringLiteral("模板定义--WORD模板"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);

    m_list = new DataSet(Db::shared(), this);
    m_fields = new DataSet(Db::shared(), this);
    m_listSource = new DataSource(m_list, this);
    m_fieldSource = new DataSource(m_fields, this);
    m_binder = new DataBinder(this);

    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(QStringLiteral("双击显示窗体对应的模板记录"));
    TreeView1->setMaximumWidth(220);
    PageControl2 = new QTabBar;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setShape(QTabBar::RoundedSouth);
    PageControl2->setToolTip(QStringLiteral("选择WORD模板或EXCEL模板"));
    PageControl2->addTab(QStringLiteral("Word模板"));
    PageControl2->addTab(QStringLiteral("Excel模板"));
    left->addWidget(TreeView1, 1);
    left->addWidget(PageControl2);
    root->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *header = new QHBoxLayout;
    lblHeader = new QLabel(AllTemplates);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setToolTip(QStringLiteral("窗体名称"));
    QFont bold = lblHeader->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lblHeader->setFont(bold);
    btnClose = button(QStringLiteral("btnClose"), QStringLiteral("关闭"),
                      QStringLiteral("关闭模板定义窗口"));
    header->addWidget(lblHeader, 1);
    header->addWidget(btnClose);
    right->addLayout(header);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(listPage);
    DBGrid1 = new DataGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("双击打开模板文件"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(m_listSource);
    listLayout->addWidget(DBGrid1, 1);
    grpExcel = new QGroupBox;
    grpExcel->setObjectName(QStringLiteral("grpExcel"));
    auto *excel = new QHBoxLayout(grpExcel);
    const auto edit = [&](const QString &name, const QString &label, const QString &hint) {
        auto *e = new QLineEdit;
        e->setObjectName(name);
        e->setToolTip(hint);
        excel->addWidget(new QLabel(label));
        excel->addWidget(e);
        return e;
    };
    edtFirstRow = edit(QStringLiteral("edtFirstRow"), QStringLiteral("起始行"),
                       QStringLiteral("到Excel中的起始行号"));
    edtSheet = edit(QStringLiteral("edtSheet"), QStringLiteral("Sheet名称"),
                    QStringLiteral("到Excel指定的Sheet中"));
    edtReport = edit(QStringLiteral("edtReport"), QStringLiteral("报表名称"),
                     QStringLiteral("报表名称"));
    // A hint, not a value: a new template's name stays empty until the user types one.
    edtReport->setPlaceholderText(QStringLiteral("[输入报表名称]"));
    grpExcel->hide();
    listLayout->addWidget(grpExcel);
    auto *buttons = new QHBoxLayout;
    btnAdd = button(QStringLiteral("btnAdd"), QStringLiteral("添加记录"),
                    QStringLiteral("插入一条新的模板记录"));
    btnDelete = button(QStringLiteral("btnDelete"), QStringLiteral("删除记录"),
                       QStringLiteral("删除当前记录"));
    btnChoose = button(QStringLiteral("btnChoose"), QStringLiteral("选择模板"),
                       QStringLiteral("选择模板文件"));
    btnProper = button(QStringLiteral("btnProper"), QStringLiteral("属性定义"),
                       QStringLiteral("定义模板属性"));
    // The buttons wait for the first application chosen in the tree. They are not disabled again
    // when the root is chosen later, so btnAddClick makes its own test.
    for (QPushButton *b : {btnAdd, btnDelete, btnChoose, btnProper}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    listLayout->addLayout(buttons);
    PageControl1->addTab(listPage, QStringLiteral("模板列表"));

    auto *fieldPage = new QWidget;
    auto *fieldLayout = new QVBoxLayout(fieldPage);
    auto *bar = new QHBoxLayout;
    DBNavigator1 = new DataNavigator;
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(m_fieldSource);
    DBNavigator1->useEditingButtons();
    btnReturn = button(QStringLiteral("btnReturn"), QStringLiteral("返回模板列表"),
                       QStringLiteral("返回模板列表"));
    bar->addWidget(DBNavigator1);
    bar->addStretch();
    bar->addWidget(btnReturn);
    fieldLayout->addLayout(bar);
    DBGrid2 = new DataGrid;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setDataSource(m_fieldSource);
    fieldLayout->addWidget(DBGrid2, 1);
    fieldLayout->addWidget(new QLabel(QStringLiteral(
        "输出字段的指定位数定义：书签,起始位,长度，如输出日期中年，\"日期,1,4\"")));
    fieldLayout->addWidget(
        new QLabel(QStringLiteral("日期字段大写输出格式：书签后加入\",日期大写\"")));
    PageControl1->addTab(fieldPage, QStringLiteral("模板属性"));
    // One page is offered at a time: btnProperClick swaps to the rules and showListPage swaps
    // back.
    PageControl1->setTabVisible(1, false);
    right->addWidget(PageControl1, 1);
    root->addLayout(right, 1);

    // One click chooses an application, as in any tree; a double click does the same.
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1DblClick(item); });
    // A double click can therefore run the handler more than once, so the handler must stay
    // repeatable: a second run sets the same header and filter again.
    connect(TreeView1, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { TreeView1DblClick(item); });
    connect(PageControl2, &QTabBar::currentChanged, this,
            [this](int index) { PageControl2Change(index); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmTemplate::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmTemplate::btnDeleteClick);
    connect(btnChoose, &QPushButton::clicked, this, &TfrmTemplate::btnChooseClick);
    connect(btnProper, &QPushButton::clicked, this, &TfrmTemplate::btnProperClick);
    connect(btnReturn, &QPushButton::clicked, this, &TfrmTemplate::btnReturnClick);
    connect(DBGrid1->view(), &QAbstractItemView::doubleClicked, this,
            [this] { DBGrid1DblClick(); });
    // showListPage selects page 0 itself, but selecting the page already shown sends no signal, so
    // this does not loop.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            showListPage();
    });

    // The report name is what the grid window's Excel menu shows: emptied by the user, it is
    // refused with a word (a new template starts empty, its box showing the hint).
    m_list->BeforePost = [this](DataSet &ds) {
        const Field *name = ds.findField(QStringLiteral("reportname"));
        if (m_kind != Excel || !name || ds.state() != DataSetState::Edit
            || !edtReport->isModified() || !name->asString().trimmed().isEmpty())
            return;
        Msg::warning(QStringLiteral("报表名称不能为空，请输入报表名称！"));
        edtReport->setFocus();
        DataSet::abort();
    };
    // Field rows belong to the template shown; deleting one is asked.
    m_fields->BeforePost = [this](DataSet &ds) {
        if (Field *f = ds.findField(QStringLiteral("Tableid")))
            f->setValue(currentTemplateId());
    };
    m_fields->BeforeDelete = [](DataSet &) {
        if (Msg::ask(QStringLiteral("确定要删除这条模板属性吗?"), Msg::Yes | Msg::No)
            != Msg::Yes)
            DataSet::abort();
    };

    // Level 0 works without an owner filter. For other users an empty filter means that they own
    // no application, and since an empty filter would otherwise show every row, m_ownsNothing
    // records the case for openTables. Both must be set before the first openTables call.
    if (CurUserLevel != 0) {
        m_ownerFilter = OwnerAppFilter(CurUserName);
        m_ownsNothing = m_ownerFilter.isEmpty();
    }
    // If the tables cannot be opened, the user may have them created, and opening is tried once
    // more. A refusal, a failed creation or a second failure leaves m_usable false and the tree
    // unfilled.
    if (!openTables()) {
        if (Msg::show(QStringLiteral("你使用的可能是升级版，确定要使用模板定义功能吗"),
                      QStringLiteral("系统信息"), Msg::Icon::Error, Msg::Yes | Msg::No)
            != Msg::Yes) {
            m_usable = false;
            return;
        }
        try {
            CreateDoTabTable();
            CreateDoTab1Table();
        } catch (const DbError &e) {
            Msg::error(e.message());
            m_usable = false;
            return;
        }
        if (!openTables()) {
            m_usable = false;
            return;
        }
    }
    // The order matters: the tree is built from the titles that LoadAppList reads.
    LoadAppList();
    BuildAppTree();
}

TfrmTemplate::~TfrmTemplate() = default;

// The two list tables name their file column differently, so grid, file chooser and double click
// all ask here.
QString TfrmTemplate::fileColumn() const
{
    return m_kind == Word ? QStringLiteral("DotName") : QStringLiteral("xlsFileName");
}

// Points both sets at the tables of the present m_kind and rebuilds the grid columns to match.
// False means that one of the sets did not open; the columns are then left as they were, and
// telling the user is up to the caller.
bool TfrmTemplate::openTables()
{
    try {
        m_list->close();
        m_fields->close();
        // The condition 1=0 returns no rows but still the columns, so the grid can be set up for a
        // user who owns nothing.
        m_list->setSql(QStringLiteral("select * from ") + listTable(m_kind)
                       + (m_ownsNothing ? QStringLiteral(" where 1=0") : QString()));
        m_fields->setSql(QStringLiteral("select * from ") + ruleTable(m_kind)
                         + QStringLiteral(" where Tableid=:Tableid"));
        // The value -1 stands for no template until btnProperClick sets a real id and reopens the
        // set.
        m_fields->setParam(QStringLiteral("Tableid"), -1);
        // Set before open(), so the list starts out narrowed.
        applyListFilter();
        m_list->open();
        m_fields->open();
    } catch (const DataSetError &) {
        return false;
    }
    DBGrid1->beginColumnChanges();
    DBGrid1->clearColumns();
    DBGrid1->addColumn(QStringLiteral("AppName"), QStringLiteral("窗体名称"));
    DBGrid1->addColumn(fileColumn(), QStringLiteral("模板名称"));
    DBGrid1->endColumnChanges();
    DBGrid2->beginColumnChanges();
    DBGrid2->clearColumns();
    DBGrid2->addColumn(QStringLiteral("Field"), QStringLiteral("字段"));
    if (m_kind == Word)
        DBGrid2->addColumn(QStringLiteral("BookMark"), QStringLiteral("书签(文字型窗体域)"));
    else
        DBGrid2->addColumn(QStringLiteral("col"), QStringLiteral("列"));
    DBGrid2->endColumnChanges();
    // The new columns need their widths although the window has not changed size; the null event
    // asks for just that part.
    resizeEvent(nullptr);
    return true;
}

// The chosen application replaces the owner filter rather than adding to it. That keeps the
// restriction because the tree offers a user only titles loaded with the Owner condition. With 订单
// chosen the filter reads AppName='订单'; with the root chosen the owner filter is back, and if that
// is empty too, filtering is switched off.
void TfrmTemplate::applyListFilter()
{
    QString filter = m_ownerFilter;
    if (!m_appFilter.isEmpty())
        filter = QStringLiteral("AppName='") + QuoteSqlText(m_appFilter) + u'\'';
    m_list->setFilter(filter);
    m_list->setFiltered(!filter.isEmpty());
}

// m_tables and m_apps run in parallel: entry i of both comes from the same row, and btnAddClick
// finds a title's table by that position. Anything that sorts or removes entries must treat both
// lists alike.
void TfrmTemplate::LoadAppList()
{
    m_apps.clear();
    m_tables.clear();
    // The brackets around the two flag tests are needed once the Owner test is added: "and" binds
    // tighter than "or", so without them rows with the first flag would come back for every owner.
    QString sql = QStringLiteral("Select DISTINCT firsttable,DatabasAlias,Apptitle from "
                                 "usys_system where (flag=:HostFlag or flag=:HostFlag1)");
    CoreSql::Binds binds = {{QStringLiteral(":HostFlag"), QStringLiteral("0")},
                            {QStringLiteral(":HostFlag1"), QStringLiteral("1")}};
    if (CurUserLevel != 0) {
        sql += QStringLiteral(" and Owner=:Owner");
        binds.append({QStringLiteral(":Owner"), CurUserName});
    }
    try {
        QSqlQuery q = Db::run(Db::shared(), sql, binds);
        while (q.next()) {
            m_tables << q.value(0).toString();
            m_apps << q.value(2).toString();
        }
    } catch (const DbError &e) {
        // Titles read before the failure stay in the lists, and the tree is built from them.
        Msg::error(e.message());
    }
}

void TfrmTemplate::BuildAppTree()
{
    TreeView1->clear();
    auto *root = new QTreeWidgetItem(TreeView1, {AllTemplates});
    if (CurUserLevel != 0 && m_ownsNothing)
        return;
    for (const QString &title : std::as_const(m_apps)) {
        auto *item = new QTreeWidgetItem(root, {title});
        // The mark tells an application from the root, so TreeView1DblClick does not depend on the
        // text of the item.
        item->setData(0, Qt::UserRole, true);
    }
    TreeView1->expandAll();
}

void TfrmTemplate::TreeView1DblClick(QTreeWidgetItem *item)
{
    // Pending edits are posted before the filter changes, while both sets still stand on the rows
    // being edited. If that fails, header, filter and page all stay as they are.
    if (!item || !m_usable || !postPending())
        return;
    lblHeader->setText(item->text(0));
    if (item->data(0, Qt::UserRole).toBool()) {
        m_appFilter = item->text(0);
        PageControl1->setTabIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        for (QPushButton *b : {btnAdd, btnDelete, btnChoose, btnProper})
            b->setEnabled(true);
    } else {
        m_appFilter.clear();
        PageControl1->setTabIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    }
    applyListFilter();
    showListPage();
}

// Page 0 is made visible before it is selected, and page 1 is hidden last, so the page being
// hidden is never the current one.
void TfrmTemplate::showListPage()
{
    PageControl1->setTabVisible(0, true);
    PageControl1->setCurrentIndex(0);
    PageControl1->setTabVisible(1, false);
}

// Posts the list first, then the rules, and stops at the first set that cannot be posted. Closed
// sets and sets not being edited are passed over. A thrown error is shown here; a plain false from
// post() gets no message from this method.
bool TfrmTemplate::postPending()
{
    for (DataSet *ds : {m_list, m_fields}) {
        try {
            if (ds->active() && ds->isEditing() && !ds->post())
                return false;
        } catch (const DataSetError &e) {
            Msg::error(e.message());
            return false;
        }
    }
    return true;
}

// QDialog brings accept() and reject() through here, so the close button and the Escape key are
// both covered.
void TfrmTemplate::done(int result)
{
    // What was typed last is kept; an edit that cannot be kept (its message shown) is dropped.
    if (!postPending()) {
        for (DataSet *ds : {m_list, m_fields}) {
            if (ds->active() && ds->isEditing())
                ds->cancel();
        }
    }
    QDialog::done(result);
}

void TfrmTemplate::PageControl2Change(int kind)
{
    if (!postPending()) {
        // The kind shown stays until its pending edit is settled.
        const QSignalBlocker block(PageControl2);
        // With signals blocked, going back to the old tab does not call this method again, which
        // would try the same post a second time. Using m_kind as tab index also means that the
        // order of the tabs must match the values of Kind.
        PageControl2->setCurrentIndex(m_kind);
        return;
    }
    // m_kind must change before openTables, which takes the table and column names from it. The
    // edits are released before the list is reopened on another table and are bound again only for
    // Excel.
    m_kind = kind == Excel ? Excel : Word;
    m_binder->unbindAll();
    if (!openTables()) {
        Msg::error(QStringLiteral("数据表%1不存在，无法定义%2模板。")
                       .arg(listTable(m_kind), m_kind == Excel ? QStringLiteral("Excel")
                                                               : QStringLiteral("Word")));
        return;
    }
    if (m_kind == Excel) {
        m_binder->setDataSource(m_listSource);
        m_binder->bind(edtFirstRow, QStringLiteral("Firstrow"));
        m_binder->bind(edtSheet, QStringLiteral("sheetname"));
        m_binder->bind(edtReport, QStringLiteral("reportname"));
        grpExcel->show();
        setWindowTitle(QStringLiteral("模板定义--EXCEL模板"));
    } else {
        grpExcel->hide();
        setWindowTitle(QStringLiteral("模板定义--WORD模板"));
    }
    showListPage();
}

// Gives 0 when the list is closed, empty or without a Tableid column.
int TfrmTemplate::currentTemplateId() const
{
    const Field *f = m_list->active() ? m_list->findField(QStringLiteral("Tableid")) : nullptr;
    return f && !m_list->isEmpty() ? int(f->asInteger()) : 0;
}

void TfrmTemplate::btnAddClick()
{
    if (lblHeader->text() == AllTemplates) {
        Msg::warning(QStringLiteral("请选择窗体名称！"));
        return;
    }
    const QString title = lblHeader->text();
    try {
        m_list->append();
        // The record takes the title from the header and the table from the same position in
        // m_tables. A title that is not in m_apps gives index -1, for which value() returns an
        // empty text instead of failing; btnProperClick later stops at an empty table name.
        m_list->fieldByName(QStringLiteral("AppName"))->setValue(title);
        m_list->fieldByName(QStringLiteral("TableName"))
            ->setValue(m_tables.value(int(m_apps.indexOf(title))));
        // Excel records start with row 2 and sheet1. The report name is left empty, and the focus
        // goes to its box after the post so the user can type it.
        if (m_kind == Excel) {
            m_list->fieldByName(QStringLiteral("Firstrow"))->setValue(2);
            m_list->fieldByName(QStringLiteral("sheetname"))->setValue(QStringLiteral("sheet1"));
        }
        m_list->post();
        if (m_kind == Excel)
            edtReport->setFocus();
    } catch (const DataSetError &e) {
        // The unfinished record is dropped before the message appears, so it does not stay pending
        // and block the next tree click or tab change.
        if (m_list->isEditing())
            m_list->cancel();
        Msg::error(e.message());
    }
}

void TfrmTemplate::btnChooseClick()
{
    if (m_list->isEmpty())
        return;
    const QString path = ChooseOpenFile(
        this, QStringLiteral("选择模板文件"),
        m_kind == Word ? QStringLiteral("Word文档(*.docx)|*.docx")
                       : QStringLiteral("Excel文档(*.xlsx)|*.xlsx"));
    // An empty path means that no file was chosen; the record is not touched.
    if (path.isEmpty())
        return;
    try {
        // The choice is stored at once, without waiting for a later move to post it.
        m_list->edit();
        m_list->fieldByName(fileColumn())->setValue(StoredTemplateName(path));
        m_list->post();
    } catch (const DataSetError &e) {
        if (m_list->isEditing())
            m_list->cancel();
        Msg::error(e.message());
    }
}

void TfrmTemplate::btnDeleteClick()
{
    if (m_list->isEmpty())
        return;
    if (Msg::ask(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes | Msg::No,
                 QStringLiteral("系统信息"))
        != Msg::Yes)
        return;
    try {
        m_list->deleteRecord();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// Looks in the rule table of the present kind, so one id used in both list tables does not mix
// Word rules with Excel rules.
bool TfrmTemplate::HasFieldRows(int templateId) const
{
    return Db::exists(Db::shared(), ruleTable(m_kind), QStringLiteral("TableId = :ID"),
                      {{QStringLiteral(":ID"), templateId}});
}

// Each bookmark starts out equal to its field name, so a document whose bookmarks are named after
// the fields needs no further editing here.
void TfrmTemplate::CreateBookmarkRows(int templateId, const QStringList &columns)
{
    for (const QString &c : columns)
        Db::run(Db::shared(), QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) "
                                    "values (:id, :field, :mark)"),
                     {{QStringLiteral(":id"), templateId},
                      {QStringLiteral(":field"), c.trimmed()},
                      {QStringLiteral(":mark"), c.trimmed()}});
}

// Columns are numbered from 1 in list order: three fields get 1, 2 and 3. Fields left out by the
// caller leave no gap, since they are not in the list.
void TfrmTemplate::CreateColumnRows(int templateId, const QStringList &columns)
{
    int col = 0;
    for (const QString &c : columns)
        Db::run(Db::shared(), QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) "
                                    "values (:id, :field, :col)"),
                     {{QStringLiteral(":id"), templateId},
                      {QStringLiteral(":field"), c},
                      {QStringLiteral(":col"), ++col}});
}

// Shows the rules of the current template and creates them the first time, one for each field on
// offer. Existing rules are never added to or replaced here, so the user's changes survive
// reopening the page. Pending edits are posted first, because the table name and the id are taken
// from the list's record.
void TfrmTemplate::btnProperClick()
{
    if (!m_list->active() || m_list->isEmpty())
        return;
    if (!postPending())
        return;
    TemplateTable = m_list->fieldByName(QStringLiteral("TableName"))->asString().trimmed();
    if (TemplateTable.isEmpty())
        return;
    const int id = currentTemplateId();
    try {
        if (!HasFieldRows(id)) {
            QStringList wanted;
            const QVariant list = Db::scalar(
                Db::shared(),
                QStringLiteral("select FirstFieldlist from usys_system where AppTitle=:HostTitle"),
                {{QStringLiteral(":HostTitle"), TemplateTable}});
            // An empty field list leaves wanted empty, which later lets every offered field
            // through.
            if (!list.toString().trimmed().isEmpty())
                SplitString(list.toString(), u',', wanted);
            // The query fetches no rows; only the table's column definitions are needed.
            DataSet table(Db::shared());
            table.setSql(QStringLiteral("select * from ") + CoreSql::quotedName(TemplateTable)
                         + QStringLiteral(" where 1=0"));
            table.open();
            QStringList columns;
            for (int i = 0; i < table.fieldCount(); ++i) {
                const QString name = table.field(i)->fieldName();
                // Only what the output can fill: an attachment's extension, a key or a
                // picture in a workbook cell would be a rule that writes nonsense or nothing.
                if (!TemplateOutput::offersField(table, name, m_kind == Excel))
                    continue;
                // Names are compared trimmed and without regard to case, and the result keeps the
                // table's order, not the list's. With the list "Qty, name" and the table columns
                // name, qty and memo, the rules are made for name and then qty.
                bool listed = wanted.isEmpty();
                for (const QString &w : std::as_const(wanted))
                    listed = listed || w.trimmed().compare(name, Qt::CaseInsensitive) == 0;
                if (listed)
                    columns << name;
            }
            if (m_kind == Word)
                CreateBookmarkRows(id, columns);
            else
                CreateColumnRows(id, columns);
        }
    } catch (const DbError &) {
        // The method goes on after this message, so the page still opens with whatever rules the
        // template has.
        Msg::show(QStringLiteral("数据表不存在..."), Msg::DefaultCaption, Msg::Icon::Error,
                  Msg::Ok);
    }
    try {
        // The set is closed and reopened so that the query runs again with the new id in place of
        // the one it was opened with.
        m_fields->close();
        m_fields->setParam(QStringLiteral("Tableid"), id);
        m_fields->open();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    // The reverse of showListPage: the rules page is visible and current before the list page is
    // hidden. Selecting page 1 leaves the page-change handler idle, since it acts on index 0
    // alone.
    PageControl1->setTabVisible(1, true);
    PageControl1->setCurrentIndex(1);
    PageControl1->setTabVisible(0, false);
}

// Nothing is posted by this click itself; a rule still being edited is settled by the next step
// that calls postPending, at the latest when the window closes.
void TfrmTemplate::btnReturnClick()
{
    showListPage();
}

void TfrmTemplate::DBGrid1DblClick()
{
    if (!m_list->active() || m_list->isEmpty())
        return;
    const QString name = m_list->fieldByName(fileColumn())->asString().trimmed();
    if (name.isEmpty())
        return;
    if (Msg::ask(QStringLiteral("确认打开当前选择的模板文件吗？"), Msg::Yes | Msg::No,
                 QStringLiteral("系统信息"))
        != Msg::Yes)
        return;
    // The stored name may be relative, so it goes through the same lookup that the form's Word
    // output uses.
    const QString path = TemplateOutput::locateTemplate(name);
    if (!OfficeFiles::openDocument(path))
        Msg::warning(QStringLiteral("无法打开模板文件：") + QDir::toNativeSeparators(path));
}

// Shares the list grid's width between its two columns and keeps 30 pixels spare: a viewport of
// 630 gives 630 / 2 - 15 = 300 for each. At 70 the result is 20, which fails the test, and the
// columns keep their widths. A null event, as openTables passes, skips the base class and only
// sets the widths.
void TfrmTemplate::resizeEvent(QResizeEvent *event)
{
    if (event)
        QDialog::resizeEvent(event);
    const int half = DBGrid1->view()->viewport()->width() / 2 - 15;
    if (half > 20) {
        DBGrid1->view()->setColumnWidth(0, half);
        DBGrid1->view()->setColumnWidth(1, half);
    }
}

// The window lives on the stack and exec() returns only once it is closed, so its data sets and
// widgets are gone when this method ends.
void TfrmTemplate::Execute()
{
    TfrmTemplate form(QApplication::activeWindow());
    // Maximised by its state, not by showing it: a window already shown would not become
    // modal in exec() and the main window would take clicks meanwhile.
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
}
