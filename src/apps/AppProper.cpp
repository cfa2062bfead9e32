/*
 * Shows and stores the settings of one application: its general facts, its properties and the
 * users' rights on it, with a panel laid over the tabs for one user's field rights. The
 * constructor fills the pages from the CurApp... globals, so these must be set before the dialog
 * is made. Confirming the dialog gathers the property page and the user rows and writes both in
 * one transaction. The field panel saves on its own, at once, through its own pair of buttons.
 * m_canSetRights decides at opening whether there is anything to save, and the later button
 * handlers rely on it.
 */
#include "apps/AppProper.h"

#include "apps/properset.h"
#include "apps/properset1.h"
#include "core/AppCatalog.h"
#include "core/CoreSql.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "core/UserAdmin.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlRecord>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Db::run;

namespace {

// Kept in one place because the title changes for a while: LoadFieldRights replaces it when the
// field panel opens, and btnCancelClick puts this text back.
const QString DialogCaption = QStringLiteral("应用窗体属性");

// The text is trimmed before it is shown. This matters for edtTitle, which properties() and
// LoadFieldRights read back as the key of their queries.
QLineEdit *readOnlyEdit(const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text.trimmed(), parent);
    e->setReadOnly(true);
    return e;
}

// A scroll box whose rows are inserted at the top.
QVBoxLayout *rowsBox(QScrollArea *area)
{
    // The host is made without a parent; setWidget below hands it to the scroll area, which then
    // owns it and the rows put into its layout.
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch is the last item and takes the spare height, so few rows stay packed at the top.
    // Callers insert at index 0 or at count() - 1: with three rows count() is 4, and a row put at
    // index 3 still lands above the stretch.
    layout->addStretch();
    area->setWidget(host);
    area->setWidgetResizable(true);
    return layout;
}

// Turns the level text and the owner flag into the short mark of a user row. An owner of level "0"
// gives S/O, one of level "2" gives G/O, and an owner of any other level gives Owner. Without
// ownership an unknown level, such as "3", gives an empty mark.
QString roleMark(const QString &level, bool owner)
{
    if (owner)
        return level == u"0" ? QStringLiteral("S/O")
               : level == u"2" ? QStringLiteral("G/O")
                               : QStringLiteral("Owner");
    if (level == u"0")
        return QStringLiteral("System");
    if (level == u"1")
        return QStringLiteral("User");
    if (level == u"2")
        return QStringLiteral("Guest");
    return QString();
}

} // namespace

// Rows are matched by title, not by ID, and a title that no row has changes nothing. The texts are
// bound as values, so a filter such as 类别='计算机' needs no quoting of its own. The three flags are
// bound as the numbers 1 and 0.
void SaveAppProperties(const AppProperties &p)
{
    run(Db::shared(), QStringLiteral("Update  usys_system  set GroupHints=:GroupHints,RecordHints=:RecordHints,"
                       "sFilter=:sFilter,ReportTitle=:ReportTitle,DDLSQL=:DDLSQL,"
                       "DDLHint=:DDLHint,DeptIDName=:DeptIDName,QueryMode=:QueryMode,"
                       "UpdateMode=:UpdateMode,ShareFlag=:ShareFlag  where AppTitle=:AppTitle"),
        {{QStringLiteral(":GroupHints"), p.groupHints},
         {QStringLiteral(":RecordHints"), p.recordHints},
         {QStringLiteral(":sFilter"), p.filter},
         {QStringLiteral(":ReportTitle"), p.reportTitle},
         {QStringLiteral(":DDLSQL"), p.ddlSql},
         {QStringLiteral(":DDLHint"), p.ddlHint},
         {QStringLiteral(":DeptIDName"), p.deptIdName},
         {QStringLiteral(":QueryMode"), p.queryMode ? 1 : 0},
         {QStringLiteral(":UpdateMode"), p.updateMode ? 1 : 0},
         {QStringLiteral(":ShareFlag"), p.shareFlag ? 1 : 0},
         {QStringLiteral(":AppTitle"), p.title}});
}

// Builds the pages first, then the buttons, then the hidden field panel, and decides last what the
// signed-in user may change. Every page is built even when it is taken out again, so the public
// control pointers hold real widgets in both cases.
TfrmAppProperty::TfrmAppProperty(const QString &title, int appId, bool rightsEditable,
                                 QWidget *parent)
    : QDialog(parent), m_title(title), m_appId(appId), m_rightsEditable(rightsEditable)
{
    setObjectName(QStringLiteral("frmAppProperty"));
    setWindowTitle(DialogCaption);
    auto *layout = new QVBoxLayout(this);
    // The tab widget has to exist before the three build calls, since each of them adds its page
    // to it. Their order is the order of the tabs.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    buildGeneralPage();
    buildPropertyPage();
    buildAccessPage();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnApp = new QPushButton(QStringLiteral("确定"), this);
    btnApp->setObjectName(QStringLiteral("btnApp"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnApp);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnApp, &QPushButton::clicked, this, [this] { btnAppClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The panel has to exist before the dialog gets its first resize event, because resizeEvent
    // uses it without a test.
    buildFieldPanel();

    // An entry without a table has no rights of its own to set: nothing is shown to save.
    m_canSetRights = !CurAppFirstTable.isEmpty() && (CurUserLevel == 0 || IsAppOwner());
    // Taking the tab out does not delete the page, so chkShare and the edits stay valid. The
    // access page stays as a tab but without rows, and with btnApp hidden the dialog can just be
    // cancelled.
    if (!m_canSetRights) {
        PageControl1->removeTab(PageControl1->indexOf(TabSheet2));
        btnApp->hide();
    } else {
        BuildUserRows();
    }
    PageControl1->setCurrentIndex(0);
    resize(620, 520);
}

// An entry without a table is described by its program file instead, so both the text and the
// caption of the second row depend on noTable.
void TfrmAppProperty::buildGeneralPage()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *form = new QFormLayout(TabSheet1);
    const bool noTable = CurAppFirstTable.isEmpty();
    // More than a display: the title is read back from this edit when the properties are saved and
    // when the field list is looked up.
    edtTitle = readOnlyEdit(m_title, TabSheet1);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    form->addRow(QStringLiteral("窗体名称:"), edtTitle);
    edtTable = readOnlyEdit(noTable ? CurAppExeFileName : CurAppFirstTable, TabSheet1);
    edtTable->setObjectName(QStringLiteral("edtTable"));
    lblTable = new QLabel(noTable ? QStringLiteral("文件名称:") : QStringLiteral("表名称:"),
                          TabSheet1);
    lblTable->setObjectName(QStringLiteral("lblTable"));
    form->addRow(lblTable, edtTable);
    edtCreateDate = readOnlyEdit(CurAppCreateDate, TabSheet1);
    form->addRow(QStringLiteral("创建时间:"), edtCreateDate);
    edtCreatePerson = readOnlyEdit(CurAppCreatePerson, TabSheet1);
    form->addRow(QStringLiteral("创建者:"), edtCreatePerson);
    edtDSN = readOnlyEdit(CurAppDatabaseAlias, TabSheet1);
    edtDSN->setToolTip(QStringLiteral("ODBC的DSN名称"));
    form->addRow(QStringLiteral("数据库DSN:"), edtDSN);
    edtOwner = readOnlyEdit(CurAppOwner, TabSheet1);
    edtOwner->setObjectName(QStringLiteral("edtOwner"));
    form->addRow(QStringLiteral("拥有者:"), edtOwner);
    memDescription = new PlainTextBox(CurAppDescription, TabSheet1);
    memDescription->setReadOnly(true);
    form->addRow(QStringLiteral("说明:"), memDescription);
    btnOwner = new QPushButton(QStringLiteral("变更拥有者(&O)"), TabSheet1);
    btnOwner->setObjectName(QStringLiteral("btnOwner"));
    btnOwner->hide();
    PageControl1->addTab(TabSheet1, QStringLiteral("常规"));
}

// Fills the editable controls from the current application's values. Nothing is written from here;
// properties() reads the same controls back when btnAppClick saves.
void TfrmAppProperty::buildPropertyPage()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *page = new QVBoxLayout(TabSheet2);
    auto *group = new QGroupBox(QStringLiteral("属性设置"), TabSheet2);
    page->addWidget(group);
    auto *form = new QFormLayout(group);
    // Makes one captioned row and returns its edit. The name becomes the object name by which the
    // edit can be found, and the hint becomes its tool tip.
    const auto edit = [group, form](const char *name, const QString &caption,
                                    const QString &text, const QString &hint) {
        auto *e = new QLineEdit(text.trimmed(), group);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(hint);
        form->addRow(caption, e);
        return e;
    };
    edtGroupHints = edit("edtGroupHints", QStringLiteral("分组总目录:"), CurAppGroupHints,
                         QStringLiteral("设置多个分组总目录标题。可以设置为如：全部人员。"
                                        "缺省统一为：全部。"));
    edtRecordHints = edit("edtRecordHints", QStringLiteral("表格记录数:"), CurAppRecordHints,
                          QStringLiteral("设置表格上方记录数内容。可以设置为如：人员数量。"
                                         "缺省统一为：记录数。"));
    edtFilter = edit("edtFilter", QStringLiteral("过滤条件:"), CurAppFilterText,
                     QStringLiteral("设置模块过滤条件。 如：类别='计算机'"));
    edtReportTitle = edit("edtReportTitle", QStringLiteral("表格标题:"), CurAppReportTitle,
                          QStringLiteral("设置打印表格的标题"));
    edtDeptField = edit("edtDeptField", QStringLiteral("部门管理:"), CurAppDeptFieldName,
                        QStringLiteral("设置部门字段名称，用户将按部门授权访问；"
                                       "该字段在数据字典中的缺省值应设为deptid"));
    edtDDLSQL = edit("edtDDLSQL", QStringLiteral("关联操作:"), CurAppDDLSQL,
                     QStringLiteral("数据库关联操作。实现记录的关联更新。\n"
                                    "如人员职务及部门调整：update 人员管理 set 部门=:新部门,"
                                    "职务=:新职务 where 人员编号=:人员编号\n"
                                    "人员调出:delete from 人员管理 where 人员编号=:人员编号"));
    edtDDLHint = edit("edtDDLHint", QStringLiteral("操作提醒:"), CurAppDDLHint,
                      QStringLiteral("关联操作完成后，提醒。如：更新成功！"));
    // The check box carries its own text, so its row is added without a separate caption.
    const auto box = [group, form](const char *name, const QString &caption, bool checked,
                                   const QString &hint) {
        auto *b = new QCheckBox(caption, group);
        b->setObjectName(QLatin1String(name));
        b->setChecked(checked);
        b->setToolTip(hint);
        form->addRow(b);
        return b;
    };
    chkQuery = box("chkQuery", QStringLiteral("查询模式"), CurAppQueryMode,
                   QStringLiteral("模块只能进行查询操作"));
    chkUpdate = box("chkUpdate", QStringLiteral("更新模式"), CurAppUpdateMode,
                    QStringLiteral("模块只能进行更新操作"));
    chkShare = box("chkShare", QStringLiteral("共享模式"), CurAppShareFlag,
                   QStringLiteral("无需授权，用户都可以访问。对指定的用户访问控制授权中取消了"
                                  "读写操作，该模块也将不能访问。"));
    // Only a tick by the user asks; the value set while opening does not.
    connect(chkShare, &QCheckBox::clicked, this, [this] { chkShareClick(); });
    page->addStretch();
    PageControl1->addTab(TabSheet2, QStringLiteral("窗体属性"));
}

// Builds the frame of the user list; BuildUserRows fills it later, and just for someone who may
// set rights.
void TfrmAppProperty::buildAccessPage()
{
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto *page = new QVBoxLayout(TabSheet3);
    auto *header = new QHBoxLayout;
    auto *name = new QLabel(QStringLiteral("用户名"), TabSheet3);
    name->setMinimumWidth(90);
    header->addWidget(name);
    header->addWidget(new QLabel(QStringLiteral("允许操作"), TabSheet3), 1);
    auto *fields = new QLabel(QStringLiteral("访问字段设置"), TabSheet3);
    fields->hide();
    header->addWidget(fields);
    page->addLayout(header);
    ScrollBox1 = new QScrollArea(TabSheet3);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The layout is kept, not the scroll area's widget, because BuildUserRows inserts its rows
    // through it.
    m_userLayout = rowsBox(ScrollBox1);
    page->addWidget(ScrollBox1, 1);
    PageControl1->addTab(TabSheet3, QStringLiteral("访问控制"));
}

// The panel is a direct child of the dialog and is in no layout, so that it can lie over the tabs
// and the buttons. It stays hidden until LoadFieldRights opens it.
void TfrmAppProperty::buildFieldPanel()
{
    FieldPanel = new QWidget(this);
    FieldPanel->setObjectName(QStringLiteral("FieldPanel"));
    // A plain child widget paints no background of its own, so without this the tabs below would
    // show through between the rows.
    FieldPanel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(FieldPanel);
    lblRightsUser = new QLabel(FieldPanel);
    lblRightsUser->setObjectName(QStringLiteral("lblRightsUser"));
    layout->addWidget(lblRightsUser);
    auto *header = new QHBoxLayout;
    auto *name = new QLabel(QStringLiteral("字段名称"), FieldPanel);
    name->setMinimumWidth(160);
    header->addWidget(name);
    auto *read = new QLabel(QStringLiteral("读权限"), FieldPanel);
    read->setToolTip(QStringLiteral("是否显示字段内容"));
    header->addWidget(read);
    auto *write = new QLabel(QStringLiteral("写权限"), FieldPanel);
    write->setToolTip(QStringLiteral("是否允许用户写字段"));
    header->addWidget(write);
    header->addStretch();
    layout->addLayout(header);
    ScrollBox2 = new QScrollArea(FieldPanel);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    m_fieldLayout = rowsBox(ScrollBox2);
    layout->addWidget(ScrollBox2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), FieldPanel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel1 = new QPushButton(QStringLiteral("取消"), FieldPanel);
    btnCancel1->setObjectName(QStringLiteral("btnCancel1"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel1);
    layout->addLayout(buttons);
    // These two act on the panel, not on the dialog: the first stores the field rights and closes
    // the panel, the second closes it without storing.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel1, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    FieldPanel->hide();
}

// No layout manages the panel, so its size has to follow the dialog here, also while it is hidden.
void TfrmAppProperty::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FieldPanel->setGeometry(rect());
}

// Asks the database for a row with this ID and the signed-in user as owner. The entry is found by
// its ID, so another entry with the same title does not make the user an owner here. A failed
// query raises DbError.
bool TfrmAppProperty::IsAppOwner() const
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("select count(*) FROM  usys_system where ID=:AppId and "
                                     "owner=:hostowner"),
                      {{QStringLiteral(":AppId"), m_appId},
                       {QStringLiteral(":hostowner"), CurUserName}});
    return q.next() && q.value(0).toLongLong() > 0;
}

// Makes one row per user in two steps: first it reads the whole user list, then it looks up each
// user's rights. Users come in rising level and each row is put on top, so a user of level 2
// stands above one of level 1.
void TfrmAppProperty::BuildUserRows()
{
    struct User {
        QString uid;
        QString level;
    };
    // The list is filled inside a block of its own, so the user query is finished and gone before
    // the loop below starts its look-ups for each user.
    QList<User> users;
    {
        QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT * FROM  usys_users order by Ulevel "));
        const QSqlRecord r = q.record();
        // The select names no columns, so their places are looked up by name once instead of being
        // counted.
        const int uid = r.indexOf(QStringLiteral("Uid"));
        const int level = r.indexOf(QStringLiteral("Ulevel"));
        while (q.next())
            users.append({q.value(uid).toString().trimmed(), q.value(level).toString().trimmed()});
    }
    for (const User &u : users) {
        const bool system = u.level == u"0";
        // Whether the row is marked as the owner's is what AppTitleExists answers for the user's
        // id.
        const bool owner = AppTitleExists(u.uid);
        auto *row = new TFrame1;
        // Numbered in the order the users were read, which is the reverse of the order on the
        // screen: FieldEdit0 ends up at the bottom.
        row->setObjectName(QStringLiteral("FieldEdit%1").arg(m_userRows.size()));
        row->lblUser->setText(u.uid);
        // System users and owners get no stored rights read, and btnAppClick leaves their rows out
        // when it saves. The share flag is passed on because it bears on the rights of a user.
        if (!system && !owner)
            row->setRights(ReadRightsRow(u.uid, m_appId, CurAppShareFlag));
        // The id in front of the colon is data, not just text: LoadFieldRights cuts it out again.
        // For the user amy the hint starts with "amy:", and the part before the first colon gives
        // amy.
        const QString hint = u.uid + QStringLiteral(":共享字段读写设置");
        row->btnField->setToolTip(hint);
        row->btnField->setVisible(m_rightsEditable);
        connect(row->btnField, &QToolButton::clicked, this, [this, hint] { LoadFieldRights(hint); });
        row->lblRole->setText(roleMark(u.level, owner));
        // This mark is what btnAppClick tests to skip the row.
        row->setPrivileged(system || owner);
        // Each row goes above the ones before it: the highest level number comes first.
        m_userLayout->insertWidget(0, row);
        m_userRows.append(row);
    }
}

// Asks whether sharing should also give everyone rights. Yes ticks all rights in all rows; they
// are stored later, with the dialog. No leaves the share box ticked and turns to the access page,
// where the rights can be set by hand. Taking the tick away asks nothing.
void TfrmAppProperty::chkShareClick()
{
    if (!chkShare->isChecked() || PageControl1->currentWidget() != TabSheet2)
        return;
    if (Msg::confirm(QStringLiteral("将所有用户都设置为可以访问吗?"), QStringLiteral("确认信息"))) {
        for (TFrame1 *row : m_userRows)
            row->setRights(TAppRights::all(true));
    } else {
        PageControl1->setCurrentWidget(TabSheet3);
    }
}

// Collects the values as they stand in the controls, trimmed. The title comes along because
// SaveAppProperties finds its rows by it.
AppProperties TfrmAppProperty::properties() const
{
    AppProperties p;
    p.title = edtTitle->text().trimmed();
    p.groupHints = edtGroupHints->text().trimmed();
    p.recordHints = edtRecordHints->text().trimmed();
    p.filter = edtFilter->text().trimmed();
    p.reportTitle = edtReportTitle->text().trimmed();
    p.ddlSql = edtDDLSQL->text().trimmed();
    p.ddlHint = edtDDLHint->text().trimmed();
    p.deptIdName = edtDeptField->text().trimmed();
    p.queryMode = chkQuery->isChecked();
    p.updateMode = chkUpdate->isChecked();
    p.shareFlag = chkShare->isChecked();
    return p;
}

// Returns true when everything was stored and the dialog was accepted. On false the dialog stays
// open with its input, so the user can try again.
bool TfrmAppProperty::btnAppClick()
{
    if (!m_canSetRights)
        return false;
    // The rows are read before the transaction starts, so the transaction itself does nothing but
    // write.
    QList<UserAppRights> rights;
    for (const TFrame1 *row : m_userRows) {
        if (!row->privileged())
            rights.append({row->user(), row->rights()});
    }
    const AppProperties props = properties();
    // The rights and the properties succeed or fail together. The function inside returns an empty
    // text to say that it has no objection; any text that comes back is shown as the error.
    const QString error = RunInTransaction(Db::shared(), [&] {
        SaveUserRights(m_appId, rights);
        SaveAppProperties(props);
        return QString();
    });
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    accept();
    return true;
}

// Opens the panel for the user named in the hint. The fields come from the first source that has
// them: the user's stored field rights, else the application's field list, else the columns of its
// table.
void TfrmAppProperty::LoadFieldRights(const QString &hint)
{
    // Read before anything changes: a failed read leaves the pages as they were.
    const QString user = hint.section(u':', 0, 0);
    QList<FieldRight> fields = ReadFieldRights(user, m_appId);
    // Without stored rights the user starts with read and write ticked for each field. This is
    // just a proposal on the screen until btnOkClick stores it.
    if (fields.isEmpty()) {
        QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT * FROM usys_system where Apptitle=:HostTitle "),
                          {{QStringLiteral(":HostTitle"), edtTitle->text().trimmed()}});
        QString list;
        QString table;
        if (q.next()) {
            const QSqlRecord r = q.record();
            list = q.value(r.indexOf(QStringLiteral("FirstFieldList"))).toString();
            table = q.value(r.indexOf(QStringLiteral("FirstTable"))).toString().trimmed();
        }
        QStringList names;
        if (!list.trimmed().isEmpty()) {
            SplitString(list, u',', names);
        } else if (!table.isEmpty()) {
            // The two columns left out are compared in upper case, so their spelling in the table
            // does not matter: Name, UserID and ShareMemo leave just Name.
            for (const QString &c : SystemTablesSql::columnsOf(Db::shared(), table)) {
                const QString upper = c.toUpper();
                if (upper != u"USERID" && upper != u"SHAREMEMO")
                    names << c;
            }
        }
        for (const QString &n : names)
            fields.append({n, true, true});
    }
    // The dialog's own buttons give way while the panel is open, so the rights cannot be saved or
    // the dialog cancelled with them halfway through. btnCancelClick brings them back.
    btnApp->hide();
    btnCancel->hide();
    btnOk->show();
    btnCancel1->show();
    // Remembered because btnOkClick stores the rights under this name.
    m_rightsUser = user;
    lblRightsUser->setText(m_rightsUser);
    setWindowTitle(QStringLiteral("字段授权:") + hint);
    // The rows are added to m_fieldRows, so that list has to be empty on entry; btnCancelClick
    // empties it whenever the panel closes.
    for (const FieldRight &f : fields) {
        auto *row = new TFrame2(f.field);
        row->setObjectName(QStringLiteral("fldEdit%1").arg(m_fieldRows.size()));
        row->chkRead->setChecked(f.read);
        row->chkWrite->setChecked(f.write);
        // In the table's order, below the rows before it (the stretch stays last).
        m_fieldLayout->insertWidget(m_fieldLayout->count() - 1, row);
        m_fieldRows.append(row);
    }
    // The panel takes the dialog's present size and is raised, since the tabs are its siblings and
    // could otherwise lie above it.
    FieldPanel->setGeometry(rect());
    FieldPanel->raise();
    FieldPanel->show();
}

// Stores the ticks of all field rows for m_rightsUser at once, without waiting for the dialog to
// be confirmed. Cancelling the dialog afterwards does not take them back.
bool TfrmAppProperty::btnOkClick()
{
    QList<FieldRight> fields;
    for (const TFrame2 *row : m_fieldRows)
        fields.append({row->field(), row->chkRead->isChecked(), row->chkWrite->isChecked()});
    try {
        SaveFieldRights(m_rightsUser, m_appId, fields);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
    // After a successful save this does just the tidying up that both ways of closing share.
    btnCancelClick();
    return true;
}

// Closes the panel without storing, and serves btnOkClick as its last step. It restores the title
// and the buttons that LoadFieldRights changed.
void TfrmAppProperty::btnCancelClick()
{
    FieldPanel->hide();
    // Deleting a row also takes it out of its layout. The list has to be cleared with it, or the
    // next opening would add to pointers of rows that are gone.
    qDeleteAll(m_fieldRows);
    m_fieldRows.clear();
    // The button comes back just for a user who may set rights; for others the constructor had
    // hidden it for good.
    btnApp->setVisible(m_canSetRights);
    btnCancel->show();
    btnOk->hide();
    btnCancel1->hide();
    setWindowTitle(DialogCaption);
}

// Runs the dialog modally on the stack and returns when it is closed. InstallApps registers this
// as the entry through which the core opens the dialog.
void TfrmAppProperty::Execute(const QString &title, int appId, bool rightsEditable)
{
    TfrmAppProperty dialog(title, appId, rightsEditable);
    dialog.exec();
}
