#include "apps/FormEditing.h"

#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/UserLogin.h"
#include "grid/EditRules.h"
#include "grid/FileChoice.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <memory>

namespace FormEditing {

QString AttachmentText(bool hasData, const QString &extension, bool modifyVisible)
{
    if (!hasData)
        return modifyVisible ? QStringLiteral("无附件,鼠标右键编辑") : QStringLiteral("无附件");
    if (extension.isEmpty())
        return QStringLiteral("包含附件");
    return QStringLiteral("包含附件(") + extension + QStringLiteral(")|双击打开");
}

QString EntryCode(const QString &entry)
{
    const qsizetype bar = entry.indexOf(u'|');
    return (bar < 0 ? entry : entry.left(bar)).trimmed();
}

QString EntryDescription(const QString &entry)
{
    const qsizetype bar = entry.indexOf(u'|');
    return bar < 0 ? entry : entry.mid(bar + 1);
}

QString StoredCode(const QStringList &entries, const QString &shown)
{
    for (const QString &e : entries) {
        if (e.indexOf(u'|') < 0)
            continue;
        if (e == shown || EntryCode(e) == shown.trimmed())
            return EntryCode(e);
    }
    for (const QString &e : entries)
        if (e.indexOf(u'|') >= 0 && EntryDescription(e) == shown)
            return EntryCode(e);
    return shown.contains(u'|') ? EntryCode(shown) : shown;
}

QString DescriptionOfCode(const QStringList &entries, const QString &code)
{
    for (const QString &e : entries)
        if (e.indexOf(u'|') >= 0 && EntryCode(e) == code)
            return EntryDescription(e);
    return {};
}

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

} // namespace FormEditing

namespace {

using namespace FormEditing;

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
    ~FormRecordEditor() override
    {
        if (m_hooked)
            m_hooked->removeUpdateRecordHook(m_hookId);
    }

    void activate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DataSet *dataSet() const { return m_form.dataSource()->dataSet(); }
    QAction *action(const char *name) const
    {
        return m_form.findChild<QAction *>(QLatin1String(name));
    }
    void attachOwnRules();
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
    void clearPicture(QLabel *l);
    void scanPicture(QLabel *l);
    bool mayChangePictures() const;
    void comboChange(QComboBox *c, const QString &text);
    void hideSearchList();
    void searchListChosen(QListWidgetItem *item);

    TfrmMdiChildNew &m_form;
    std::unique_ptr<RecordRules> m_rules;
    QPointer<DataSet> m_hooked;
    int m_hookId = 0;
    QList<QPointer<QComboBox>> m_valueLists;
    QList<QPointer<QLineEdit>> m_ranged;
    QList<QPointer<QLineEdit>> m_attachments;
    QList<QPointer<QLabel>> m_pictures;
    QPointer<QListWidget> m_searchList;
    QString m_lookupField;   // LookupField: the data field of the drop-down last entered
    bool m_refusing = false;   // a range message is up: its focus change checks nothing
};

void FormRecordEditor::activate()
{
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
        l->setContextMenuPolicy(Qt::ActionsContextMenu);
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
        item("N7", QStringLiteral("清除图像"), &FormRecordEditor::clearPicture);
        item("N32", QStringLiteral("图像扫描"), &FormRecordEditor::scanPicture);
    }
    for (QComboBox *c : m_form.findChildren<QComboBox *>()) {
        if (fieldOf(c).isEmpty())
            continue;
        c->installEventFilter(this);
        if (c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this,
                    [this, c](const QString &text) { comboChange(c, text); });
    }

    if (QAction *sfz = action("btnsfz"))
        sfz->setVisible(CurAppTitle == QStringLiteral("进门信息登记")
                        || CurAppTitle == QStringLiteral("车辆进门登记"));
    for (const char *name : {"btns1", "btnRightOk"})
        if (QAction *ok = action(name))
            connect(ok, &QAction::triggered, this, [this] { confirmAndClose(); });
    if (QAction *add = action("BitBtn3"))
        connect(add, &QAction::triggered, this, [this] { append(); });
    if (QAction *add = action("btnAdd"))
        connect(add, &QAction::triggered, this, [this] { append(); });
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

    // On the grid's set the grid's rules are attached already; the form adds none.
    if (!m_form.OpenerDataSet())
        attachOwnRules();
    if (DataSet *ds = dataSet()) {
        m_hooked = ds;
        m_hookId = ds->addUpdateRecordHook([this] { return storeListCodes(); });
    }
    DataSource *src = m_form.dataSource();
    for (auto signal : {&DataSource::scrolled, &DataSource::recordChanged})
        connect(src, signal, this, [this] { recordDisplay(); });
    connect(src, &DataSource::stateChanged, this, [this] { recordDisplay(); });
    connect(src, &DataSource::dataSetChanged, this, [this] { recordDisplay(); });
    enterMode();
    recordDisplay();
}

void FormRecordEditor::attachOwnRules()
{
    DataSet *q = m_form.query();
    if (!q)
        return;
    m_rules = std::make_unique<RecordRules>();
    EditRules::Lists &l = m_rules->lists;
    try {
        const QString fields = q->fieldNames().join(u',');
        QString text, names, captions;
        GetDefaultValues(CurAppTitle, fields, text);
        l.defaults = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
        GetUniqueFields(CurAppTitle, fields, text);
        l.unique = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        GetAutoAddFields(CurAppTitle, fields, text);
        l.autoAdd = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        GetRequiredFields(CurAppTitle, fields, captions, names);
        l.required = names.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        l.requiredCaptions = captions.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    } catch (const DbError &) {
    }
    EditRules::Context &c = m_rules->context;
    c.host = EditRules::Host::DataForm;
    c.app.title = CurAppTitle;
    c.app.fieldList = CurAppFieldList;
    c.app.ddlSql = CurAppDDLSQL;
    c.app.ddlHint = CurAppDDLHint;
    c.table = CurDataFormTable;
    c.caption = m_form.windowTitle();
    c.deptFilter = m_form.DeptCondition();
    c.appFilter = CurAppFilter;
    c.userLevel = CurUserLevel;
    if (CurUserLevel != 0) {
        try {
            GetUserRights(CurAppID, c.rights);
        } catch (const DbError &) {
            c.rights = TAppRights::all(false);
        }
    }
    c.source = m_form.dataSource();
    m_rules->attach(*q);
}

void FormRecordEditor::enterMode()
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    const QString mode = m_form.Mode();
    // Only a bookmark of the set's current opening is taken; "add" never moves to one.
    const auto toBookmark = [ds] {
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
                if (!ds->isEditing())
                    ds->edit();
            }
        } else if (mode == QStringLiteral("display")) {
            if (QToolBar *right = m_form.findChild<QToolBar *>(QStringLiteral("ToolBarRight")))
                right->show();
            for (const char *name : {"btns1", "btnRightOk"})
                if (QAction *ok = action(name))
                    ok->setEnabled(false);
            toBookmark();
        } else {
            m_form.statusBar()->showMessage(QStringLiteral("记录数:")
                                            + QString::number(ds->recordCount()));
            ds->first();
        }
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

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
        if (!l)
            continue;
        const Field *f = ds->findField(fieldOf(l));
        const bool empty = !has || !f || f->isNull() || f->asBytes().isEmpty();
        l->setProperty("pictureSign", empty ? -1 : 1);
        if (empty)
            showPictureOf(l, {}, true);
    }

    const int count = ds->recordCount();
    const int no = ds->recNo();
    m_form.statusBar()->showMessage(
        no <= 0 ? QString(QStringLiteral("记录数:") + QString::number(count))
                : QString(QString::number(no) + u'/' + QString::number(count)));

    // A value-list drop-down shows the description of the code the record holds.
    if (ds->state() != DataSetState::Edit) {
        for (QComboBox *c : std::as_const(m_valueLists)) {
            if (!c)
                continue;
            const QString field = fieldOf(c);
            c->setToolTip(field);
            const Field *f = ds->findField(field);
            const QString value = has && f ? f->asString() : QString();
            if (value.isEmpty())
                continue;
            c->setToolTip(field + u':' + value);
            const QString description = DescriptionOfCode(entriesOf(c), value);

            if (!description.isEmpty() && c->isEditable())
                c->setEditText(description);
        }
    }
    if (ds != m_form.query())
        attachmentTexts();
}

void FormRecordEditor::attachmentTexts()
{
    DataSet *ds = dataSet();
    QAction *modify = action("btnModi");
    const bool modifyVisible = modify && modify->isVisible();
    for (QLineEdit *e : std::as_const(m_attachments)) {
        if (!e)
            continue;
        const Field *f = ds->findField(fieldOf(e));
        const Field *ext = ds->findField(fieldOf(e) + QStringLiteral("kzm"));
        const bool hasData = !ds->isEmpty() && f && !f->isNull() && !f->asBytes().isEmpty();
        e->setText(AttachmentText(hasData, ext && hasData ? ext->asString().trimmed() : QString(),
                                  modifyVisible));
    }
}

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
    c->setEditText(EntryDescription(shown));
}

void FormRecordEditor::checkNumberRange(QLineEdit *e)
{
    const QString refusal = RangeRefusal(e->text(), e->property(RangeMinProperty).toDouble(),
                                         e->property(RangeMaxProperty).toDouble());
    if (refusal.isEmpty())
        return;
    m_refusing = true;
    Msg::error(refusal);
    m_refusing = false;
    e->setFocus();
}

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

bool FormRecordEditor::startEditing(DataSet *ds)
{
    if (!ds || !ds->active())
        return false;
    try {
        return ds->isEditing() || ds->edit();
    } catch (const DbError &e) {
        Msg::error(e.message());
        return false;
    }
}

void FormRecordEditor::showPictureOf(QLabel *l, const QByteArray &bytes, bool placeholder)
{
    l->setProperty("pictureSign", placeholder ? -1 : 1);
    QImage img;
    if (placeholder || !img.loadFromData(bytes)) {
        l->clear();
        l->setText(QStringLiteral("图像"));
        return;
    }
    l->setPixmap(QPixmap::fromImage(img).scaled(l->size(), Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation));
}

bool FormRecordEditor::mayChangePictures() const
{
    QAction *modify = action("btnModi");
    QAction *design = action("mnuDesign");
    return modify && modify->isVisible() && !(design && design->isChecked());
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

void FormRecordEditor::displayPicture(QLabel *l)
{
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(fieldOf(l)) : nullptr;
    QImage img;
    if (f && !f->isNull())
        img.loadFromData(f->asBytes());
    if (GridExtensions::showPicture(img, fieldOf(l)) != 1 || !f)
        return;
    QFile in(PictureFileName);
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

void FormRecordEditor::scanPicture(QLabel *l)
{
    // No scanner program here: the picture window serves instead, as on any failure.
    displayPicture(l);
}

void FormRecordEditor::hideSearchList()
{
    if (m_searchList)
        m_searchList->hide();
}

void FormRecordEditor::comboChange(QComboBox *c, const QString &text)
{
    m_lookupField = fieldOf(c);
    if (!c->isEditable())
        return;
    const QStringList entries = entriesOf(c);
    QWidget *parent = c->parentWidget();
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
    const int height = entries.size() > 5 ? 100 : int(entries.size()) * itemHeight + 5;
    list->setGeometry(c->x(), c->y() + c->height(), c->width(), height);
    list->clear();
    const QString matches = FilterByPinyinInitials(entries, text);
    const QStringList found = matches.isEmpty() ? QStringList() : matches.split(QChar(13));
    list->addItems(found);
    list->show();
    list->raise();
    if (found.size() <= 1 && !text.isEmpty()) {
        if (found.size() == 1)
            c->setEditText(found.first());
        list->hide();
    }
}

void FormRecordEditor::searchListChosen(QListWidgetItem *item)
{
    DataSet *ds = dataSet();
    Field *f = ds ? ds->findField(m_lookupField) : nullptr;
    if (item && f && startEditing(ds)) {
        try {
            f->setAsString(item->text());
        } catch (const DbError &) {
        }
    }
    hideSearchList();
}

bool FormRecordEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *c = qobject_cast<QComboBox *>(watched))
            m_lookupField = fieldOf(c);
    }
    if (event->type() == QEvent::FocusOut && !m_refusing) {
        if (auto *c = qobject_cast<QComboBox *>(watched)) {
            if (c->property(ValueListProperty).toBool())
                comboExit(c);
            if (m_searchList && !m_searchList->hasFocus())
                hideSearchList();
        }
        else if (auto *e = qobject_cast<QLineEdit *>(watched))
            checkNumberRange(e);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace

void InstallFormEditing()
{
    DataFormHooks::recordEditing() = [](TfrmMdiChildNew &form) {
        (new FormRecordEditor(form))->activate();
    };
}
