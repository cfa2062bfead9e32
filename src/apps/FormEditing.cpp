/*
 * Makes a data form work on the records behind it, joining its controls to the current data set.
 * InstallFormEditing registers a hook that gives a form one editor object, whose activate step
 * finds the controls by property and object name, connects them, enters the form's mode and shows
 * the first record. From then on control events write into fields through startEditing, while
 * signals of the data source lead back to recordDisplay, which refreshes buttons, texts and detail
 * rows. Drop-down entries have the shape "code|description": the user sees the description, the
 * field stores the code. The opening application is described by the CurApp globals, which must be
 * set before a form is activated.
 */
#include "apps/FormEditing.h"

#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormSearch.h"
#include "apps/designer/Panelsizerok.h"
#include "core/ClassTree.h"
#include "core/CoreSql.h"
#include "core/DictLookup.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/UserLogin.h"
#include "grid/Attachments.h"
#include "grid/CarryFields.h"
#include "grid/EditRules.h"
#include "grid/FileChoice.h"
#include "grid/GridRules.h"
#include "grid/Membership.h"
#include "grid/printset.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "platform/ui/RichTextBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTextEdit>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace FormEditing {

// Builds the text of an attachment edit: data with the extension "doc" gives "包含附件(doc)|双击打开".
// Both texts for missing data begin with "无附件", and the menu's open command tests for that
// beginning, so the two must change together.
QString AttachmentText(bool hasData, const QString &extension, bool modifyVisible)
{
    if (!hasData)
        return modifyVisible ? QStringLiteral("无附件,鼠标右键编辑") : QStringLiteral("无附件");
    if (extension.isEmpty())
        return QStringLiteral("包含附件");
    return QStringLiteral("包含附件(") + extension + QStringLiteral(")|双击打开");
}

// Takes the part before the first bar, trimmed: "01|Sales" gives "01". A text without a bar counts
// as its own code.
QString EntryCode(const QString &entry)
{
    const qsizetype bar = entry.indexOf(u'|');
    return (bar < 0 ? entry : entry.left(bar)).trimmed();
}

// Splits at the first bar, so "01|A|B" gives "A|B". Unlike the code, the description is not
// trimmed, and StoredCode compares it exactly as it stands.
QString EntryDescription(const QString &entry)
{
    const qsizetype bar = entry.indexOf(u'|');
    return bar < 0 ? entry : entry.mid(bar + 1);
}

// Finds the code to store in two passes, codes and whole entries before descriptions. With the
// entries "1|2" and "2|3", the text "2" therefore stays the code "2" and is not taken for the
// description of "1".
QString StoredCode(const QStringList &entries, const QString &shown)
{
    for (const QString &e : entries) {
        // An entry without a bar has no separate code, so it is left to the last line, which
        // returns the text as shown.
        if (e.indexOf(u'|') < 0)
            continue;
        if (e == shown || EntryCode(e) == shown.trimmed())
            return EntryCode(e);
    }
    for (const QString &e : entries)
        if (e.indexOf(u'|') >= 0 && EntryDescription(e) == shown)
            return EntryCode(e);
    // A text matching no entry is kept as typed, except that one with a bar is cut to its code
    // part.
    return shown.contains(u'|') ? EntryCode(shown) : shown;
}

// An empty result means that the list has no such code; callers then leave the control's text
// alone.
QString DescriptionOfCode(const QStringList &entries, const QString &code)
{
    for (const QString &e : entries)
        if (e.indexOf(u'|') >= 0 && EntryCode(e) == code)
            return EntryDescription(e);
    return {};
}

// Returns the message to show, or an empty string when the text is acceptable. The bounds
// themselves are allowed: for 1 to 100, "100" passes and "0" is refused. Empty or non-numeric text
// passes too, since this checks the range and not the form of a number.
QString RangeRefusal(const QString &text, double minimum, double maximum)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || (v >= minimum && v <= maximum))
        return {};
    // Whole bounds show without decimals: "1至100", not "1.00至100.00".
    const auto bound = [](double d) { return QString::number(d, 'g', 15); };
    return QStringLiteral("输入值非法!其范围为:") + bound(minimum) + QStringLiteral("至")
           + bound(maximum);
}

// Reads the rules for one title. The order by id matters, because linkedFields stops at the first
// rule that fits. A database error goes to the caller.
QList<LinkedFieldRule> LoadLinkedFields(const QString &title)
{
    QSqlQuery q = Db::run(Db::shared(),
        QStringLiteral("select EField,FromTable,FromFieldName,childField,RField from usys_dict"
                       " where ")
            + CoreSql::titleTest(QStringLiteral("TableName"), QStringLiteral(":Title"), title)
            + QStringLiteral(" order by id"),
        {{QStringLiteral(":Title"), title}});
    QList<LinkedFieldRule> rules;
    while (q.next()) {
        LinkedFieldRule r;
        r.EField = q.value(0).toString().trimmed();
        r.FromTable = q.value(1).toString().trimmed();
        r.FromFieldName = q.value(2).toString().trimmed();
        r.ChildField = q.value(3).toString().trimmed();
        r.RField = q.value(4).toString().trimmed();
        // A rule needs a column to select and a field to fill; a row lacking either is dropped
        // here, so later code can build its query without checking.
        if (r.RField.isEmpty() || r.ChildField.isEmpty())
            continue;
        // "code,name": the rows are found by the second column.
        if (const qsizetype comma = r.FromFieldName.indexOf(u','); comma >= 0)
            r.FromFieldName = r.FromFieldName.mid(comma + 1).trimmed();
        rules << r;
    }
    return rules;
}

// Selects the values of ChildField from the rows whose FromFieldName equals the value. Table and
// column names cannot be bound as parameters, so they go through quotedName, while the value is
// bound. No order is asked for, so callers must not rely on one.
QStringList DistinctValues(const LinkedFieldRule &rule, const QString &value)
{
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("Select distinct ")
                                   + CoreSql::quotedName(rule.ChildField)
                                   + QStringLiteral(" from ") + CoreSql::quotedName(rule.FromTable)
                                   + QStringLiteral(" where ")
                                   + CoreSql::quotedName(rule.FromFieldName)
                                   + QStringLiteral("=:HostField"),
                               {{QStringLiteral(":HostField"), value}});
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// Opens the picker's rows by trying ever simpler queries: the stored statement or else the whole
// table, then the full filter, then the department condition alone. Where the filter held the
// department condition, giving it up ends in no rows. An error from the last attempt reaches the
// caller.
void OpenPickerRows(DataSet &rows, const QString &fromTable, const QString &fromTableSql,
                    const QString &lookupFilter, const QString &deptCondition)
{
    // The set is closed and its filter switched off before the new statement goes in, so nothing
    // of a failed attempt carries over to the next one.
    const auto openOrRaise = [&rows](const QString &sql, const QString &filter) {
        rows.close();
        rows.setFiltered(false);
        rows.setFilter(filter);
        rows.setFiltered(!filter.isEmpty());
        rows.setSql(sql);
        rows.open();
    };
    // Turns a failed open into false, which lets the steps below try one query after another.
    const auto opens = [&openOrRaise](const QString &sql, const QString &filter) {
        try {
            openOrRaise(sql, filter);
            return true;
        } catch (const DbError &) {
            return false;
        }
    };
    // A stored statement is written in the library's old dialect (Jet functions, #dates#).
    QString sql = Db::dialect().rewriteJet(fromTableSql.trimmed());
    // This open is a trial of the stored statement without a filter; the steps below open the set
    // again with the filter that applies. An empty or failing statement is replaced by the plain
    // table.
    if (sql.isEmpty() || !opens(sql, QString()))
        sql = QStringLiteral("select * from ") + CoreSql::quotedName(fromTable);
    const QString filter = lookupFilter.trimmed();
    if (!filter.isEmpty() && opens(sql, filter))
        return;
    // Reached when the filter is empty or failed. For a filter such as "dept='A' and x=1" on a
    // table without x, the rows are tried again with "dept='A'" alone, so the limit to the
    // department survives the loss of the rest.
    if (!deptCondition.isEmpty() && filter.contains(deptCondition)) {
        if (!opens(sql, deptCondition))
            openOrRaise(sql, QStringLiteral("1=0"));   // no rows rather than every department's
        return;
    }
    // No department condition is at stake here, so the rows are opened unfiltered.
    openOrRaise(sql, QString());
}

} // namespace FormEditing

namespace {

using namespace FormEditing;

// The data form's carry list shows the platform's captions of its fields.
const QString CarryLookupTitle = QStringLiteral("tiq2000 通用信息管理平台");

// The drop-down's activated handler compares the chosen item with this text, so the item in the
// list must read exactly the same.
const QString PickerEntry = QStringLiteral("列表选择...");

// The data field a control is bound to, kept as a dynamic property. It is empty for a control
// without one, which the code below uses as the test for an unbound control.
QString fieldOf(const QObject *w) { return w->property("fieldName").toString(); }

QStringList entriesOf(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The card at work on records: it lives as long as the form and is its child.
class FormRecordEditor : public QObject
{
public:
    explicit FormRecordEditor(TfrmMdiChildNew &form) : QObject(&form), m_form(form) {}
    // The hook captures this object, so it has to be taken off the set before the object goes. If
    // the set was destroyed first, the guarded pointer is null and there is nothing to remove.
    ~FormRecordEditor() override
    {
        if (m_hooked)
            m_hooked->removeUpdateRecordHook(m_hookId);
    }

    void activate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Asked afresh on each use, because another set can be switched in behind the form. The result
    // can be null, so callers test it before use.
    DataSet *dataSet() const { return m_form.dataSource()->dataSet(); }
    // Looks a form action up by object name. Forms differ in the actions they have, so null is an
    // ordinary result.
    QAction *action(const char *name) const
    {
        return m_form.findChild<QAction *>(QLatin1String(name));
    }
    void enterMode();
    void recordDisplay();
    void attachmentTexts();
    bool storeListCodes();
    void comboExit(QComboBox *c);
    void checkNumberRange(QLineEdit *e);
    void confirmAndClose();
    void append();
    bool startEditing(DataSet *ds);
    void showPictureOf(QLabel *l, const QByteArray &bytes, bool placeholder);
    void insertPicture(QLabel *l);
    void displayPicture(QLabel *l);
    void savePicture(QLabel *l);
    void confirmMembership();
    void clearPicture(QLabel *l);
    void scanPicture(QLabel *l);
    bool mayChangePictures() const;
    void comboChange(QComboBox *c, const QString &text);
    void hideSearchList();
    void lookupFill(QComboBox *c, const QString &text);
    void searchListChosen(QListWidgetItem *item);
    void pickRecord(QComboBox *c);
    void showFieldEntry(QComboBox *c);
    void linkedFields(QComboBox *c, const QString &text);
    void FillDistinctValues(const LinkedFieldRule &rule, const QString &value);
    QWidget *controlOf(const QString &field) const;
    bool designOn() const;
    void dateEnter(QLineEdit *e);
    void dateExit(QLineEdit *e);
    void dateChosen(const QDate &date);
    void memoInsertFile(QPlainTextEdit *memo);
    void memoEditWindow(QPlainTextEdit *memo);
    QWidget *memoPanel();
    void buildCarryPanel();
    void attachmentMenu(QLineEdit *e);
    void fillCarryList();

    // When the form deletes its children, its own part has already been destroyed, so the
    // destructor above must not use this reference.
    TfrmMdiChildNew &m_form;
    // The set that received the hook at activation. It is kept apart from dataSet() because the
    // form may show another set by the time the hook is removed.
    QPointer<DataSet> m_hooked;
    int m_hookId = 0;
    // The drop-downs marked as value lists, in field order. Their descriptions are turned back
    // into codes by storeListCodes.
    QList<QPointer<QComboBox>> m_valueLists;
    QList<QPointer<QLineEdit>> m_ranged;
    // Edits that stand for an attachment: they show a text about it, not the field's content, and
    // have their own right-button menu.
    QList<QPointer<QLineEdit>> m_attachments;
    QList<QPointer<QLabel>> m_pictures;
    // One list shared by the drop-downs. It belongs to the parent of the drop-down last typed in
    // and is rebuilt when that parent changes.
    QPointer<QListWidget> m_searchList;
    QString m_lookupField;   // LookupField: the data field of the drop-down last entered
    QString m_lookupFilter;  // LookupFilter: the filter the form was opened with
    QList<LinkedFieldRule> m_linkedRules;   // LinkedFieldRules
    // Edits bound to date or date-time fields; gaining the focus brings the picker under them.
    QList<QPointer<QLineEdit>> m_dates;
    // Its tooltip is more than a hint: it holds the name of the field that dateChosen writes to.
    QPointer<QDateEdit> m_picker;         // DateTimePicker1
    QPointer<QLineEdit> m_narrowed;       // the date edit the picker lies under
    QPointer<QWidget> m_memoPanel;        // MemoPanel
    // The field the memo panel was opened for. The panel is shared by the memos, so its OK button
    // depends on this name being set at each opening.
    QString m_memoField;
    QPointer<QListWidget> m_carryList;    // FieldListBox
    QPointer<QCheckBox> m_carryOn;        // chkcarry
    bool m_refusing = false;   // a range message is up: its focus change checks nothing
};

// Collects the controls, connects them, and last of all enters the mode and displays the record.
// The signal connections come before enterMode, so the moves and state changes it causes already
// reach recordDisplay.
void FormRecordEditor::activate()
{
    // Orders controls by the ordinal of their field. A control without that property counts as 0
    // and comes to the front.
    const auto sorted = [](auto list) {
        std::sort(list.begin(), list.end(), [](QObject *a, QObject *b) {
            return a->property("fieldOrdinal").toInt() < b->property("fieldOrdinal").toInt();
        });
        return list;
    };
    for (QComboBox *c : sorted(m_form.findChildren<QComboBox *>()))
        if (c->property(ValueListProperty).toBool()) {
            m_valueLists << c;
            c->installEventFilter(this);
        }
    // One pass serves two purposes: edits with a range property are watched for leaving, and edits
    // that are form controls, have a field and are named "Edit..." are taken as attachments.
    for (QLineEdit *e : sorted(m_form.findChildren<QLineEdit *>())) {
        if (e->property(RangeMinProperty).isValid()) {
            m_ranged << e;
            e->installEventFilter(this);
        }
        if (e->property("formKind").isValid() && !fieldOf(e).isEmpty()
            && e->objectName().startsWith(QLatin1String("Edit")))
            m_attachments << e;
    }
    for (QLabel *l : sorted(m_form.findChildren<QLabel *>()))
        if (l->objectName().startsWith(QLatin1String("DBImage")))
            m_pictures << l;
    for (QLabel *l : std::as_const(m_pictures)) {
        // With this policy Qt builds the context menu from the label's own actions, so adding the
        // actions below is enough.
        l->setContextMenuPolicy(Qt::ActionsContextMenu);
        // The action is a child of its label and goes with it. The command is passed as a member
        // pointer, so the five entries share this one piece of wiring.
        const auto item = [this, l](const char *name, const QString &text,
                                    void (FormRecordEditor::*command)(QLabel *)) {
            auto *a = new QAction(text, l);
            a->setObjectName(QLatin1String(name));
            l->addAction(a);
            connect(a, &QAction::triggered, this, [this, l, command] {
                if (l)
                    (this->*command)(l);
            });
        };
        item("N5", QStringLiteral("插入图像"), &FormRecordEditor::insertPicture);
        item("DisplayPict", QStringLiteral("显示图像"), &FormRecordEditor::displayPicture);
        item("N3", QStringLiteral("保存图像"), &FormRecordEditor::savePicture);
        item("N7", QStringLiteral("清除图像"), &FormRecordEditor::clearPicture);
        item("N32", QStringLiteral("图像扫描"), &FormRecordEditor::scanPicture);
    }
    // The field kind decides which edits get the date picker, so this needs a set at activation;
    // without one no edit is registered.
    if (DataSet *ds = dataSet()) {
        for (QLineEdit *e : m_form.findChildren<QLineEdit *>()) {
            const Field *f = fieldOf(e).isEmpty() ? nullptr : ds->findField(fieldOf(e));
            if (f && (f->kind() == FieldKind::Date || f->kind() == FieldKind::DateTime)) {
                m_dates << e;
                e->installEventFilter(this);
            }
        }
    }
    for (QPlainTextEdit *memo : m_form.findChildren<QPlainTextEdit *>()) {
        if (fieldOf(memo).isEmpty())
            continue;
        auto *insert = new QAction(QStringLiteral("插入文件"), memo);
        insert->setObjectName(QStringLiteral("N1"));
        connect(insert, &QAction::triggered, this, [this, memo] { memoInsertFile(memo); });
        auto *window = new QAction(QStringLiteral("编辑窗口"), memo);
        window->setObjectName(QStringLiteral("N2"));
        connect(window, &QAction::triggered, this, [this, memo] { memoEditWindow(memo); });
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(memo, &QWidget::customContextMenuRequested, memo,
                [memo, insert, window](const QPoint &at) {
                    // The standard menu belongs to the caller and is made anew for each request,
                    // hence delete on close. The two added actions belong to the memo, so they
                    // outlive the menu. Since popup returns at once, the menu must live on the
                    // heap.
                    QMenu *menu = memo->createStandardContextMenu();
                    menu->addSeparator();
                    menu->addAction(insert);
                    menu->addAction(window);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(memo->mapToGlobal(at));
                });
    }
    for (QComboBox *c : m_form.findChildren<QComboBox *>()) {
        if (fieldOf(c).isEmpty())
            continue;
        // A value list was already given this filter above. Qt keeps one registration per filter
        // object, so its events are still handled once.
        c->installEventFilter(this);
        // A fixed drop-down has no line edit. textEdited reports typing but not setEditText, so
        // completing the text in comboChange does not start this again. That completion is also
        // why the two later calls read currentText() afresh instead of using the typed text.
        if (c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c](const QString &text) {
                comboChange(c, text);
                lookupFill(c, c->currentText());
                linkedFields(c, c->currentText());
            });
        // activated comes from the user's choice, not from code that sets the index. The picker
        // entry is a command and not a value, so it must return before the lookups.
        connect(c, &QComboBox::activated, this, [this, c](int i) {
            const QString text = c->itemText(i);
            if (text == PickerEntry) {
                pickRecord(c);
                return;
            }
            lookupFill(c, text);
            linkedFields(c, text);
        });
    }
    // Copied now, because pickRecord needs the filter of the opening moment, while the global can
    // be changed afterwards.
    m_lookupFilter = CurAppFilter;
    try {
        m_linkedRules = LoadLinkedFields(CurAppTitle);
    } catch (const DbError &) {
        // a form without linked fields still edits
    }

    if (auto *bar = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar1"))) {
        // "读身份证" reads no card here: a reader is an outside device this system has none of.
        QAction *sfz = bar->addAction(QStringLiteral("读身份证"));
        sfz->setObjectName(QStringLiteral("btnsfz"));
        sfz->setVisible(CurAppTitle == QStringLiteral("进门信息登记")
                        || CurAppTitle == QStringLiteral("车辆进门登记"));
        QAction *fz = bar->addAction(QStringLiteral("转正"));
        fz->setObjectName(QStringLiteral("btnFz"));
        // Offered to user levels 0 and 1 on this one window title. Whether it can be pressed
        // depends on there being a record, which recordDisplay settles.
        fz->setVisible((CurUserLevel == 0 || CurUserLevel == 1)
                       && m_form.windowTitle() == QStringLiteral("拟入党信息表"));
        connect(fz, &QAction::triggered, this, [this] { confirmMembership(); });
    }
    for (const char *name : {"btns1", "btnRightOk"})
        if (QAction *ok = action(name))
            connect(ok, &QAction::triggered, this, [this] { confirmAndClose(); });
    // This button adds a plain record even in carry mode, unlike btnAdd below.
    if (QAction *add = action("BitBtn3"))
        connect(add, &QAction::triggered, this, [this] { append(); });
    buildCarryPanel();
    for (QLineEdit *e : std::as_const(m_attachments)) {
        attachmentMenu(e);
        e->installEventFilter(this);
    }
    if (QAction *add = action("btnAdd"))
        connect(add, &QAction::triggered, this, [this] {
            // DataSetInsert1Execute: a carried record in carry mode.
            DataSet *ds = dataSet();
            if (ds && m_carryOn && m_carryOn->isChecked() && m_carryList)
                CarryFields::AddCarriedRecord(*ds, *m_carryList, CarryLookupTitle, false);
            else
                append();
        });
    // The form itself is watched for its Close event, when the choice of carried fields is saved.
    m_form.installEventFilter(this);
    if (QAction *del = action("btnDelete"))
        connect(del, &QAction::triggered, this, [this] {
            if (DataSet *ds = dataSet(); ds && !ds->isEmpty()) {
                try {
                    ds->deleteRecord();
                } catch (const DbError &e) {
                    Msg::error(e.message());
                }
            }
        });

    // The rules of the records the form shows came with their sets: the grid's on the grid's
    // set, the form's own (LoadDataFormRules) on the sets the form made.
    if (DataSet *ds = dataSet()) {
        // The set is remembered together with the hook's id, since removing the hook later needs
        // both.
        m_hooked = ds;
        m_hookId = ds->addUpdateRecordHook([this] { return storeListCodes(); });
    }
    DataSource *src = m_form.dataSource();
    for (auto signal : {&DataSource::scrolled, &DataSource::recordChanged})
        connect(src, signal, this, [this] { recordDisplay(); });
    connect(src, &DataSource::stateChanged, this, [this] { recordDisplay(); });
    connect(src, &DataSource::dataSetChanged, this, [this] { recordDisplay(); });
    // Another set behind the form (query mode on or off): its record, its detail rows.
    connect(src, &DataSource::dataSetSwitched, this, [this] { recordDisplay(); });
    // The display call after it is needed as well: entering a mode may cause no signal, for
    // example when the record does not move, and the controls would then not be refreshed.
    enterMode();
    recordDisplay();
}

} // namespace

// Fills the rule lists and the context for the form's own query, and does nothing for a form
// without one. A database error ends the reading of the lists: those already read are kept, the
// rest stay as they were, and the context is still filled.
void LoadDataFormRules(TfrmMdiChildNew &form, RecordRules &rules)
{
    DataSet *q = form.query();
    if (!q)
        return;
    EditRules::Lists &l = rules.lists;
    try {
        // The dictionary functions take the field names as one comma-separated text and return
        // their results as lines separated by CR LF, in variables reused from call to call.
        const QString fields = q->fieldNames().join(u',');
        QString text, names, captions;
        GetDefaultValues(CurAppTitle, fields, text);
        // Blank lines stay here as entries, so "A", a blank line and "B" make three, whereas the
        // lists below would make two. The test for empty text is needed because splitting it would
        // give one empty entry.
        l.defaults = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
        GetUniqueFields(CurAppTitle, fields, text);
        l.unique = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        GetAutoAddFields(CurAppTitle, fields, text);
        l.autoAdd = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The captions come out before the names, in the reverse order of their use below; both
        // are strings, so the compiler would not notice a swap.
        GetRequiredFields(CurAppTitle, fields, captions, names);
        l.required = names.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        l.requiredCaptions = captions.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    } catch (const DbError &) {
    }
    // The rights and the field rights were read when the form opened (AppRecordSets).
    EditRules::Context &c = rules.context;
    c.host = EditRules::Host::DataForm;
    c.app.title = CurAppTitle;
    c.app.fieldList = CurAppFieldList;
    c.app.ddlSql = CurAppDDLSQL;
    c.app.ddlHint = CurAppDDLHint;
    c.table = CurDataFormTable;
    c.caption = form.windowTitle();
    c.deptFilter = form.DeptCondition();
    c.appFilter = CurAppFilter;
    // The department field is set only together with a department condition, so the two are either
    // both in force or both absent.
    c.deptField = c.deptFilter.isEmpty() ? QString() : CurAppDeptField.trimmed();
    c.department = CurUserGroup;
    c.source = form.dataSource();
    // A record added under a node of the class tree takes the node's value, as in the grid
    // window: the form's query holds that node's rows only.
    c.treeFilter = [&form] {
        // Evaluated at the time of the call, so it follows the tree's current node. It refers to
        // the form, so the rules must not be used after the form is gone.
        FormSearch *search = FormSearch::of(form);
        QTreeWidget *tree = search ? search->tree() : nullptr;
        return tree ? BuildTreeFilter(tree, form.query()) : QString();
    };
    // A form without a search tree passes null on to TreePlaceOf.
    c.treePlace = [&form] {
        FormSearch *search = FormSearch::of(form);
        return TreePlaceOf(search ? search->tree() : nullptr);
    };
}

namespace {

// Brings the set into the state the form was opened for: a new record, editing, viewing, or plain
// browsing from the first record for another mode. A database error is shown and the form stays
// open.
void FormRecordEditor::enterMode()
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    const QString mode = m_form.Mode();
    // Only a bookmark of the set's current opening is taken; "add" never moves to one.
    const auto toBookmark = [ds] {
        // The bookmark is a global set elsewhere, so it may be null or belong to an earlier
        // opening; then the current record stays.
        if (!GridBookmark.isNull() && ds->bookmarkValid(GridBookmark))
            ds->gotoBookmark(GridBookmark);
    };
    try {
        if (mode == QStringLiteral("add")) {
            ds->append();
        } else if (mode == QStringLiteral("edit")) {
            if (!ds->isEmpty()) {
                // The defaults fill the empty default fields; going to the bookmark stores
                // a record they changed.
                ds->edit();
                toBookmark();
                // If going to the bookmark stored the changed record, editing ended with it; the
                // record arrived at is then put into editing again.
                if (!ds->isEditing())
                    ds->edit();
            }
        } else if (mode == QStringLiteral("display")) {
            if (QToolBar *right = m_form.findChild<QToolBar *>(QStringLiteral("ToolBarRight")))
                right->show();
            // Viewing confirms nothing, so both confirm buttons are switched off; recordDisplay
            // does not touch them and they stay off.
            for (const char *name : {"btns1", "btnRightOk"})
                if (QAction *ok = action(name))
                    ok->setEnabled(false);
            toBookmark();
        } else {
            // This count stands until recordDisplay writes the position beside it.
            m_form.statusBar()->showMessage(QStringLiteral("记录数:")
                                            + QString::number(ds->recordCount()));
            ds->first();
        }
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// Brings what surrounds the record into line with the set. It runs for moves, state changes and
// data changes alike, so it must bear being repeated and must not itself start an edit.
void FormRecordEditor::recordDisplay()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    const bool has = !ds->isEmpty();
    const bool editing = ds->isEditing();
    for (const char *name : {"btnDelete", "btnModi", "btnPrint"})
        if (QAction *a = action(name))
            a->setEnabled(has);
    for (const char *name : {"btnSave", "btnCancel"})
        if (QAction *a = action(name))
            a->setEnabled(editing);

    // The sign of a picture control: negative while it shows the placeholder.
    for (QLabel *l : std::as_const(m_pictures)) {
        // The lists hold guarded pointers, which turn null when a control is deleted from the
        // form.
        if (!l)
            continue;
        const Field *f = ds->findField(fieldOf(l));
        const bool empty = !has || !f || f->isNull() || f->asBytes().isEmpty();
        // savePicture reads this sign and refuses a negative one. A stored picture gets its sign
        // here but is not drawn by this loop.
        l->setProperty("pictureSign", empty ? -1 : 1);
        if (empty)
            showPictureOf(l, {}, true);
    }

    // The detail sets follow the record just reached, so this belongs to each refresh and not just
    // to opening.
    GridRules::RefreshDetails(*ds, m_form.DetailEntries());

    const int count = ds->recordCount();
    const int no = ds->recNo();
    // The third of 20 records shows as "3/20"; without a current record the count stands alone.
    m_form.statusBar()->showMessage(
        no <= 0 ? QString(QStringLiteral("记录数:") + QString::number(count))
                : QString(QString::number(no) + u'/' + QString::number(count)));
    if (CurRecordHints.isEmpty())
        CurRecordHints = QStringLiteral("记录数");
    if (auto *number = m_form.findChild<QLabel *>(QStringLiteral("RecordNumber")))
        number->setText(CurRecordHints + u':' + QString::number(count));

    if (QAction *fz = action("btnFz"))
        fz->setEnabled(has);

    // A value-list drop-down shows the description of the code the record holds.
    if (ds->state() != DataSetState::Edit) {
        // In the Edit state this is skipped, since it would replace the text the user is working
        // on.
        for (QComboBox *c : std::as_const(m_valueLists)) {
            if (!c)
                continue;
            const QString field = fieldOf(c);
            c->setToolTip(field);
            const Field *f = ds->findField(field);
            const QString value = has && f ? f->asString() : QString();
            // An empty value leaves the drop-down's text untouched, and its tooltip shows the
            // field name alone.
            if (value.isEmpty())
                continue;
            // The text shows the description, so the tooltip keeps the stored code visible, as in
            // "dept:01".
            c->setToolTip(field + u':' + value);
            const QString description = DescriptionOfCode(entriesOf(c), value);

            if (!description.isEmpty() && c->isEditable())
                c->setEditText(description);
        }
    }
    // On the form's own query the texts follow scrolling only outside the three modes.
    const QString mode = m_form.Mode();
    if (ds != m_form.query()
        || (mode != QStringLiteral("add") && mode != QStringLiteral("edit")
            && mode != QStringLiteral("display")))
        attachmentTexts();
}

// Relies on its caller having checked that there is a set; it does no check of its own. The texts
// are written into the edits and not into the fields.
void FormRecordEditor::attachmentTexts()
{
    DataSet *ds = dataSet();
    QAction *modify = action("btnModi");
    const bool modifyVisible = modify && modify->isVisible();
    for (QLineEdit *e : std::as_const(m_attachments)) {
        if (!e)
            continue;
        const Field *f = ds->findField(fieldOf(e));
        // The extension lies in a companion field named after the attachment field with "kzm"
        // added: "file" has "filekzm". If that field is missing, the text merely leaves the
        // extension out.
        const Field *ext = ds->findField(fieldOf(e) + QStringLiteral("kzm"));
        const bool hasData = !ds->isEmpty() && f && !f->isNull() && !f->asBytes().isEmpty();
        e->setText(AttachmentText(hasData, ext && hasData ? ext->asString().trimmed() : QString(),
                                  modifyVisible));
    }
}

// Turns what the value lists left in the record into codes. A value that is already a listed code
// maps to itself. It returns true in every case, so a field that refuses its code does not hold
// back the record.
bool FormRecordEditor::storeListCodes()
{
    DataSet *ds = dataSet();
    if (!ds)
        return true;
    for (QComboBox *c : std::as_const(m_valueLists)) {
        if (!c)
            continue;
        Field *f = ds->findField(fieldOf(c));
        if (!f || f->isNull())
            continue;
        const QString code = StoredCode(entriesOf(c), f->asString());
        // Writing just on a difference spares fields that already hold their code an assignment.
        if (code != f->asString()) {
            try {
                f->setAsString(code);
            } catch (const DbError &) {
                // passed over field by field
            }
        }
    }
    return true;
}

// On leaving a value list that shows "01|Sales", the field gets "01" and the control shows
// "Sales". A text without a bar, such as a typed description, is left for storeListCodes.
void FormRecordEditor::comboExit(QComboBox *c)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isEditing())
        return;
    const QString shown = c->currentText();
    if (!shown.contains(u'|'))
        return;
    try {
        if (Field *f = ds->findField(fieldOf(c)))
            f->setAsString(EntryCode(shown));
    } catch (const DbError &) {
    }
    // Comes after the store, so the description is what remains on show even if the field's change
    // has rewritten the control.
    c->setEditText(EntryDescription(shown));
}

void FormRecordEditor::checkNumberRange(QLineEdit *e)
{
    const QString refusal = RangeRefusal(e->text(), e->property(RangeMinProperty).toDouble(),
                                         e->property(RangeMaxProperty).toDouble());
    if (refusal.isEmpty())
        return;
    // The message box takes the focus away, which would bring another focus-out event here; the
    // flag makes eventFilter skip the check until the box is closed.
    m_refusing = true;
    Msg::error(refusal);
    m_refusing = false;
    // The text is left as typed, and the focus goes back so that the user can correct it.
    e->setFocus();
}

// Closes the form only once nothing is left unsaved. When post returns false or raises an error,
// the form stays open with the record still at hand; a set that is not being edited lets it close
// at once.
void FormRecordEditor::confirmAndClose()
{
    DataSet *ds = dataSet();
    try {
        if (ds && ds->isEditing() && !ds->post())
            return;
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    m_form.close();
}

void FormRecordEditor::append()
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    try {
        ds->append();
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// The gate in front of the field writes made by the controls: true means the record can be written
// now. An error from the set is shown here, so callers can simply give up on false.
bool FormRecordEditor::startEditing(DataSet *ds)
{
    if (!ds || !ds->active())
        return false;
    try {
        // A record already being edited or inserted is left in its state; edit() is called just
        // when neither holds.
        return ds->isEditing() || ds->edit();
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
}

// The sign follows the placeholder argument and not the decoding: bytes that are no readable image
// show the text "图像" but keep a positive sign. That is why savePicture decodes the field again.
void FormRecordEditor::showPictureOf(QLabel *l, const QByteArray &bytes, bool placeholder)
{
    l->setProperty("pictureSign", placeholder ? -1 : 1);
    QImage img;
    if (placeholder || !img.loadFromData(bytes)) {
        l->clear();
        l->setText(QStringLiteral("图像"));
        return;
    }
    // Fits the picture to the label's present size and keeps its proportions: 400 by 200 in a
    // label of 100 by 100 becomes 100 by 50.
    l->setPixmap(QPixmap::fromImage(img).scaled(l->size(), Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation));
}

// The visible modify button stands for the right to change the record; a form without that button,
// or one in design mode, refuses.
bool FormRecordEditor::mayChangePictures() const
{
    QAction *modify = action("btnModi");
    return modify && modify->isVisible() && !m_form.DesignOn();
}

void FormRecordEditor::insertPicture(QLabel *l)
{
    if (!mayChangePictures())
        return;
    const QString file = ChooseOpenFile(&m_form, QString(),
                                        QStringLiteral("All Picture Files|*.bmp;*.jpg;*.jpge"));
    if (file.isEmpty())
        return;
    const qint64 kib = QFileInfo(file).size() / 1024;
    // The size is in whole KiB, rounded down, so the question starts at 101 KiB (103424 bytes). It
    // asks whether to cancel, so a yes ends the insertion and a no goes on.
    if (kib > 100
        && Msg::confirm(QStringLiteral("建议文件大小不超过100K, 当前的文件是")
                        + QString::number(kib)
                        + QStringLiteral("K,您可以编辑后再录入。确认取消吗？")))
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        Msg::error(QStringLiteral("无法读取文件") + file);
        return;
    }
    // The file is stored as its own bytes, never re-encoded.
    const QByteArray bytes = in.readAll();
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldOf(l)) : nullptr;
    // The field is tested first, so a label without a matching field does not put the record into
    // editing for nothing.
    if (!f || !startEditing(ds))
        return;
    try {
        f->setAsBytes(bytes);
    } catch (const DbError &e) {
        Msg::error(e.message());
        return;
    }
    showPictureOf(l, bytes, false);
}

// Opens the picture window on the stored bytes, which are empty for a null field. A result of 1
// means that a picture is to be taken over from PictureFileName; with another result the record
// stays untouched.
void FormRecordEditor::displayPicture(QLabel *l)
{
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldOf(l)) : nullptr;
    const QByteArray stored = f && !f->isNull() ? f->asBytes() : QByteArray();
    if (GridExtensions::showPicture(stored, fieldOf(l)) != 1 || !f)
        return;
    QFile in(PictureFileName);
    // The file is opened before editing starts, so an unreadable file leaves the record in its
    // former state.
    if (!in.open(QIODevice::ReadOnly) || !startEditing(ds))
        return;
    const QByteArray bytes = in.readAll();
    try {
        f->setAsBytes(bytes);
    } catch (const DbError &) {
        return;
    }
    showPictureOf(l, bytes, false);
}

void FormRecordEditor::savePicture(QLabel *l)
{
    if (l->property("pictureSign").toInt() < 0)
        return;
    DataSet *ds = dataSet();
    const Field *f = ds && !ds->isEmpty() ? ds->findField(fieldOf(l)) : nullptr;
    QImage img;
    // Decoded from the field and not taken from the label, whose pixmap is already scaled down.
    if (!f || f->isNull() || !img.loadFromData(f->asBytes()))
        return;
    QString file = ChooseSaveFile(&m_form, QString(),
                                  QStringLiteral("All (*.jpg;*.bmp)|*.jpg;*.bmp|JPEG Image File "
                                                 "(*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp"),
                                  QStringLiteral("bmp"));
    if (file.isEmpty())
        return;
    // QImage picks the format from the suffix and could not save without one; "photo" therefore
    // becomes "photo.bmp".
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".bmp");
    if (!img.save(file))
        Msg::error(QStringLiteral("图像保存失败:") + file);
}

void FormRecordEditor::confirmMembership()
{
    DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return;
    try {
        ConfirmMembership(*ds);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// The placeholder appears only after the field has been cleared, so a refused change leaves the
// old picture on view.
void FormRecordEditor::clearPicture(QLabel *l)
{
    if (!mayChangePictures())
        return;
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldOf(l)) : nullptr;
    if (!f || !startEditing(ds))
        return;
    try {
        f->clear();
    } catch (const DbError &) {
        return;
    }
    showPictureOf(l, {}, true);
}

// The scan's file beside the program: "t.jpg", or "t0.jpg", "t1.jpg" ... while an old copy
// cannot be removed; empty when none can be freed.
QString freeScanFile()
{
    const QString folder = AppPaths::programFolder();
    // The value -1 stands for the name without a number, so 101 names are tried, ending with
    // "t99.jpg".
    for (int n = -1; n < 100; ++n) {
        const QString file =
            folder + u't' + (n < 0 ? QString() : QString::number(n)) + QStringLiteral(".jpg");
        // A name will do if no such file exists or the old one can be removed; the scan then
        // starts without leftovers.
        if (!QFileInfo::exists(file) || QFile::remove(file))
            return file;
    }
    return {};
}

void FormRecordEditor::scanPicture(QLabel *l)
{
    // SANE's scanner program when there is one; without it, or on any failure, the picture
    // window serves instead.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    const QString file = program.isEmpty() ? QString() : freeScanFile();
    QByteArray bytes;
    if (!file.isEmpty()) {
        QProcess scan;
        // scanimage writes the picture to its standard output, so the output is sent straight into
        // the file.
        scan.setStandardOutputFile(file);
        scan.start(program, {QStringLiteral("--format=jpeg")});
        QFile in(file);
        // The wait has no time limit. It returns false if the program could not start, and the
        // bytes then stay empty, as they do after a crash or a non-zero exit code.
        if (scan.waitForFinished(-1) && scan.exitStatus() == QProcess::NormalExit
            && scan.exitCode() == 0 && in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        // Closed before removal, because some platforms do not delete an open file.
        in.close();
        QFile::remove(file);
    }
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldOf(l)) : nullptr;
    // The bytes must decode as an image before they may reach the field. startEditing stands last,
    // so a failed scan does not put the record into editing before the picture window opens.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull() || !f || !startEditing(ds)) {
        displayPicture(l);
        return;
    }
    try {
        f->setAsBytes(bytes);
    } catch (const DbError &) {
        displayPicture(l);
        return;
    }
    showPictureOf(l, bytes, false);
}

void FormRecordEditor::hideSearchList()
{
    if (m_searchList)
        m_searchList->hide();
}

// Offers the entries that match the typed text in a list below the drop-down. A single match is
// completed into the text at once, and no match hides the list.
void FormRecordEditor::comboChange(QComboBox *c, const QString &text)
{
    // Noted even for a fixed drop-down, because searchListChosen writes to the field named here.
    m_lookupField = fieldOf(c);
    if (!c->isEditable())
        return;
    const QStringList entries = entriesOf(c);
    QWidget *parent = c->parentWidget();
    // The list is placed in the coordinates of the drop-down's parent, so it must have that same
    // parent; a drop-down in another container needs a new list.
    if (!m_searchList || m_searchList->parentWidget() != parent) {
        delete m_searchList;
        m_searchList = new QListWidget(parent);
        m_searchList->setObjectName(QStringLiteral("SearchList"));
        connect(m_searchList, &QListWidget::itemClicked, this,
                &FormRecordEditor::searchListChosen);
        connect(m_searchList, &QListWidget::itemDoubleClicked, this,
                &FormRecordEditor::searchListChosen);
    }
    QListWidget *list = m_searchList;
    list->setFont(c->font());
    const int itemHeight = list->fontMetrics().height() + 2;
    // Sized by the full number of entries, not by the matches: three entries at a row height of 18
    // give 3 * 18 + 5 = 59, and more than five give a fixed 100.
    const int height = entries.size() > 5 ? 100 : int(entries.size()) * itemHeight + 5;
    list->setGeometry(c->x(), c->y() + c->height(), c->width(), height);
    list->clear();
    const QString matches = FilterByPinyinInitials(entries, text);
    // The matches come as one text separated by carriage returns (character 13). Splitting an
    // empty text would give one empty match, hence the test.
    const QStringList found = matches.isEmpty() ? QStringList() : matches.split(QChar(13));
    list->addItems(found);
    list->show();
    list->raise();
    // With an empty text the list stays open even for one entry; otherwise deleting the text would
    // fill that entry in again at once.
    if (found.size() <= 1 && !text.isEmpty()) {
        if (found.size() == 1)
            c->setEditText(found.first());
        list->hide();
    }
}

// A value-list entry (or a bar code) fills the record from its row of the code table; a text
// that is no entry empties those fields of a new record.
void FormRecordEditor::lookupFill(QComboBox *c, const QString &text)
{
    const QString field = fieldOf(c);
    const bool barCode = field == QStringLiteral("条形码");
    DataSet *ds = dataSet();
    if (!ds || !ds->isEditing() || !(c->property(ValueListProperty).toBool() || barCode))
        return;
    // True when the text is exactly one of the items, bar and description included; a half-typed
    // text is no entry.
    const bool entry = entriesOf(c).contains(text);
    QString table, column, sql;
    std::unique_ptr<DataSet> row;
    try {
        GetFromTableInfo(CurAppTitle, field, table, column, sql);
        if (table.isEmpty())
            return;
        // "code,name": the description after the bar is looked up in the second column.
        const qsizetype comma = column.indexOf(u',');
        if (comma >= 0)
            column = column.mid(comma + 1).trimmed();
        // The entry "01|Sales" is looked up as "Sales"; a bar code has no bar and is looked up
        // whole.
        const QString value = EntryDescription(text).trimmed();
        OpenLookupQuery(row, table, column, value);
    } catch (const DbError &) {
        return;
    }
    // Three cases follow. A known entry or bar code copies its row, or changes nothing if there is
    // no row. Another text clears the same fields of a new record. In an existing record it
    // changes nothing, so typing does not wipe stored values.
    const bool copy = entry || barCode;
    if (copy && row->isEmpty())
        return;
    if (!copy && ds->state() != DataSetState::Insert)
        return;
    for (int i = 0; i < row->fieldCount(); ++i) {
        const Field *from = row->field(i);
        // The typed field itself is passed over, so the user's text is not replaced. Automatic
        // numbers belong to their own tables and are not copied on either side.
        if (from->kind() == FieldKind::AutoInc
            || from->fieldName().compare(field, Qt::CaseInsensitive) == 0)
            continue;
        Field *to = ds->findField(from->fieldName());
        if (!to || to->kind() == FieldKind::AutoInc)
            continue;
        try {
            if (copy)
                to->setValue(from->value());
            else
                to->clear();
        } catch (const DbError &) {
            // passed over field by field
        }
    }
}

// "列表选择...": a row of the code table chosen in the picker fills the record.
void FormRecordEditor::pickRecord(QComboBox *c)
{
    const QString field = fieldOf(c);
    DataSet *ds = dataSet();
    if (!ds)
        return;
    // The entry is no value: the text is cleared while the picker is up; a cancelled pick
    // shows the field's value again.
    c->setEditText(QString());
    QString table, column, sql;
    DataSet rows(Db::shared());
    try {
        GetFromTableInfo(CurAppTitle, field, table, column, sql);
        if (!table.isEmpty())
            OpenPickerRows(rows, table, sql, m_lookupFilter, m_form.DeptCondition());
    } catch (const DbError &e) {
        Msg::error(e.message());
        table.clear();
    }
    // No code table, or one that failed to open: the field's value returns to the control.
    if (table.isEmpty()) {
        showFieldEntry(c);
        return;
    }
    const auto &picker = DataFormHooks::ShowRecordPicker();
    // The order counts. The picker runs first, then the rows are checked, and editing starts last,
    // so a cancelled choice does not put the record into editing. The row that is current in the
    // set afterwards is the one copied.
    if (!picker || !picker(table, rows.Filtered() ? rows.Filter() : QString(), rows)
        || rows.isEmpty() || !startEditing(ds)) {
        showFieldEntry(c);
        return;
    }
    for (int i = 0; i < rows.fieldCount(); ++i) {
        const Field *from = rows.field(i);
        // The field "编号" is passed over along with automatic numbers, so the record keeps its own.
        if (from->kind() == FieldKind::AutoInc || from->fieldName() == QStringLiteral("编号"))
            continue;
        Field *to = ds->findField(from->fieldName());
        if (!to || to->kind() == FieldKind::AutoInc)
            continue;
        try {
            to->setValue(from->value());
        } catch (const DbError &) {
            // passed over field by field
        }
    }
    // The drop-down shows the chosen row's entry ("code,name": found by its code).
    const Field *key = rows.findField(column.section(u',', 0, 0).trimmed());
    // For a column "code,name" the key is the first part, while lookupFill searches by the second.
    Field *f = ds->findField(field);
    if (key && f) {
        const QString value = key->asString().trimmed();
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i) == value || EntryCode(c->itemText(i)) == value) {
                try {
                    // Stores the code alone, since the matching item may read "01|Sales".
                    f->setAsString(EntryCode(c->itemText(i)));
                } catch (const DbError &) {
                }
                break;
            }
    }
    showFieldEntry(c);
}

// Shows the field's present value in the drop-down again. With the value "01" and the item
// "01|Sales" an editable value list shows "Sales"; another editable one, or a value without an
// item, shows the value itself.
void FormRecordEditor::showFieldEntry(QComboBox *c)
{
    DataSet *ds = dataSet();
    const Field *f = ds && !ds->isEmpty() ? ds->findField(fieldOf(c)) : nullptr;
    const QString value = f ? f->asString() : QString();
    int at = -1;
    for (int i = 0; i < c->count() && at < 0; ++i)
        if (c->itemText(i) == value || EntryCode(c->itemText(i)) == value)
            at = i;
    // A fixed drop-down can show just its own items; the index -1 leaves it without a selection.
    if (!c->isEditable())
        c->setCurrentIndex(at);
    else if (at < 0 || !c->property(ValueListProperty).toBool())
        c->setEditText(value);
    else
        c->setEditText(EntryDescription(c->itemText(at)));
}

// The formKind property tells the form's own controls from helpers such as the search list or the
// date picker. Field names are compared without regard to case, and null means that no control
// shows the field.
QWidget *FormRecordEditor::controlOf(const QString &field) const
{
    for (QWidget *w : m_form.findChildren<QWidget *>())
        if (w->property("formKind").isValid()
            && fieldOf(w).compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void FormRecordEditor::linkedFields(QComboBox *c, const QString &text)
{
    const QString field = fieldOf(c);
    for (const LinkedFieldRule &rule : std::as_const(m_linkedRules))
        if (rule.marker.isEmpty() && rule.EField.compare(field, Qt::CaseInsensitive) == 0) {
            // The query takes the code, so "01|Sales" searches for "01". The return ends the
            // search: of two rules for one field, the one with the lower id is applied.
            FillDistinctValues(rule, EntryCode(text));
            return;
        }
}

// Puts the values found into the rule's target according to its control. A drop-down gets them as
// its items, a line edit takes the first, and a field without such a control is set when there is
// exactly one.
void FormRecordEditor::FillDistinctValues(const LinkedFieldRule &rule, const QString &value)
{
    QStringList values;
    try {
        values = DistinctValues(rule, value);
    } catch (const DbError &) {
        return;   // passed over
    }
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(rule.RField) : nullptr;
    QWidget *control = controlOf(rule.RField);
    const auto store = [this, ds, f](const QString &v) {
        if (!f || !startEditing(ds))
            return;
        try {
            f->setAsString(v);
        } catch (const DbError &) {
        }
    };
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // Refilling would report index and text changes that no user made, so the drop-down is
        // kept silent meanwhile.
        const QSignalBlocker quiet(combo);
        const QString shown = combo->currentText();
        combo->clear();
        combo->addItems(values);
        // clear() also empties the edit text, so the text from before is put back and the new
        // items are merely offered.
        if (combo->isEditable())
            combo->setEditText(shown);
        // A single value leaves no choice and is stored at once; with several the user decides.
        if (values.size() == 1)
            store(values.first());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // With nothing found, the edit keeps its text and the field its value.
        if (values.isEmpty())
            return;
        edit->setText(values.first());
        store(values.first());
    } else if (values.size() == 1) {
        store(values.first());
    }
}

void FormRecordEditor::searchListChosen(QListWidgetItem *item)
{
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(m_lookupField) : nullptr;
    if (item && f && startEditing(ds)) {
        try {
            // The whole item goes into the field, bar included; for a value list storeListCodes
            // later cuts it to the code. A double click runs this again with the same text.
            f->setAsString(item->text());
        } catch (const DbError &) {
        }
    }
    hideSearchList();
}

bool FormRecordEditor::designOn() const { return m_form.DesignOn(); }

// Lays the one shared picker under the date edit and narrows the edit by 16 pixels, so that the
// picker's button shows at its right. A read-only edit gets no picker.
void FormRecordEditor::dateEnter(QLineEdit *e)
{
    if (e->isReadOnly())
        return;
    hideSearchList();
    // Both stackUnder and the copied geometry need the picker to have the same parent as the edit,
    // so an edit in another container gets a new picker.
    if (!m_picker || m_picker->parentWidget() != e->parentWidget()) {
        delete m_picker;
        m_picker = new QDateEdit(e->parentWidget());
        m_picker->setObjectName(QStringLiteral("DateTimePicker1"));
        m_picker->setCalendarPopup(true);
        m_picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        connect(m_picker, &QDateEdit::userDateChanged, this, &FormRecordEditor::dateChosen);
    }
    // The edit served before gets its width back first, since only one narrowed edit is
    // remembered.
    if (m_narrowed && m_narrowed != e)
        dateExit(m_narrowed);
    m_picker->setFont(e->font());
    m_picker->setGeometry(e->geometry());
    m_picker->setToolTip(fieldOf(e));
    // The first ten characters drop a time part: "2024-03-05 14:30:00" is read as "2024-03-05". An
    // empty or unreadable date makes the picker start at today without storing anything.
    QDate shown = QDate::fromString(e->text().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!shown.isValid())
        shown = Clock::today();
    {
        // Setting the start date would otherwise signal a change, and dateChosen would write it
        // into the record although the user chose nothing.
        const QSignalBlocker quiet(m_picker);
        m_picker->setDate(shown);
    }
    m_picker->show();
    m_picker->stackUnder(e);
    // The edit leaves the picker's button free.
    if (m_narrowed != e) {
        // Done once per visit: without the test, a repeated focus event would take off another 16
        // pixels, while dateExit gives back 16 in total.
        e->resize(e->width() - 16, e->height());
        m_narrowed = e;
    }
}

// Gives back the 16 pixels taken in dateEnter; the two numbers must stay equal. For an edit that
// is not the narrowed one it does nothing, so extra calls do no harm.
void FormRecordEditor::dateExit(QLineEdit *e)
{
    if (m_narrowed != e)
        return;
    e->resize(e->width() + 16, e->height());
    m_narrowed = nullptr;
}

void FormRecordEditor::dateChosen(const QDate &date)
{
    DataSet *ds = dataSet();
    // The field comes from the picker's tooltip and not from the focused control, because using
    // the calendar moves the focus away from the edit.
    Field *f = ds && m_picker ? ds->findField(m_picker->toolTip()) : nullptr;
    if (f && startEditing(ds)) {
        try {
            f->setAsString(date.toString(QStringLiteral("yyyy-MM-dd")));
        } catch (const DbError &e) {
            Msg::error(e.message());
        }
    }
    if (m_picker)
        m_picker->hide();
}

void FormRecordEditor::memoInsertFile(QPlainTextEdit *memo)
{
    if (designOn())
        return;
    const QString file =
        ChooseOpenFile(&m_form, QString(), QStringLiteral("文本(*.txt)|*.txt"));
    if (file.isEmpty())
        return;
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldOf(memo)) : nullptr;
    if (!f || !startEditing(ds))
        return;
    try {
        // The file's text replaces the field's whole content; it is not inserted at the cursor.
        f->setAsString(ReadInsertedFile(file));
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// Returns the editing panel on the current page, building it when needed. The panel is reused
// while the page stays the same and rebuilt on another; null means that the form has no pages.
QWidget *FormRecordEditor::memoPanel()
{
    auto *pages = m_form.findChild<QTabWidget *>(QStringLiteral("PageControl2"));
    const QList<TSizerPanel *> surfaces = m_form.PageSurfaces();
    const int page = pages ? pages->currentIndex() : 0;
    if (surfaces.isEmpty())
        return nullptr;
    // The clamp covers a tab control without a current page, whose index is -1, and an index
    // beyond the last surface.
    QWidget *host = m_form.PageSurfaces().at(std::clamp(page, 0, int(surfaces.size()) - 1))
                        ->content();
    if (m_memoPanel && m_memoPanel->parentWidget() == host)
        return m_memoPanel;
    // Deleting the old panel takes its editor and buttons along, and with them their connections.
    delete m_memoPanel;
    auto *panel = new QFrame(host);
    panel->setObjectName(QStringLiteral("MemoPanel"));
    panel->setFrameShape(QFrame::Panel);
    panel->setAutoFillBackground(true);
    auto *editor = new RichTextBox(panel);
    editor->setObjectName(QStringLiteral("Memo"));
    const auto button = [panel](const char *name, const QString &text) {
        auto *b = new QPushButton(text, panel);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    QPushButton *load = button("btnLoad", QStringLiteral("文件(&F)"));
    QPushButton *save = button("btnSavetoFile", QStringLiteral("保存(&S)"));
    QPushButton *ok = button("BitBtn1", QStringLiteral("确定(&O)"));
    connect(load, &QPushButton::clicked, this, [this, editor] {
        const QString file = ChooseOpenFile(
            &m_form, QString(), QStringLiteral("文本(*.txt)|*.txt|RTF格式(*.rtf)|*.rtf"));
        // The text is loaded only if the record can be edited; otherwise the panel would show a
        // text that the OK button does not store.
        if (file.isEmpty() || !startEditing(dataSet()))
            return;
        editor->setPlainText(ReadInsertedFile(file));
    });
    connect(save, &QPushButton::clicked, this, [this, editor] {
        if (editor->toPlainText().isEmpty())
            return;
        const QString file = ChooseSaveFile(&m_form, QString(),
                                            QStringLiteral("文本(*.txt)|*.txt"),
                                            QStringLiteral("txt"));
        if (file.isEmpty())
            return;
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
        // leaves an existing file as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(editor->toPlainText().toUtf8()) < 0
            || !out.commit())
            Msg::error(QStringLiteral("文件保存失败:") + file);
    });
    connect(ok, &QPushButton::clicked, this, [this, editor] {
        DataSet *ds = dataSet();
        Field *f = ds ? ds->findField(m_memoField) : nullptr;
        // Stores the editor's plain text if the record is being edited, and otherwise just closes
        // the panel. After an error the panel stays open, so the text is not lost.
        if (f && ds->isEditing()) {
            try {
                f->setAsString(editor->toPlainText());
            } catch (const DbError &e) {
                Msg::error(e.message());
                return;
            }
        }
        m_memoPanel->hide();
    });
    // At the smallest size, 600 by 400, the editor ends at 352 and the buttons run from 360 to
    // 390, so the three subtractions below belong together.
    const int w = std::max(host->width(), 600), h = std::max(host->height(), 400);
    panel->setGeometry(0, 0, w, h);
    editor->setGeometry(8, 8, w - 16, h - 56);
    load->setGeometry(8, h - 40, 90, 30);
    save->setGeometry(106, h - 40, 90, 30);
    ok->setGeometry(w - 98, h - 40, 90, 30);
    m_memoPanel = panel;
    return panel;
}

void FormRecordEditor::memoEditWindow(QPlainTextEdit *memo)
{
    if (designOn())
        return;
    QWidget *panel = memoPanel();
    if (!panel)
        return;
    // Must be set before the panel is shown, since the OK button stores to this field.
    m_memoField = fieldOf(memo);
    DataSet *ds = dataSet();
    const Field *f = ds ? ds->findField(m_memoField) : nullptr;
    auto *editor = panel->findChild<QTextEdit *>(QStringLiteral("Memo"));
    // The field's text comes first; the memo's own text serves when there is no field or no
    // record.
    const QString text = f && !ds->isEmpty() ? f->asString() : memo->toPlainText();
    if (Qt::mightBeRichText(text))
        editor->setHtml(text);
    else
        editor->setPlainText(text);
    panel->show();
    panel->raise();
}

// Gives the edit its menu for inserting, opening and removing the attachment. The menu belongs to
// the edit and is found again in eventFilter by its object name.
void FormRecordEditor::attachmentMenu(QLineEdit *e)
{
    auto *menu = new QMenu(e);
    menu->setObjectName(QStringLiteral("PopupMenuOle"));
    const QString field = fieldOf(e);
    QAction *insert = menu->addAction(QStringLiteral("插入文件"));
    insert->setObjectName(QStringLiteral("N9"));
    connect(insert, &QAction::triggered, this, [this, e, field] {
        const QString path = ChooseOpenFile(
            &m_form, QString(),
            QStringLiteral("Word 文档(*.doc;*.docx)|*.doc;*.docx|Excel 文件(*.xls)|*.xls|"
                           "其他类型(*.*)|*.*"));
        DataSet *ds = dataSet();
        if (path.isEmpty() || !ds)
            return;
        // An empty string means success; another result is the reason to show, and the edit then
        // keeps its text.
        const QString refusal = Attachments::Insert(*ds, field, path);
        if (!refusal.isEmpty()) {
            Msg::error(refusal);
            return;
        }
        // Written here directly, because on the form's own query recordDisplay does not renew
        // these texts in the add, edit and display modes.
        e->setText(QStringLiteral("包含附件(") + Attachments::StoredExtension(*ds, field)
                   + u')');
    });
    QAction *open = menu->addAction(QStringLiteral("打开文件"));
    open->setObjectName(QStringLiteral("N12"));
    connect(open, &QAction::triggered, this, [this, e, field] {
        if (DataSet *ds = dataSet(); ds && !e->text().startsWith(QStringLiteral("无附件")))
            Attachments::Open(*ds, field);
    });
    QAction *remove = menu->addAction(QStringLiteral("删除文件"));
    remove->setObjectName(QStringLiteral("N30"));
    connect(remove, &QAction::triggered, this, [this, e, field] {
        DataSet *ds = dataSet();
        if (!ds)
            return;
        const QString refusal = Attachments::Clear(*ds, field);
        if (!refusal.isEmpty()) {
            Msg::error(refusal);
            return;
        }
        e->setText(QStringLiteral("无附件"));
    });
}

// Builds the hidden panel for choosing the fields that a new record takes over, and the check box
// that switches carrying on. The box decides what btnAdd does; the panel just shows the choice.
void FormRecordEditor::buildCarryPanel()
{
    auto *panel = new QFrame(&m_form);
    panel->setObjectName(QStringLiteral("carryPanel"));
    panel->setFrameShape(QFrame::Panel);
    panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(panel);
    m_carryList = new QListWidget(panel);
    m_carryList->setObjectName(QStringLiteral("FieldListBox"));
    auto *all = new QCheckBox(QStringLiteral("全部"), panel);
    all->setObjectName(QStringLiteral("CheckBox1"));
    auto *close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("SpeedButton7"));
    close->setText(QStringLiteral("关闭"));
    layout->addWidget(m_carryList);
    layout->addWidget(all);
    layout->addWidget(close);
    panel->setGeometry(m_form.width() - 200, 60, 190, 320);
    panel->hide();
    connect(all, &QCheckBox::clicked, this, [this, all] {
        CarryFields::CheckAll(*m_carryList, all->isChecked());
        // The tooltip names what the next click will do: clear the list when it is checked, select
        // it when it is not.
        all->setToolTip(all->isChecked() ? QStringLiteral("全清") : QStringLiteral("全选"));
    });
    // Closing merely hides the panel; the check box stays on, and so does carry mode.
    connect(close, &QToolButton::clicked, panel, &QWidget::hide);
    m_carryOn = new QCheckBox(QStringLiteral("携带"), &m_form);
    m_carryOn->setObjectName(QStringLiteral("chkcarry"));
    if (auto *bar = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar1")))
        bar->addWidget(m_carryOn);
    connect(m_carryOn, &QCheckBox::toggled, this, [this, panel](bool on) {
        // Filled at the first switching on and not again, so ticks made since then survive
        // switching off and on.
        if (on && m_carryList->count() == 0)
            fillCarryList();
        // Placed anew, since the form may have changed its width: at 800 the panel runs from 600
        // to 790.
        panel->setGeometry(m_form.width() - 200, 60, 190, 320);
        panel->setVisible(on);
        panel->raise();
    });
}

void FormRecordEditor::fillCarryList()
{
    DataSet *ds = dataSet();
    if (!ds || !m_carryList)
        return;
    CarryFields::FillCarryList(*m_carryList, *ds, CarryLookupTitle);
    // Comes after the filling, because the saved choice is applied to items already in the list.
    // It is kept under the window title, the same one that is used when saving on close.
    CarryFields::LoadCarryFields(*m_carryList, m_form.windowTitle(), CarryLookupTitle);
}

// Receives the events of the form and the watched controls and passes them on, except the right
// press and context menu request of an attachment edit, which it consumes.
bool FormRecordEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form) {
        // Saves the carried fields while the list still exists; the event then goes on, so closing
        // is not held up.
        if (event->type() == QEvent::Close && m_carryList)
            CarryFields::SaveCarryFields(*m_carryList, m_form.windowTitle());
        return QObject::eventFilter(watched, event);
    }
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // OleContainerMouseDown: a right press on an attachment edit drops its menu, as the edit's
    // own text says; a left press stays free for the double click that opens the file.
    if (edit && m_attachments.contains(edit)) {
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            if (auto *menu = edit->findChild<QMenu *>(QStringLiteral("PopupMenuOle")))
                menu->popup(edit->mapToGlobal(QPoint(0, edit->height())));
            return true;
        }
        if (event->type() == QEvent::ContextMenu)
            return true;   // not the line edit's own copy-and-paste menu
    }
    const bool date = edit && m_dates.contains(edit);
    if (event->type() == QEvent::FocusIn) {
        if (auto *c = qobject_cast<QComboBox *>(watched))
            m_lookupField = fieldOf(c);
        if (date)
            dateEnter(edit);
    }
    // Stands outside the test for m_refusing, so the edit regains its width even while a range
    // message is up.
    if (event->type() == QEvent::FocusOut && date)
        dateExit(edit);
    if (event->type() == QEvent::FocusOut && !m_refusing) {
        if (auto *c = qobject_cast<QComboBox *>(watched)) {
            if (c->property(ValueListProperty).toBool())
                comboExit(c);
            // The list stays when the focus went to it; hiding it then would swallow the click
            // that chooses an item.
            if (m_searchList && !m_searchList->hasFocus())
                hideSearchList();
        }
        else if (auto *e = qobject_cast<QLineEdit *>(watched))
            checkNumberRange(e);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace

// Has to run before the first data form opens, since forms opened earlier get no editor. The
// editor made here is not stored: it takes the form as its parent and is deleted with it.
void InstallFormEditing()
{
    DataFormHooks::recordEditing() = [](TfrmMdiChildNew &form) {
        (new FormRecordEditor(form))->activate();
    };
}
