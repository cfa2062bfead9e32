/*
 * Edits the data dictionary kept in the table usys_dict, whose rows describe the fields of
 * application tables. The free functions read a table's columns and write, refresh or delete whole
 * sets of rows, each inside a transaction; TfrmDict browses and edits single rows through Query1,
 * DataSource1 and Binder. A click in the tree sets SelectedTitle, CombTableChange turns it into
 * the filter of Query1, and the buttons call the free functions and then reload the query.
 * FormCreate must open the query before the controls are bound; the tree is filled at the first
 * show.
 */
#include "apps/dict.h"

#include "core/AppCatalog.h"
#include "core/AppRecord.h"
#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/OutputGate.h"
#include "core/RecordRoutines.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataBinder.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/WorkProgress.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QSqlQuery>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The titles of the two general tree entries also serve as set names: SelectedTitle and the header
// tooltip are compared with them by text.
const QString AllText = QString::fromUtf8(TfrmDict::AllTitle);
const QString CommonText = QString::fromUtf8(TfrmDict::CommonTitle);
const QString RootText = QStringLiteral("数据字典");
const QString DictLog = QStringLiteral("[数据字典]");

// Data roles of a tree node: its kind as DictNodeKind gives it, and the id of its catalog row.
constexpr int KindRole = Qt::UserRole;
constexpr int IdRole = Qt::UserRole + 1;

QString col(const char *name)
{
    // Some of the flags are key words (IsNull, Event, Range, readonly): the dialect quotes.
    return Db::dialect().quoteName(QString::fromLatin1(name));
}

struct TableColumn {
    QString name;
    FieldKind kind;
    int size;
};

struct DictApp {
    QString table;
    QString fieldList;
};

// The application's table and window field list (the row that names a table).
DictApp readDictApp(const QString &title)
{
    QString sql = QStringLiteral("Select DatabasAlias,Username,passwd,FirstFieldList,firsttable"
                                 " from usys_system ");
    Db::Binds binds{{QStringLiteral(":TableName"), title}};
    // Oracle keeps empty text as null, so there the null test alone leaves out the rows that name
    // no table.
    if (IsOracle) {
        sql += QStringLiteral("where AppTitle=:TableName and (firsttable is not null)");
    } else {
        sql += QStringLiteral("where AppTitle=:TableName and firsttable<>:HostEmpty");
        binds.append({QStringLiteral(":HostEmpty"), QString()});
    }
    QSqlQuery q = Db::run(Db::shared(), sql, binds);
    // Several rows may carry the title; the first whose table name is more than blanks wins.
    // Values 3 and 4 are FirstFieldList and firsttable, by their place in the select.
    while (q.next()) {
        const QString table = q.value(4).toString().trimmed();
        if (!table.isEmpty())
            return {table, q.value(3).toString()};
    }
    // Thrown rather than returned empty, so callers can put the table name into SQL without
    // testing it.
    throw DbError(QStringLiteral("应用") + title + QStringLiteral("没有数据表"));
}

QList<TableColumn> columnsOfTable(const QString &table)
{
    DataSet ds(Db::shared());
    // The condition 1=0 lets no row through, so the query brings only the column names, kinds and
    // sizes, however large the table is.
    ds.setSql(QStringLiteral("select * from ") + Db::quotedName(table)
              + QStringLiteral(" where 1=0"));
    try {
        ds.open();
    } catch (const DataSetError &e) {
        throw DbError(e.message());
    }
    QList<TableColumn> columns;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field *f = ds.field(i);
        columns.append({f->fieldName(), f->kind(), f->Size()});
    }
    return columns;
}

// The window's field list lets the column in: a list that names nothing particular means
// every column; otherwise whole elements, without regard to case.
bool columnWanted(const QString &column, const QString &fieldList)
{
    const QString list = fieldList.trimmed();
    if (list.isEmpty() || list == QLatin1String("*"))
        return true;
    return FieldInList(column, list, Qt::CaseInsensitive);
}

// The insert of a new dictionary row: only the flags the library's dictionary has (an older
// library lacks the footer and reminder columns).
QString newRowSql(QStringList *zeroFlags)
{
    // The flags a new row starts with at 0. The names are matched without case against the columns
    // of usys_dict, and one that is absent is left out of the insert, which would fail on an
    // unknown column.
    static const char *const flags[] = {"IsNull",   "AutoAdd",  "IsUnique", "ChooseInput",
                                        "Radio",    "DocFile",  "Event",    "ReadOnly",
                                        "CountFlag", "fvtSum",  "fvtAvg",   "fvtCount",
                                        "ChooseGrid"};
    QStringList present;
    for (const QString &c : SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_dict")))
        present << c.toLower();
    QString sql = QStringLiteral("insert into usys_dict (TableName, EField, ") + col("Cfield")
                  + QStringLiteral(", ") + col("Type") + QStringLiteral(", FieldSize, IsDefine, ")
                  + col("Maxvalue") + QStringLiteral(", ") + col("Minvalue");
    // The column name is bound once as :f and used twice, for EField and for Cfield, so the
    // caption starts out as the column's own name. IsDefine starts as 1, Maxvalue and Minvalue as
    // 0.
    QString values = QStringLiteral(") values (:t, :f, :f, :ty, :sz, 1, 0, 0");
    for (const char *flag : flags) {
        const QString name = QString::fromLatin1(flag);
        if (!present.contains(name.toLower()))
            continue;
        *zeroFlags << name;
        // Each flag extends the column list and the value list in the same pass, which keeps the
        // two equally long.
        sql += QStringLiteral(", ") + col(flag);
        values += QStringLiteral(", 0");
    }
    return sql + values + u')';
}

// Nothing is committed here: the caller holds the transaction and decides about the rows as a
// whole.
void appendRows(const QString &title, const QList<TableColumn> &columns, bool sizeFour)
{
    QStringList flags;
    const QString sql = newRowSql(&flags);
    Db::PreparedStatements statements(Db::shared());
    for (const TableColumn &c : columns) {
        // A column without a size gets 4 when RefreshDictionary adds it and a null FieldSize when
        // ImportTableFields does; a text column of 50 keeps 50 either way.
        const int size = c.size != 0 ? c.size : (sizeFour ? 4 : 0);
        statements.run(sql, {{QStringLiteral(":t"), title},
                             {QStringLiteral(":f"), c.name},
                             {QStringLiteral(":ty"), FieldTypeName(c.kind)},
                             {QStringLiteral(":sz"), size != 0 ? QVariant(size)
                                                               : QVariant(QMetaType::fromType<int>())}});
    }
}

// Stops the work before the first write when the transaction could not be started.
void begin(Transaction &tx)
{
    if (!tx.isActive())
        throw DbError(tx.error());
}

// A refused commit becomes an exception, so that callers do not go on to log or report success.
void commit(Transaction &tx)
{
    if (!tx.commit())
        throw DbError(tx.error());
}

// A sign counts as an operator too: "-5" is taken for an expression, and DefaultValueError then
// skips the number check.
bool hasOperator(const QString &d)
{
    return d.contains(u'+') || d.contains(u'-') || d.contains(u'*') || d.contains(u'/');
}

bool isDateText(const QString &d)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    // The pattern checks the shape, QDate and QTime the values: "2024-2-30" matches but is refused
    // as a date. A missing time is accepted, and missing seconds count as 0, since an empty
    // capture converts to 0.
    const QRegularExpressionMatch m = re.match(d.trimmed());
    if (!m.hasMatch())
        return false;
    if (!QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        return false;
    return m.captured(4).isEmpty()
        || QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()).isValid();
}

bool isTimeText(const QString &d)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    // "8:30" passes with 0 seconds; "24:00" has the right shape but is no valid QTime.
    const QRegularExpressionMatch m = re.match(d.trimmed());
    return m.hasMatch()
        && QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

bool isCurrencyText(const QString &d)
{
    // Digits with an optional sign and at most one point: "12." and ".5" fit, "1,000" does not.
    // Currency::tryParse must accept the text as well.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    Currency c;
    return re.match(d.trimmed()).hasMatch() && Currency::tryParse(d.trimmed(), &c);
}

bool isNumber(const QString &s, double *value = nullptr)
{
    bool ok = false;
    // The C locale keeps the decimal point a dot whatever the user's settings. On failure the
    // value handed back is 0, so callers must go by the result.
    const double v = QLocale::c().toDouble(s.trimmed(), &ok);
    if (value)
        *value = v;
    return ok;
}

QCheckBox *check(const char *caption, const char *hint, QWidget *parent)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    if (hint)
        c->setToolTip(QString::fromUtf8(hint));
    return c;
}

QLineEdit *edit(const char *hint, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    if (hint)
        e->setToolTip(QString::fromUtf8(hint));
    return e;
}

// Rows the refresh keeps or drops, by their field name (no case: the engines fold names).
struct DictRow {
    QVariant id;
    QString field;
};

} // namespace

// ---- logic ------------------------------------------------------------------------------------

QString FieldTypeName(FieldKind kind)
{
    // These names are stored in the Type column and compared as text in DefaultValueError,
    // DataSource1DataChange and reminderOffered. A changed name must be changed there too, and it
    // no longer matches rows already written.
    switch (kind) {
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::FixedChar: return QStringLiteral("字符");
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::LargeInt: return QStringLiteral("整数");
    case FieldKind::Boolean: return QStringLiteral("逻辑");
    case FieldKind::Float: return QStringLiteral("浮点");
    case FieldKind::Currency: return QStringLiteral("货币");
    case FieldKind::BCD: return QStringLiteral("BCD");
    case FieldKind::Date: return QStringLiteral("日期");
    case FieldKind::Time: return QStringLiteral("时间");
    case FieldKind::DateTime: return QStringLiteral("日期时间");
    case FieldKind::Bytes: return QStringLiteral("字节");
    case FieldKind::VarBytes: return QStringLiteral("变字节");
    case FieldKind::AutoInc: return QStringLiteral("自动");
    case FieldKind::Blob: return QStringLiteral("大对象");
    case FieldKind::Memo: return QStringLiteral("文本");
    case FieldKind::Graphic: return QStringLiteral("图片");
    // Kinds without a name give an empty string, which DefaultValueError accepts with any default.
    default: return QString();
    }
}

StoredDates StoredDatesOf(const QString &table, const QString &column)
{
    // A few values tell: a column of dates holds nothing else.
    constexpr int Sample = 20;
    const QString e = Db::quotedName(column);
    // Only the sample is fetched: a client that reads a whole result (PostgreSQL's) would
    // otherwise bring every row of a sales table.
    QString sql = QStringLiteral("select ") + e + QStringLiteral(" from ") + Db::quotedName(table)
                  + QStringLiteral(" where ") + e + QStringLiteral(" is not null and ") + e
                  + QStringLiteral("<>''");
    // For the other kinds no limit is added, and the loop below stops fetching after the sample.
    const Db::Kind kind = Db::shared().kind();
    if (kind == Db::Kind::Library || kind == Db::Kind::PostgreSql)
        sql += QStringLiteral(" limit %1").arg(Sample);
    QSqlQuery q = Db::run(Db::shared(), sql);
    int seen = 0;
    while (seen < Sample && q.next()) {
        const QString value = q.value(0).toString().trimmed();
        if (value.isEmpty())
            continue;
        // One value that is no date settles the answer, so every value of the sample must be a
        // date to give Dates. Without any value the answer is NoValues, and ReminderOfferedForText
        // falls back on the caption and the size.
        if (!isDateText(value))
            return StoredDates::Other;
        ++seen;
    }
    return seen > 0 ? StoredDates::Dates : StoredDates::NoValues;
}

bool ReminderOfferedForText(StoredDates stored, const QString &caption, int size)
{
    // Stored values outweigh the caption: a column captioned 出生日期 that holds names is not offered.
    // While it is still empty the caption alone is enough, because it contains 日期.
    if (stored != StoredDates::NoValues)
        return stored == StoredDates::Dates;
    static const QRegularExpression dateWords(QStringLiteral("日期|时间|生日|到期"));
    return size == 19 || caption.contains(dateWords);
}

int DictNodeKind(const QString &firstTable, const QString &flag)
{
    // A first table outweighs the flag: 1 stands for a row with a table, 2 for one with only a
    // flag, 0 for neither. TreeView1Click enables 属性 for 1 and 2 and leaves 新建 to 1.
    if (!firstTable.trimmed().isEmpty())
        return 1;
    return flag.trimmed().isEmpty() ? 0 : 2;
}

int ImportTableFields(const QString &title)
{
    // The application and its columns are read before the transaction, so a title without a table,
    // or a table that cannot be opened, throws before anything is written.
    const DictApp app = readDictApp(title);
    QList<TableColumn> wanted;
    // Existing rows are not looked at; the window offers 新建 only for a set whose row count is 0.
    for (const TableColumn &c : columnsOfTable(app.table)) {
        if (columnWanted(c.name, app.fieldList))
            wanted << c;
    }
    {
        // All rows or none: half a dictionary would hide the fields still missing.
        Transaction tx;
        begin(tx);
        appendRows(title, wanted, false);
        commit(tx);
    }
    WriteLog(QStringLiteral("定义"), title + DictLog);
    return int(wanted.size());
}

bool UpdateFieldType(const QVariant &id, const QString &typeName, int size,
                     Db::PreparedStatements &statements)
{
    // A savepoint inside the refresh: a refused row is undone alone.
    Transaction tx;
    // RefreshDictionary ignores the result, so a row that cannot be updated keeps its old type and
    // the rest go on.
    if (!tx.isActive())
        return false;
    try {
        QString sql = QStringLiteral("update usys_dict set ") + col("Type") + QStringLiteral("=:ty");
        Db::Binds binds{{QStringLiteral(":ty"), typeName}};
        // With a size of 0 the FieldSize already stored is left alone.
        if (size != 0) {
            sql += QStringLiteral(", FieldSize=:sz");
            binds.append({QStringLiteral(":sz"), size});
        }
        sql += QStringLiteral(" where id=:id");
        binds.append({QStringLiteral(":id"), id});
        statements.run(sql, binds);
    } catch (const std::exception &) {
        return false;
    }
    return tx.commit();
}

bool RefreshDictionary(const QString &title)
{
    // Brings the rows of a title into line with its table. With table columns A, B, C and rows a
    // and d, the row d is deleted, a gets its type and size anew, and rows for B and C are added,
    // as far as the field list wants them. Returns false when the user cancelled; other failures
    // throw, except a refused update of a single row.
    const DictApp app = readDictApp(title);
    const QList<TableColumn> columns = columnsOfTable(app.table);
    QSet<QString> columnNames;
    for (const TableColumn &c : columns)
        columnNames.insert(c.name.toLower());

    Transaction tx;
    begin(tx);
    QList<DictRow> rows;
    {
        // Read whole and finished before the first write: an open read of the dictionary
        // made every update of the refresh read it again.
        QSqlQuery q = Db::run(Db::shared(),
                              QStringLiteral("select id, EField from usys_dict where TableName=:t"),
                              {{QStringLiteral(":t"), title}});
        while (q.next())
            rows.append({q.value(0), q.value(1).toString()});
    }
    // Everything is in the one transaction: 取消 rolls it back and the rows stay as they were.
    WorkProgress progress(QStringLiteral("正在刷新数据字典"), int(rows.size() + columns.size()),
                          WorkProgress::Cancel::Yes);
    int done = 0;
    // Rows by their lower-cased field name; the rows are written by id.
    QMultiHash<QString, QVariant> kept;
    for (const DictRow &r : rows) {
        if (!progress.step(done++))
            return false;
        const QString name = r.field.trimmed().toLower();
        // A row stays if the table still has its column, even when the field list leaves the
        // column out; such a row just gets no update below.
        if (columnNames.contains(name)) {
            kept.insert(name, r.id);
            continue;
        }
        Db::run(Db::shared(), QStringLiteral("delete from usys_dict where id=:id"),
                {{QStringLiteral(":id"), r.id}});
    }
    QList<TableColumn> added;
    Db::PreparedStatements updates(Db::shared());
    for (const TableColumn &c : columns) {
        if (!progress.step(done++))
            return false;
        if (!columnWanted(c.name, app.fieldList))
            continue;
        // Several rows may name the same field, in different case or with blanks around it; all of
        // them are updated, and none is removed as a duplicate.
        const QList<QVariant> ids = kept.values(c.name.toLower());
        if (ids.isEmpty())
            added << c;
        for (const QVariant &id : ids)
            UpdateFieldType(id, FieldTypeName(c.kind), c.size, updates);
    }
    // By now done equals the row count plus the column count, 5 for two rows and three columns.
    // This last step gives the user a final chance to cancel before the inserts and the commit.
    if (!progress.step(done))
        return false;
    appendRows(title, added, true);
    progress.finish();
    commit(tx);
    return true;
}

void DeleteDictionarySet(const QString &setTitle)
{
    QString sql = QStringLiteral("delete from usys_dict");
    Db::Binds binds;
    // For AllText the statement gets no condition and the whole dictionary goes. CommonText takes
    // the rows without a table name; any other title is bound as the exact TableName.
    if (setTitle == CommonText) {
        sql += QStringLiteral(" where (TableName is null) or (TableName='')");
    } else if (setTitle != AllText) {
        sql += QStringLiteral(" where TableName=:t");
        binds.append({QStringLiteral(":t"), setTitle});
    }
    {
        Transaction tx;
        begin(tx);
        Db::run(Db::shared(), sql, binds);
        commit(tx);
    }
    WriteLog(QStringLiteral("删除"), setTitle + DictLog);
}

QString DefaultValueError(const QString &typeName, const QString &value)
{
    // Checks a default value against the type name of its field and returns the message to show,
    // empty when the value will do. Types not named below, such as 字符 or 逻辑, take any text.
    const QString d = value;
    if (d.isEmpty())
        return QString();
    const QString type = typeName.trimmed();
    if (type == QStringLiteral("日期") || type == QStringLiteral("日期时间")) {
        // The words DATE and DATETIME are accepted in any case in place of a literal date; other
        // text must be a full date such as 2024-1-5, with or without a time.
        const QString upper = d.trimmed().toUpper();
        if (upper != QLatin1String("DATETIME") && upper != QLatin1String("DATE") && !isDateText(d))
            return QStringLiteral("日期格式无效,不能作为默认值!要定义该字段为当前日期+时间，"
                                  "输入DATETIME");
    } else if (type == QStringLiteral("时间")) {
        if (!isTimeText(d))
            return QStringLiteral("时间格式无效,不能作为默认值!");
    } else if (type == QStringLiteral("货币")) {
        if (!hasOperator(d) && !isCurrencyText(d))
            return QStringLiteral("货币值无效,不能作为默认值!");
    } else if (type == QStringLiteral("整数") || type == QStringLiteral("自动")) {
        bool ok = false;
        // toInt refuses fractions and numbers beyond the int range, so "3.5" and "3000000000" give
        // the message, while "3+2" passes as an expression.
        QLocale::c().toInt(d.trimmed(), &ok);
        if (!hasOperator(d) && !ok)
            return QStringLiteral("输入值无效，不能作为默认值!");
    } else if (type == QStringLiteral("浮点")) {
        if (!hasOperator(d) && !isNumber(d))
            return QStringLiteral("输入值无效，不能作为默认值!");
    }
    return QString();
}

bool RangeInverted(const QString &minimum, const QString &maximum)
{
    double lo = 0;
    double hi = 0;
    // True only when both ends are numbers and the maximum is the smaller: 10 and 5 give true, 5
    // and 5 false. With one end blank or not a number there is no range to judge.
    return isNumber(minimum, &lo) && isNumber(maximum, &hi) && hi < lo;
}

// ---- window -----------------------------------------------------------------------------------

TfrmDict::TfrmDict(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDict"));
    setWindowTitle(QStringLiteral("数据字典"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    // The query, source and binder exist before buildWindow, which hands DataSource1 to the
    // navigator and the grid. FormCreate comes last, because it disables buttons and binds
    // controls that buildWindow makes.
    Query1 = new DataSet(Db::shared(), this);
    DataSource1 = new DataSource(Query1, this);
    Binder = new DataBinder(this);
    Binder->setDataSource(DataSource1);
    buildWindow();
    FormCreate();
}

TfrmDict::~TfrmDict() = default;

void TfrmDict::buildWindow()
{
    auto *menuBar = new QMenuBar(this);
    // Keeps the menu inside the dialog on platforms such as macOS that have a shared menu bar at
    // the top of the screen.
    menuBar->setNativeMenuBar(false);
    QMenu *file = menuBar->addMenu(QStringLiteral("文件(&F)"));
    mnuPrint = file->addAction(QStringLiteral("打印(&P)"));
    mnuPrint->setStatusTip(QStringLiteral("打印预览及打印"));
    mnuSave = file->addAction(QStringLiteral("保存(&S)..."));
    mnuSave->setStatusTip(QStringLiteral("保存文本文件"));
    file->addSeparator();
    mnuEdit = file->addAction(QStringLiteral("编辑(&E)"));
    mnuEdit->setStatusTip(QStringLiteral("编辑状态切换"));
    mnuDelete = file->addAction(QStringLiteral("删除(&D)"));
    mnuDelete->setStatusTip(QStringLiteral("删除当前集合"));
    file->addSeparator();
    mnuNext = file->addAction(QStringLiteral("下一条"));
    mnuNext->setShortcut(Qt::Key_F1);
    mnuNext->setShortcutContext(Qt::WindowShortcut);
    mnuPrior = file->addAction(QStringLiteral("上一条"));
    mnuPrior->setShortcut(Qt::Key_F2);
    mnuPrior->setShortcutContext(Qt::WindowShortcut);
    // Added to the window as well, so that F1 and F2 belong to the window itself and not just to
    // the menu.
    addAction(mnuNext);
    addAction(mnuPrior);
    mnuAbout = menuBar->addAction(QStringLiteral("关于(&A)"));
    mnuExit = menuBar->addAction(QStringLiteral("退出(&E)"));
    mnuExit->setStatusTip(QStringLiteral("退出数据字典窗口"));

    // Top panel.
    auto *top = new QHBoxLayout;
    Panel1 = new QLabel(QStringLiteral("数据字典管理"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setToolTip(QStringLiteral("数据字段的基本属性，关系及约束定义。"));
    QFont big = Panel1->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Panel1->setFont(big);
    top->addWidget(Panel1, 1);
    auto button = [this](const char *caption, const char *name, const char *hint) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        if (hint)
            b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    btnExport = button("字典导出", "btnExport", nullptr);
    btnUpdateDict = button("更新字典", "btnUpdateDict", nullptr);
    SpeedButton2 = button("列表维护", "SpeedButton2", "下拉列表");
    SpeedButton1 = button("关闭", "SpeedButton1", nullptr);
    // Hidden but still connected below, so showing them is enough to bring them back.
    btnExport->hide();
    btnUpdateDict->hide();
    for (QPushButton *b : {btnExport, btnUpdateDict, SpeedButton2, SpeedButton1})
        top->addWidget(b);

    // Left: the tree and its two buttons.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    TreeView1 = new QTreeWidget(left);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(QStringLiteral("单击选择,右键设置属性"));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(TreeView1);
    mnuProperty = PopupMenu1->addAction(QStringLiteral("应用属性"));
    leftLayout->addWidget(TreeView1, 1);
    auto *leftButtons = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("新建"), left);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setToolTip(QStringLiteral("创建模块的数据字典"));
    btnProperty = new QPushButton(QStringLiteral("属性"), left);
    btnProperty->setObjectName(QStringLiteral("btnProperty"));
    btnProperty->setToolTip(QStringLiteral("应用模块属性及授权"));
    // TreeView1Click enables both once the chosen node allows them; until then there is no
    // application to work on.
    btnNew->setEnabled(false);
    btnProperty->setEnabled(false);
    leftButtons->addWidget(btnNew);
    leftButtons->addWidget(btnProperty);
    leftLayout->addLayout(leftButtons);

    // Right: header, grid, detail panel.
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    HeaderLabel = new QLabel(QLatin1Char(' ') + AllText, right);
    HeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
    // The tooltip carries the bare title of the current set, and btnDeleteClick takes its target
    // from there. Before the first click in the tree that is the whole dictionary.
    HeaderLabel->setToolTip(AllText);
    header->addWidget(HeaderLabel, 1);
    DBNavigator1 = new DataNavigator(right);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->useEditingButtons();
    header->addWidget(DBNavigator1);
    btnExcel = new QPushButton(QStringLiteral("Excel"), right);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    btnExcel->setToolTip(QStringLiteral("保存到Excel"));
    btnRefresh = new QPushButton(QStringLiteral("刷新"), right);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("刷新数据字典"));
    btnRefresh->setEnabled(false);
    btnDelete = new QPushButton(QStringLiteral("删除"), right);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setToolTip(QStringLiteral("删除当前记录集合"));
    btnEdit = new QPushButton(QStringLiteral("编辑"), right);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setToolTip(QStringLiteral("编辑数据字典"));
    btnEdit->setCheckable(true);
    btnEdit->setChecked(true);
    // Though hidden, the button keeps the editing permission: mnuEdit works only while it is
    // enabled.
    btnEdit->hide();
    for (QPushButton *b : {btnExcel, btnRefresh, btnDelete, btnEdit})
        header->addWidget(b);
    rightLayout->addLayout(header);

    DBGrid1 = new DataGrid(right);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setToolTip(QStringLiteral("点击表头可排序。按F1下一条，F2上一条"));
    DBGrid1->setDataSource(DataSource1);
    const std::pair<const char *, const char *> columns[] = {
        {"TableName", "模块名称"}, {"EField", "字段名称"}, {"Type", "类型"},
        {"FieldSize", "大小"},    {"DefaultValue", "默认值"}, {"AutoAdd", "自动"},
        {"ISUnique", "唯一"},     {"IsNull", "值非空"},   {"readonly", "只读"},
        {"range", "范围"},        {"Cfield", "中文名称"}};
    for (const auto &[field, title] : columns)
        DBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(title));
    DBGrid1->columnsChanged();

    auto *split = new QSplitter(Qt::Vertical, right);
    split->addWidget(DBGrid1);
    split->addWidget(buildDetailPanel());
    split->setStretchFactor(0, 1);
    split->setSizes({380, 320});
    rightLayout->addWidget(split, 1);

    auto *body = new QSplitter(this);
    body->addWidget(left);
    body->addWidget(right);
    body->setStretchFactor(1, 1);
    body->setSizes({220, 900});

    WaitPanel = new QLabel(QStringLiteral("正在装入资源，请稍等..."), this);
    WaitPanel->setObjectName(QStringLiteral("WaitPanel"));
    WaitPanel->setToolTip(QStringLiteral("正在获取数据字典.."));
    WaitPanel->setAlignment(Qt::AlignCenter);
    WaitPanel->setFrameShape(QFrame::Box);

    StatusBar1 = new QLabel(QStringLiteral("本模块可以进行数据字段的定义约束等定义,要增减数据项,"
                                           "需要通过修改库结构!"),
                            this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(top);
    layout->addWidget(WaitPanel);
    layout->addWidget(body, 1);
    layout->addWidget(StatusBar1);
    resize(1100, 720);

    // Commands.
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeView1Click(item); });
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The node under the pointer is remembered for mnuProperty, which acts on it and not on
        // the current item. Over empty space it is null and no menu opens.
        LastDrawnNode = TreeView1->itemAt(p);
        if (LastDrawnNode)
            PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(p));
    });
    connect(mnuProperty, &QAction::triggered, this, [this] { mnuPropertyClick(LastDrawnNode); });
    connect(btnProperty, &QPushButton::clicked, this,
            [this] { mnuPropertyClick(TreeView1->currentItem()); });
    connect(btnNew, &QPushButton::clicked, this, &TfrmDict::btnNewClick);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDict::btnRefreshClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmDict::btnDeleteClick);
    connect(mnuDelete, &QAction::triggered, this, [this] {
        // The menu entry follows the button's state, so a user level that disables deleting on the
        // button blocks it here too.
        if (btnDelete->isEnabled())
            btnDeleteClick();
    });
    connect(btnEdit, &QPushButton::clicked, this, &TfrmDict::btnEditClick);
    connect(mnuEdit, &QAction::triggered, this, [this] {
        if (btnEdit->isEnabled())
            btnEditClick();
    });
    connect(btnExcel, &QPushButton::clicked, this, &TfrmDict::btnExcelClick);
    connect(mnuPrint, &QAction::triggered, this, &TfrmDict::PrintClick);
    connect(mnuAbout, &QAction::triggered, this, &TfrmDict::AboutClick);
    connect(mnuExit, &QAction::triggered, this, &QDialog::reject);
    connect(mnuNext, &QAction::triggered, this, [this] {
        if (Query1->active())
            Query1->next();
    });
    connect(mnuPrior, &QAction::triggered, this, [this] {
        if (Query1->active())
            Query1->prior();
    });
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmDict::SpeedButton1Click);
    auto codeLists = [] { ShowCodeListEditor(); };
    connect(SpeedButton2, &QPushButton::clicked, this, codeLists);
    connect(btnUpdateDict, &QPushButton::clicked, this, codeLists);
    connect(btnExport, &QPushButton::clicked, this,
            [] { CreateDictFile(QStringLiteral("dict.dat")); });
    connect(DBGrid1, &DataGrid::titleClicked, this,
            [this](int column, Qt::KeyboardModifiers) { SortByTitleClick(*DBGrid1, column); });
    // idClicked comes only from the user; a button checked by code does not raise it, which is why
    // DataSource1DataChange calls DBRadioGroup1Change itself.
    connect(RadioButtons, &QButtonGroup::idClicked, this, [this] { DBRadioGroup1Change(); });
    connect(DBComboBox3, &QComboBox::currentTextChanged, this,
            [this](const QString &t) { DBComboBox3Change(t); });

    // A new row joins the chosen set. In the view of all sets its TableName is not touched.
    Query1->OnNewRecord = [this](DataSet &ds) {
        if (SelectedTitle != AllText && SelectedTitle != CommonText)
            ds.fieldByName(QStringLiteral("TableName"))->setAsString(SelectedTitle);
        else if (SelectedTitle == CommonText)
            ds.fieldByName(QStringLiteral("TableName"))->setAsString(QStringLiteral(""));
    };
    // Asks before a single row is deleted; any answer but Yes aborts the delete. While DeletingAll
    // marks a bulk refresh or delete no question comes up.
    Query1->BeforeDelete = [this](DataSet &) {
        if (DeletingAll)
            return;
        if (Msg::show(QStringLiteral("确定要删除这条数据吗?"), Msg::DefaultCaption,
                      Msg::Icon::Question, Msg::Yes | Msg::No)
            != Msg::Yes)
            DataSet::abort();
    };
    // eventFilter watches these five edits for the loss of focus and runs the checks of the
    // default value and the maximum.
    for (QWidget *w : {static_cast<QWidget *>(DBEdit1), static_cast<QWidget *>(edTitleCaption),
                       static_cast<QWidget *>(edEventName),
                       static_cast<QWidget *>(edFromTableSQL), static_cast<QWidget *>(DBEdit6)})
        w->installEventFilter(this);
}

// Lays the field's controls out in a grid of four columns. The lookup group, the free list and the
// value range stand side by side in columns 1 to 3, and DBRadioGroup1Change shows one of them at a
// time; a hidden one takes no room. Nothing is tied to the query yet, that is left to
// bindControls.
QWidget *TfrmDict::buildDetailPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("DetailPanel"));
    auto *grid = new QGridLayout(panel);

    auto *names = new QFormLayout;
    edEField = edit(nullptr, panel);
    edEField->setObjectName(QStringLiteral("edEField"));
    edCfield = edit("字段中文解释", panel);
    edCfield->setObjectName(QStringLiteral("edCfield"));
    DBEdit1 = edit("字段初始值:日期、年、月、日、星期几表示分别为DATE、YEAR、MONTH、DAY、WEEK",
                   panel);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    edTitleCaption = edit("表格显示，其中多层表头以|分格 如：AAA|BBB", panel);
    edTitleCaption->setObjectName(QStringLiteral("edTitleCaption"));
    names->addRow(QStringLiteral("字段名称"), edEField);
    names->addRow(QStringLiteral("中文解释"), edCfield);
    names->addRow(QStringLiteral("默认值(&D)"), DBEdit1);
    names->addRow(QStringLiteral("多层表头"), edTitleCaption);
    grid->addLayout(names, 0, 0);

    auto *flags = new QGridLayout;
    chkAutoAdd = check("自动", "值自动加1或日期类型的日期值", panel);
    chkUnique = check("唯一", "输入值不能重复", panel);
    chkIsNull = check("值非空", "字段的值不允许为空", panel);
    chkReadOnly = check("只读", "字段不允许修改", panel);
    chkRadio = check("无线按钮", "无线按钮选择方式", panel);
    chkChooseInput = check("选择输入", "数据显示或输入时,只能从该列表中选取", panel);
    chkChooseWindow = check("多选值", "多选值以逗号分开", panel);
    chkDocFile = check("文件", "该字段存放文件名、目录或URL,鼠标双击可打开", panel);
    chkCountFlag = check("统计", "按该字段进行分组计数统计", panel);
    const QList<QCheckBox *> flagBoxes = {chkAutoAdd, chkUnique,       chkIsNull,
                                          chkReadOnly, chkRadio,       chkChooseInput,
                                          chkChooseWindow, chkDocFile, chkCountFlag};
    for (int i = 0; i < flagBoxes.size(); ++i)
        flags->addWidget(flagBoxes[i], i / 3, i % 3);
    grid->addLayout(flags, 1, 0);

    DBRadioGroup1 = new QGroupBox(QStringLiteral("字段取值范围,来自于(&R)"), panel);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    RadioButtons = new QButtonGroup(DBRadioGroup1);
    auto *radioLayout = new QHBoxLayout(DBRadioGroup1);
    const char *sources[] = {"表字段", "自定义", "数值范围"};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(sources[i]), DBRadioGroup1);
        // The ids 0, 1 and 2 are also the values stored in IsDefine and the cases of
        // DBRadioGroup1Change, so the order of the captions must not change alone.
        RadioButtons->addButton(r, i);
        radioLayout->addWidget(r);
    }
    grid->addWidget(DBRadioGroup1, 2, 0);

    LookupGroup = new QGroupBox(QStringLiteral("列表自定义(数据来源)"), panel);
    LookupGroup->setObjectName(QStringLiteral("LookupGroup"));
    auto *lookup = new QFormLayout(LookupGroup);
    DBComboBox3 = new QComboBox(LookupGroup);
    DBComboBox3->setObjectName(QStringLiteral("DBComboBox3"));
    DBComboBox3->setEditable(true);
    cbFromField = new QComboBox(LookupGroup);
    cbFromField->setObjectName(QStringLiteral("cbFromField"));
    cbFromField->setEditable(true);
    cbFromField->setToolTip(QStringLiteral("显示指定字段的内容"));
    edRField = edit("当前表的子字段", LookupGroup);
    edRField->setObjectName(QStringLiteral("edRField"));
    cbChildField = new QComboBox(LookupGroup);
    cbChildField->setObjectName(QStringLiteral("cbChildField"));
    cbChildField->setEditable(true);
    chkChooseGrid = check("弹出表格", "弹出表格选择输入", LookupGroup);
    edFromTableSQL = edit("显示字段及条件，缺省为整个表。 如：select 姓名,性别 from 人员表 where "
                          "性别=‘男’",
                          LookupGroup);
    edFromTableSQL->setObjectName(QStringLiteral("edFromTableSQL"));
    lookup->addRow(QStringLiteral("表名称"), DBComboBox3);
    lookup->addRow(QStringLiteral("字段名称"), cbFromField);
    lookup->addRow(QStringLiteral("关联子字段"), edRField);
    lookup->addRow(QStringLiteral("关联子字段值"), cbChildField);
    lookup->addRow(QString(), edFromTableSQL);
    lookup->addRow(QString(), chkChooseGrid);
    grid->addWidget(LookupGroup, 0, 1, 3, 1);

    RangeMemo = new PlainTextBox(panel);
    RangeMemo->setObjectName(QStringLiteral("RangeMemo"));
    RangeMemo->setToolTip(QStringLiteral("列表自定义(&U)"));
    RangeMemo->setPlaceholderText(QStringLiteral("列表自定义(&U)"));
    grid->addWidget(RangeMemo, 0, 2, 3, 1);

    RangeGroup = new QGroupBox(QStringLiteral("数值范围"), panel);
    RangeGroup->setObjectName(QStringLiteral("RangeGroup"));
    auto *range = new QFormLayout(RangeGroup);
    edMinValue = edit(nullptr, RangeGroup);
    edMinValue->setObjectName(QStringLiteral("edMinValue"));
    DBEdit6 = edit(nullptr, RangeGroup);
    DBEdit6->setObjectName(QStringLiteral("DBEdit6"));
    range->addRow(QStringLiteral("最小值"), edMinValue);
    range->addRow(QStringLiteral("最大值"), DBEdit6);
    grid->addWidget(RangeGroup, 0, 3, 3, 1);

    FormatGroup = new QGroupBox(QStringLiteral("数值字段显示"), panel);
    FormatGroup->setObjectName(QStringLiteral("FormatGroup"));
    auto *format = new QGridLayout(FormatGroup);
    cbFormat = new QComboBox(FormatGroup);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    cbFormat->setEditable(true);
    cbFormat->setToolTip(QStringLiteral("自定义格式，如￥200.03可定义为:￥###.##"));
    cbFormat->addItems({QString(), QStringLiteral("123,456,789"), QStringLiteral("12,34,56,789"),
                        QStringLiteral("$123,456,789"), QStringLiteral("123,456,789$"),
                        QStringLiteral("$12,34,56,789"), QStringLiteral("12,34,56,789$"),
                        QStringLiteral("￥123,456,789"), QStringLiteral("123,456,789￥"),
                        QStringLiteral("￥12,34,56,789"), QStringLiteral("12,34,56,789￥")});
    cbDigit = new QComboBox(FormatGroup);
    cbDigit->setObjectName(QStringLiteral("cbDigit"));
    cbDigit->setToolTip(QStringLiteral("浮点数的小数位数"));
    cbDigit->addItem(QString());
    for (int i = 0; i <= 9; ++i)
        cbDigit->addItem(QString::number(i));
    chkSum = check("求和", nullptr, FormatGroup);
    chkAvg = check("平均", nullptr, FormatGroup);
    chkCount = check("计数", nullptr, FormatGroup);
    format->addWidget(new QLabel(QStringLiteral("格式"), FormatGroup), 0, 0);
    format->addWidget(cbFormat, 0, 1, 1, 2);
    format->addWidget(new QLabel(QStringLiteral("小数位"), FormatGroup), 1, 0);
    format->addWidget(cbDigit, 1, 1, 1, 2);
    format->addWidget(chkSum, 2, 0);
    format->addWidget(chkAvg, 2, 1);
    format->addWidget(chkCount, 2, 2);
    grid->addWidget(FormatGroup, 3, 0);

    EventGroup = new QGroupBox(QStringLiteral("事件提示"), panel);
    EventGroup->setObjectName(QStringLiteral("EventGroup"));
    auto *event = new QHBoxLayout(EventGroup);
    chkEvent = check("提醒", "日期类型，提醒设置", EventGroup);
    edEventName = new QLineEdit(EventGroup);
    edEventName->setObjectName(QStringLiteral("edEventName"));
    edEventName->setToolTip(QStringLiteral("事件名称,如果生日提示，字段\"中文解释\"内容应该为"
                                           "\"出生日期\""));
    event->addWidget(chkEvent);
    event->addWidget(new QLabel(QStringLiteral("名称"), EventGroup));
    event->addWidget(edEventName, 1);
    grid->addWidget(EventGroup, 3, 1);
    return panel;
}

void TfrmDict::FormCreate()
{
    // 1.
    DeletingAll = false;
    EditToggle = true;
    Query1->setSql(QStringLiteral("select * from usys_dict"));
    // 2.
    if (CurUserLevel != 0) {
        btnEdit->setEnabled(false);
        btnDelete->setEnabled(false);
    }
    // 3.
    try {
        Query1->open();
    } catch (const std::exception &) {
        // Any failure to open counts as a missing table here. If the user declines or the creation
        // fails, the window stays open without data: m_hasDict is not set and no control is bound.
        if (Msg::show(QStringLiteral("数据字典文件不存在,重建吗"), Msg::DefaultCaption,
                      Msg::Icon::Error, Msg::Yes | Msg::No)
            != Msg::Yes)
            return;
        try {
            CreateDictTable();
            Query1->open();
        } catch (const std::exception &e) {
            // An existing dictionary that cannot be read stays as it is.
            TiqApplication::reportError(Db::ErrorText(e));
            return;
        }
    }
    // From here on CombTableChange may filter and count; it returns early while this is false.
    m_hasDict = true;
    bindControls();
    // 6.
    WriteLog(QStringLiteral("进入"), RootText);
}

void TfrmDict::bindControls()
{
    const std::pair<QWidget *, const char *> always[] = {
        {edEField, "EField"},           {edCfield, "Cfield"},
        {DBEdit1, "DefaultValue"},      {edTitleCaption, "GridTitleCaption"},
        {chkAutoAdd, "AutoAdd"},        {chkUnique, "isUnique"},
        {chkIsNull, "IsNull"},          {DBComboBox3, "FromTable"},
        {cbFromField, "FromFieldName"}, {edRField, "RField"},
        {cbChildField, "childField"},   {RangeMemo, "Range"},
        {edMinValue, "Minvalue"},       {DBEdit6, "Maxvalue"},
        {chkRadio, "Radio"},            {chkChooseInput, "ChooseInput"},
        {chkDocFile, "DocFile"},        {chkCountFlag, "CountFlag"},
        {cbFormat, "DisplayFormat"},    {cbDigit, "Digit"},
        {chkSum, "fvtSum"},             {chkAvg, "fvtAvg"},
        {chkCount, "fvtCount"}};
    for (const auto &[w, field] : always) {
        // An older dictionary lacks the footer and title columns: their controls stay unbound.
        if (Query1->findField(QString::fromLatin1(field)))
            Binder->bind(w, QString::fromLatin1(field));
    }
    Binder->bind(RadioButtons, QStringLiteral("IsDefine"),
                 {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    // 4. The upgraded columns bind from the next opening.
    const std::pair<QWidget *, const char *> upgraded[] = {
        {chkReadOnly, "readonly"}, {chkChooseGrid, "ChooseGrid"}, {chkChooseWindow, "choosewindow"}};
    bool missing = false;
    for (const auto &[w, field] : upgraded) {
        // The first absent column ends the loop, so a column after it stays unbound this time even
        // if it exists.
        if (!Query1->findField(QString::fromLatin1(field))) {
            missing = true;
            break;
        }
        Binder->bind(w, QString::fromLatin1(field));
    }
    if (missing) {
        try {
            if (UpgradeDictTable())
                Msg::info(QStringLiteral("系统已经成功！"));
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    }
    // 5.
    const std::pair<QWidget *, const char *> optional[] = {
        {chkEvent, "Event"}, {edEventName, "EventName"}, {edFromTableSQL, "FromTableSQL"}};
    for (const auto &[w, field] : optional) {
        // The three are bound in order up to the first absent one: without Event, neither
        // EventName nor FromTableSQL is tied to a control.
        if (!Query1->findField(QString::fromLatin1(field)))
            break;
        Binder->bind(w, QString::fromLatin1(field));
    }
    Binder->load();
    auto changed = [this] { DataSource1DataChange(); };
    // Connected only once the controls are filled. The record already open raises no signal for
    // it, so the handler is called once by hand at the end.
    connect(DataSource1, &DataSource::scrolled, this, changed);
    connect(DataSource1, &DataSource::stateChanged, this, changed);
    connect(DataSource1, &DataSource::dataSetChanged, this, changed);
    connect(DataSource1, &DataSource::recordChanged, this, changed);
    DataSource1DataChange();
}

void TfrmDict::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    WaitCursor wait;
    try {
        // A failure is reported and the window stays usable with the rows of the dictionary; the
        // wait panel goes away in both cases.
        LoadAppTree();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    WaitPanel->hide();
}

void TfrmDict::LoadAppTree()
{
    TreeView1->clear();
    // m_walked must be emptied with the tree, or a second load would skip the branches walked by
    // the first.
    m_walked.clear();
    auto *root = new QTreeWidgetItem(TreeView1, {RootText});
    for (const QString &t : {AllText, CommonText})
        new QTreeWidgetItem(TreeView1, {t});
    // The three fixed top entries have no application behind them, so they get kind 0, with no
    // refresh, new set or properties.
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
        TreeView1->topLevelItem(i)->setData(0, KindRole, 0);
    AddAppNodes(CatalogTree(), QStringLiteral("0"), root);
    TreeView1->expandAll();
}

void TfrmDict::AddAppNodes(const CatalogTree &tree, const QString &parentCode,
                           QTreeWidgetItem *parentNode)
{
    // Each code is expanded once. A catalog whose rows point back to one of their own ancestors
    // would otherwise recurse without end; the repeated node is shown, but without children.
    if (m_walked.contains(parentCode))
        return;
    m_walked.insert(parentCode);
    for (const CatalogNode &row : tree.children(parentCode)) {
        auto *node = new QTreeWidgetItem(parentNode, {row.title});
        node->setData(0, KindRole, DictNodeKind(row.firstTable, row.flag));
        node->setData(0, IdRole, row.id);
        AddAppNodes(tree, row.child, node);
    }
}

int TfrmDict::nodeKind(const QTreeWidgetItem *node) const
{
    return node ? node->data(0, KindRole).toInt() : 0;
}

bool TfrmDict::levelLimited(const QString &title) const
{
    // Only the two general sets are limited by this test; it lets the set of a single application
    // through for any user level.
    return (title == AllText || title == CommonText) && CurUserLevel != 0;
}

void TfrmDict::TreeView1Click(QTreeWidgetItem *node)
{
    if (!node)
        return;
    LastDrawnNode = node;
    // 1.
    SelectedTitle = node->text(0);
    const int kind = nodeKind(node);
    btnRefresh->setEnabled(kind != 0);
    // 2.
    if (levelLimited(SelectedTitle)) {
        HeaderLabel->setText(QLatin1Char(' ') + SelectedTitle
                             + QStringLiteral("[系统级用户才能定义]"));
        btnEdit->setEnabled(false);
        btnDelete->setEnabled(false);
        btnRefresh->setEnabled(false);
    } else {
        HeaderLabel->setText(QLatin1Char(' ') + SelectedTitle);
        btnEdit->setEnabled(true);
        btnDelete->setEnabled(true);
    }
    // btnDeleteClick reads the set from this tooltip, as the label text has a blank before it and
    // may have a notice after it.
    HeaderLabel->setToolTip(SelectedTitle);
    // 3.
    Query1->DisableControls();
    try {
        // The filter and the count run with the controls disabled, and each way out must enable
        // them again, the error path included.
        CombTableChange();
    } catch (const std::exception &e) {
        Query1->EnableControls();
        TiqApplication::reportError(Db::ErrorText(e));
        return;
    }
    // CombTableChange enables 新建 for an application title without rows. A node of kind 0 or 2 has
    // no first table to read columns from, so the button is switched off again.
    if (kind == 0 || kind == 2)
        btnNew->setEnabled(false);
    Query1->EnableControls();
    // 4.
    btnProperty->setEnabled(nodeKind(LastDrawnNode) != 0);
}

void TfrmDict::CombTableChange()
{
    btnNew->setEnabled(false);
    if (!m_hasDict)
        return;
    if (SelectedTitle == AllText) {
        Query1->setFiltered(false);
        Query1->setFilter(QString());
    } else if (SelectedTitle == CommonText) {
        Query1->setFilter(QStringLiteral("(TableName=null) or (TableName='') "));
        Query1->setFiltered(true);
    } else {
        Query1->setFilter(QStringLiteral("TableName='") + QuoteSqlText(SelectedTitle) + u'\'');
        Query1->setFiltered(true);
        // Counted in the database and not in the filtered query, so the answer does not depend on
        // what Query1 has loaded.
        const QVariant count = Db::scalar(
            Db::shared(), QStringLiteral("Select count(*) from usys_dict where TableName=:Title"),
            {{QStringLiteral(":Title"), SelectedTitle}});
        if (count.toInt() == 0)
            btnNew->setEnabled(true);
    }
    if (SelectedTitle == AllText)
        return;
    // 5.
    QStringList tables;
    GetUserTableNames(tables);
    QStringList offered;
    for (const QString &t : tables) {
        if (!SystemTableNames.contains(t, Qt::CaseInsensitive))
            offered << t;
    }
    // The text is kept over the refill. The signals are blocked because the refill changes the
    // text on its way, and such a change would run DBComboBox3Change, which reads the columns of
    // the table named.
    const QString current = DBComboBox3->currentText();
    const QSignalBlocker block(DBComboBox3);
    DBComboBox3->clear();
    DBComboBox3->addItems(offered);
    DBComboBox3->setEditText(current);
}

void TfrmDict::DataSource1DataChange()
{
    if (!Query1->active())
        return;
    // 1.
    const DataSetState state = Query1->state();
    const Field *table = Query1->findField(QStringLiteral("TableName"));
    // A row without a table name belongs to the common set; only such a row, or a new one, lets
    // the field name be edited.
    const bool common = table && table->asString().trimmed().isEmpty();
    const bool entering = state != m_lastState;
    // Saved before the defaults are set, so that if they raise a change signal and this method
    // runs again, the row no longer counts as just started.
    m_lastState = state;
    if (state == DataSetState::Insert || (state == DataSetState::Edit && common)) {
        // The defaults of a new or common row are set as it starts: set again on every
        // change, no flag of a common row could ever be checked.
        if (QAbstractButton *b = RadioButtons->button(1); entering && b && !b->isChecked()) {
            b->setChecked(true);
            if (Field *f = Query1->findField(QStringLiteral("IsDefine")); f && f->asInteger() != 1)
                f->setAsInteger(1);
        }
        for (QCheckBox *c : {chkChooseInput, chkRadio, chkDocFile, chkAutoAdd, chkUnique,
                             chkIsNull, chkCountFlag}) {
            // click() also emits clicked, as a real click does, which setChecked would not.
            if (entering && c->isChecked())
                c->click();
        }
        edEField->setProperty(DataBinder::ReadOnlyProperty, false);
        edEField->setReadOnly(false);
        edEField->setStyleSheet(QString());
        edEField->setToolTip(QStringLiteral("新的公有属性"));
    } else {
        // The field name links the row to a table column, and the refresh goes by it, so it is
        // locked outside new and common rows.
        edEField->setProperty(DataBinder::ReadOnlyProperty, true);
        edEField->setReadOnly(true);
        edEField->setStyleSheet(QStringLiteral("background-color: silver;"));
        edEField->setToolTip(QStringLiteral("只要当添加新的公有属性时，字段名称可以被定义"));
    }
    // 2.
    const Field *typeField = Query1->findField(QStringLiteral("Type"));
    const QString type = typeField ? typeField->asString().trimmed() : QString();
    // Sum and average are offered just for the types 整数, 浮点 and BCD, by the names FieldTypeName
    // writes.
    const bool numeric = type == QStringLiteral("整数") || type == QStringLiteral("浮点")
                         || type == QLatin1String("BCD");
    chkSum->setEnabled(numeric);
    chkAvg->setEnabled(numeric);
    // The reminder group ends enabled for date fields only: typed as dates, or text that holds
    // them (the shop stores every date as text).
    const bool date = reminderOffered(type);
    chkEvent->setEnabled(date);
    EventGroup->setEnabled(date);
    DBRadioGroup1Change();
}

bool TfrmDict::reminderOffered(const QString &type)
{
    // The tests go from cheap to dear: the type and the mark are in the record, and the table is
    // read only for 字符 fields that are not marked.
    if (type == QStringLiteral("日期") || type == QStringLiteral("日期时间"))
        return true;
    const auto text = [this](const char *name) {
        const Field *f = Query1->findField(QString::fromLatin1(name));
        return f ? f->asString().trimmed() : QString();
    };
    // A field marked already keeps its box, so that the mark can be taken off.
    const Field *event = Query1->findField(QStringLiteral("Event"));
    if (event && event->asBoolean())
        return true;
    if (type != QStringLiteral("字符"))
        return false;
    const QString title = text("TableName");
    const QString field = text("EField");
    if (title.isEmpty() || field.isEmpty())
        return false;
    // The line break keeps the parts apart: without it "ab" with "c" and "a" with "bc" would share
    // one key.
    const QString key = title + u'\n' + field;
    auto known = m_storedDates.constFind(key);
    if (known == m_storedDates.constEnd()) {
        // A failed lookup is remembered as Other like a real answer, so moving through the rows
        // does not repeat it, and the field gets no reminder. The answer is kept in m_storedDates,
        // so each title and field is read once.
        StoredDates stored = StoredDates::Other;
        try {
            stored = StoredDatesOf(readDictApp(title).table, field);
        } catch (const std::exception &) {
            // No table, or no such column: nothing to remind of.
        }
        known = m_storedDates.insert(key, stored);
    }
    const Field *size = Query1->findField(QStringLiteral("FieldSize"));
    return ReminderOfferedForText(*known, text("Cfield"), size ? size->asInteger() : 0);
}

void TfrmDict::DBRadioGroup1Change()
{
    // An empty query has no record to go by, so the groups stay as they are; an insert into an
    // empty set does have one, hence the second test.
    if (!Query1->active() || (Query1->isEmpty() && !Query1->isEditing()))
        return;
    const int source = RadioButtons->checkedId();
    LookupGroup->setVisible(source == 0);
    RangeMemo->setVisible(source == 1);
    // Shown for id 2 and also for -1, which checkedId gives while no button is checked.
    RangeGroup->setVisible(source != 0 && source != 1);
}

void TfrmDict::DBComboBox3Change(const QString &table)
{
    if (table.trimmed().isEmpty())
        return;
    static const QList<FieldKind> offered = {
        FieldKind::String,   FieldKind::WideString, FieldKind::FixedChar, FieldKind::SmallInt,
        FieldKind::Integer,  FieldKind::Word,       FieldKind::LargeInt,  FieldKind::Boolean,
        FieldKind::Float,    FieldKind::Currency,   FieldKind::BCD,       FieldKind::Date,
        FieldKind::Time,     FieldKind::DateTime,   FieldKind::Bytes,     FieldKind::VarBytes,
        FieldKind::AutoInc};
    QStringList names;
    try {
        // This runs on each change of the text, so a name half typed can fail here; hence the
        // silent return below.
        for (const TableColumn &c : columnsOfTable(table.trimmed())) {
            if (offered.contains(c.kind))
                names << c.name;
        }
    } catch (const std::exception &) {
        return;   // a table that cannot be opened offers nothing new
    }
    for (QComboBox *box : {cbFromField, cbChildField}) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(names);
    }
    // The first name chosen, as a typed choice that the post writes.
    if (!names.isEmpty() && DBComboBox3->hasFocus()) {
        // Reached only while DBComboBox3 has the focus; a text change that comes without it, as
        // from loading a record, chooses nothing.
        cbFromField->setCurrentIndex(0);
        cbChildField->setCurrentIndex(0);
    }
}

void TfrmDict::reopenQuery()
{
    Binder->load();
    Query1->close();
    Query1->open();
}

void TfrmDict::btnNewClick()
{
    const QString title = SelectedTitle;
    Query1->DisableControls();
    try {
        ImportTableFields(title);
        reopenQuery();
    } catch (const std::exception &e) {
        Query1->EnableControls();
        TiqApplication::reportError(Db::ErrorText(e));
        return;
    }
    Query1->EnableControls();
    // Reached only after success; after a failure the button stays enabled for another try.
    btnNew->setEnabled(false);
}

void TfrmDict::btnRefreshClick()
{
    const QScopedValueRollback<bool> deleting(DeletingAll, true);
    try {
        // An open edit is dropped first, since its row may be deleted or changed by the refresh.
        if (Query1->isEditing())
            Query1->cancel();
        RefreshDictionary(SelectedTitle);
        // Runs after a cancelled refresh too; the transaction was rolled back, so the same rows
        // come back.
        Query1->requery();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void TfrmDict::btnDeleteClick()
{
    const QString set = HeaderLabel->toolTip();
    if (Msg::show(QStringLiteral("是否确定要删除[") + set + QStringLiteral("]的数据集合?"),
                  Msg::DefaultCaption, Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    // Reset on every way out, so that later single deletes ask again.
    const QScopedValueRollback<bool> deleting(DeletingAll, true);
    try {
        if (Query1->isEditing())
            Query1->cancel();
        // The rows go by one statement on the connection, not through Query1, so the requery is
        // needed to take them off the grid.
        DeleteDictionarySet(set);
        Query1->requery();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void TfrmDict::btnEditClick()
{
    try {
        // A row that cannot be posted keeps its edit: reopening would lose the typed values.
        if (Query1->isEditing() && !Query1->post())
            return;
        const int at = Query1->recNo();
        Query1->close();
        Query1->open();
        EditToggle = !EditToggle;
        // A click has already flipped the checkable button, while mnuEdit calls this without
        // touching it; setting the state from EditToggle makes both ways agree.
        btnEdit->setChecked(EditToggle);
        if (at > 0)
            Query1->setRecNo(at);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void TfrmDict::btnExcelClick()
{
    QString written;
    if (!GridExportToExcel(*DBGrid1, OutputGate::exportOutsideApplications(),
                           this, m_exportChooser, &written))
        return;
    Msg::show(written + QStringLiteral("文件已生成!"), QStringLiteral("系统提示！"),
              Msg::Icon::Information, Msg::Ok);
}

void TfrmDict::PrintClick()
{
    GridPrinter printer(*DBGrid1);
    printer.PageFooter.center = QStringLiteral("第&[page]页");
    printer.preview(OutputGate::printOutsideApplications(), this);
}

void TfrmDict::AboutClick()
{
    const QStringList lines = {
        QStringLiteral("【数据字典主要功能】"),
        QString(),
        QStringLiteral("◆数据项约束：唯一、值非空、只读、取值范围、自动编码；"),
        QStringLiteral("◆数据项缺省值：初始值、当前日期、年、月、日、星期几；"),
        QStringLiteral("◆下拉列表：自定义、来自数据表；"),
        QStringLiteral("◆数值项统计：求和、平均值、计数；"),
        QStringLiteral("◆数据项统计：包括日期字段范围统计；"),
        QStringLiteral("◆日期字段提醒：时间提醒、生日提醒；"),
        QStringLiteral("◆用户授权访问：窗口读写属性、用户访问权限；"),
        QStringLiteral("◆其他功能；"),
        QString(),
        QStringLiteral("数据字典中不支持数据表结构的修改，如果需要调整，可以通过修改后台数据库的结构"
                       "来完成〖参照开发手册〗。")};
    Msg::info(lines.join(u'\n'));
}

void TfrmDict::mnuPropertyClick(QTreeWidgetItem *node)
{
    if (!node || TreeView1->topLevelItemCount() == 0 || nodeKind(node) == 0)
        return;
    const QString title = node->text(0);
    std::optional<AppRecord> found;
    try {
        // The second argument tells a node that has only a flag ("1") from one with a first table
        // ("0"); kind 0 was turned away above.
        found = LoadAppForProperties(title, nodeKind(node) == 2 ? QStringLiteral("1")
                                                                : QStringLiteral("0"));
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
        return;
    }
    if (!found) {
        Msg::error(QStringLiteral("程序不存在，或打开错误！"));
        return;
    }
    ShowAppProperty(title, found->id, true);
}

void TfrmDict::SpeedButton1Click()
{
    if (Query1->active() && Query1->state() == DataSetState::Edit) {
        // Yes saves and closes, No drops the edit and closes, Cancel goes back to the window with
        // the edit still open.
        const Msg::Button answer =
            Msg::show(QStringLiteral("正在编辑数据字典，要保存退出吗?"), Msg::DefaultCaption,
                      Msg::Icon::Question, Msg::Yes | Msg::No | Msg::Cancel);
        if (answer == Msg::Cancel)
            return;
        if (answer == Msg::Yes) {
            try {
                // The text still in the controls must reach the record before the post; if either
                // step is refused the window stays open.
                if (!Binder->writePending() || !Query1->post())
                    return;
            } catch (const std::exception &e) {
                // The typed values stay for another try.
                TiqApplication::reportError(Db::ErrorText(e));
                return;
            }
        } else {
            Query1->cancel();
        }
    }
    accept();
}

void TfrmDict::DBEdit1Exit()
{
    // Without an open query or a Type column the type is empty, and DefaultValueError then accepts
    // any text.
    const Field *typeField = Query1->active() ? Query1->findField(QStringLiteral("Type")) : nullptr;
    const QString message =
        DefaultValueError(typeField ? typeField->asString() : QString(), DBEdit1->text());
    if (message.isEmpty())
        return;
    Msg::error(message);
    // The focus goes back with the text selected, so the user can type over the refused value at
    // once.
    DBEdit1->setFocus();
    DBEdit1->selectAll();
}

void TfrmDict::DBEdit6Exit()
{
    // Compared are the texts in the edits, not the record, as the values may not have been written
    // yet.
    if (!RangeInverted(edMinValue->text(), DBEdit6->text()))
        return;
    Msg::error(QStringLiteral("输入范围错误!"));
    DBEdit6->setFocus();
}

bool TfrmDict::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move to another control of the window is a leaving: the message box itself takes
    // the focus away from the window and would ask again.
    if (event->type() == QEvent::FocusOut && !m_checking
        && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // The message box and setFocus in the checks move the focus again; with m_checking set, a
        // FocusOut raised meanwhile starts no second check.
        const QScopedValueRollback<bool> guard(m_checking, true);
        // Leaving DBEdit6 checks the range; leaving one of the other four watched edits checks the
        // default value in DBEdit1.
        if (watched == DBEdit6)
            DBEdit6Exit();
        else
            DBEdit1Exit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmDict::Execute()
{
    // The window lives on the stack: exec returns when it is closed, and the window, its query and
    // its controls go with the scope.
    TfrmDict window;
    window.exec();
}
