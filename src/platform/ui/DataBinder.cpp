/*
 * Moves values between form controls and the fields of a data set's current record. Signals of the
 * source lead to load() or loadOne(), which fill the controls; a user's change goes to
 * userChanged(), which puts the set into editing and marks that binding dirty. The set's update
 * hook runs writePending(), which hands dirty bindings to writeOne(). The m_loading flag keeps the
 * binder's own filling from counting as typing. The last part stops a drop-down list from offering
 * an entry the user did not pick.
 */
#include "platform/ui/DataBinder.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

namespace {

// Combo boxes and check boxes have no read-only mode in Qt, so they are disabled instead. The
// style sheet is replaced on each call, and emptied for a writable control, so one set elsewhere
// on a bound control does not last.
void markReadOnly(QWidget *w, bool readOnly)
{
    readOnly = readOnly || w->property(DataBinder::ReadOnlyProperty).toBool();
    const QString cream = readOnly ? QStringLiteral("background-color: %1;")
                                         .arg(GridColors::ReadOnly.name())
                                   : QString();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setReadOnly(readOnly);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        p->setReadOnly(readOnly);
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        t->setReadOnly(readOnly);
    else if (qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w))
        w->setEnabled(!readOnly);
    w->setStyleSheet(cream);
}

constexpr char BinderProperty[] = "boundBinder";
} // namespace

DataBinder::DataBinder(QObject *parent) : QObject(parent) {}

DataBinder::~DataBinder()
{
    // The hook calls into this object, so it has to leave the set before the binder goes. m_hooked
    // is already null if the set died first.
    if (m_hooked && m_hookId)
        m_hooked->removeUpdateRecordHook(m_hookId);
    for (Binding *b : std::as_const(m_bindings))
        unmark(*b);
    qDeleteAll(m_bindings);
}

void DataBinder::unmark(Binding &b)
{
    if (b.control) {
        b.control->setProperty(BoundFieldProperty, QVariant());
        b.control->setProperty(BinderProperty, QVariant());
    }
}

bool DataBinder::isBound(const QWidget *control)
{
    return control && control->property(BoundFieldProperty).isValid();
}

bool DataBinder::boundSetOpen(const QWidget *control)
{
    if (!isBound(control))
        return false;
    const auto *binder = qobject_cast<DataBinder *>(
        control->property(BinderProperty).value<QObject *>());
    const DataSet *ds = binder && binder->m_source ? binder->m_source->dataSet() : nullptr;
    return ds && ds->active();
}

void DataBinder::setDataSource(DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataSetSwitched, this, [this] {
            attachHook();
            load();
        });
        connect(source, &DataSource::dataSetChanged, this, &DataBinder::load);
        connect(source, &DataSource::fieldsChanged, this, &DataBinder::load);
        connect(source, &DataSource::scrolled, this, &DataBinder::load);
        connect(source, &DataSource::stateChanged, this, [this](DataSetState s) {
            // Edit is left out: userChanged() starts the edit while the new text is only in the
            // control, and loading then would wipe what was typed.
            if (s == DataSetState::Browse || s == DataSetState::Insert)
                load();
        });
        connect(source, &DataSource::recordChanged, this, [this](int row) {
            DataSet *ds = m_source->dataSet();
            if (!ds || row != ds->currentRow())
                return;
            // Values set by code reach the controls; what a user is typing stays.
            for (Binding *b : std::as_const(m_bindings)) {
                if (!b->dirty)
                    loadOne(*b);
            }
        });
    }
    attachHook();
    load();
}

// Keeps at most one hook, on the set the source has now; an unchanged set returns early, so
// repeated calls do not stack hooks. An id of 0 stands for no hook.
void DataBinder::attachHook()
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    if (m_hooked == ds)
        return;
    if (m_hooked && m_hookId)
        m_hooked->removeUpdateRecordHook(m_hookId);
    m_hooked = ds;
    m_hookId = ds ? ds->addUpdateRecordHook([this] { return writePending(); }) : 0;
}

DataBinder::Binding *DataBinder::findBinding(QObject *control)
{
    for (Binding *b : std::as_const(m_bindings)) {
        if (b->control == control || b->group == control)
            return b;
    }
    return nullptr;
}

// Listens where it can to signals that only a user's action sends: textEdited, activated and
// clicked stay quiet when loadOne() sets a value. The two memo editors report through textChanged,
// which loadOne() sets off too, so m_loading has to filter it. A label gets no change signal and
// is therefore never written back. The binding is deleted with its control.
void DataBinder::bind(QWidget *control, const QString &fieldName)
{
    auto *b = new Binding;
    b->control = control;
    b->field = fieldName;
    m_bindings << b;
    control->setProperty(BoundFieldProperty, fieldName);
    control->setProperty(BinderProperty, QVariant::fromValue<QObject *>(this));
    if (auto *money = qobject_cast<MoneyEdit *>(control)) {
        connect(money, &QLineEdit::textEdited, this, [this, b] { userChanged(b); });
    } else if (auto *e = qobject_cast<QLineEdit *>(control)) {
        connect(e, &QLineEdit::textEdited, this, [this, b] { userChanged(b); });
    } else if (auto *c = qobject_cast<QComboBox *>(control)) {
        connect(c, &QComboBox::activated, this, [this, b] { userChanged(b); });
        OpenListWithoutChoice(c);
        if (c->isEditable())
            connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, b] { userChanged(b); });
    } else if (auto *k = qobject_cast<QCheckBox *>(control)) {
        connect(k, &QCheckBox::clicked, this, [this, b] { userChanged(b); });
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(control)) {
        connect(p, &QPlainTextEdit::textChanged, this, [this, b] { userChanged(b); });
    } else if (auto *t = qobject_cast<QTextEdit *>(control)) {
        connect(t, &QTextEdit::textChanged, this, [this, b] { userChanged(b); });
    }
    connect(control, &QObject::destroyed, this, [this, b] {
        m_bindings.removeAll(b);
        delete b;
    });
    loadOne(*b);
}

void DataBinder::bind(QButtonGroup *group, const QString &fieldName, const QStringList &values)
{
    auto *b = new Binding;
    b->group = group;
    b->field = fieldName;
    b->values = values;
    m_bindings << b;
    connect(group, &QButtonGroup::idClicked, this, [this, b] { userChanged(b); });
    loadOne(*b);
}

void DataBinder::unbindAll()
{
    // The controls outlive their bindings here: their signals must not reach freed ones.
    for (Binding *b : std::as_const(m_bindings)) {
        unmark(*b);
        if (b->control) {
            // This also drops the destroyed handler from bind(), which would otherwise delete the
            // binding a second time when the control goes.
            b->control->disconnect(this);
            if (auto *c = qobject_cast<QComboBox *>(b->control.data()); c && c->lineEdit())
                c->lineEdit()->disconnect(this);
        }
        if (b->group) {
            b->group->disconnect(this);
            for (QAbstractButton *button : b->group->buttons())
                button->disconnect(this);
        }
    }
    qDeleteAll(m_bindings);
    m_bindings.clear();
}

void DataBinder::load()
{
    for (Binding *b : std::as_const(m_bindings)) {
        b->dirty = false;
        loadOne(*b);
    }
}

// Falls back to an empty value when the set is closed, the field is unknown or there is no row. A
// set being edited counts as having a row even while currentRow() is negative.
void DataBinder::loadOne(Binding &b)
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    Field *f = ds && ds->active() ? ds->findField(b.field) : nullptr;
    const bool hasRow = f && (ds->currentRow() >= 0 || ds->isEditing());
    // Each way out below has to reset this flag, or userChanged() would ignore all later typing.
    m_loading = true;
    if (b.group) {
        const QString v = hasRow ? f->asString() : QString();
        // With values {"A", "B"}, a field holding "B" gives 1 and checks button 1; "C" gives -1
        // and leaves no button checked.
        const int id = int(b.values.indexOf(v));
        const bool exclusive = b.group->exclusive();
        if (id < 0 && b.group->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for that one step and then restored.
            b.group->setExclusive(false);
            b.group->checkedButton()->setChecked(false);
            b.group->setExclusive(exclusive);
        } else if (QAbstractButton *btn = b.group->button(id)) {
            btn->setChecked(true);
        }
        for (QAbstractButton *btn : b.group->buttons())
            btn->setEnabled(!(f && (f->ReadOnly() || ds->isReadOnly())));
        m_loading = false;
        return;
    }
    QWidget *w = b.control;
    if (!w) {
        m_loading = false;
        return;
    }
    if (auto *money = qobject_cast<MoneyEdit *>(w)) {
        money->setValue(hasRow ? f->asCurrency() : Currency());
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        QString text;
        if (hasRow)
            text = f->isNumeric() || f->kind() == FieldKind::Date
                    || f->kind() == FieldKind::DateTime
                ? f->displayText() : f->asString();
        // An empty amount shows empty, as it is stored, not as 0.
        if (hasRow && f->kind() == FieldKind::Currency && !f->isNull())
            text = f->asCurrency().toString();
        e->setText(text);
        e->setCursorPosition(0);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        const QString v = hasRow ? f->asString() : QString();
        // No entry is highlighted unless the value is one: the list would otherwise open on
        // its first entry, which Enter or a wheel turn then stores as if it had been chosen.
        c->setCurrentIndex(c->findText(v));
        // Setting index -1 empties the text of an editable box, so a value outside the list has to
        // be put in after it.
        if (c->isEditable())
            c->setEditText(v);
    } else if (auto *k = qobject_cast<QCheckBox *>(w)) {
        k->setChecked(hasRow && f->asBoolean());
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        p->setPlainText(hasRow ? f->asString() : QString());
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        const QString v = hasRow ? f->asString() : QString();
        if (Qt::mightBeRichText(v))
            t->setHtml(v);
        else
            t->setPlainText(v);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        // Empty or undecodable bytes clear the label. The picture is scaled to the size the label
        // has at this moment; a later resize alone does not scale it again.
        QImage img;
        if (hasRow && !f->isNull() && img.loadFromData(f->asBytes()))
            l->setPixmap(QPixmap::fromImage(img).scaled(l->size(), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
        else
            l->clear();
    }
    if (!qobject_cast<QLabel *>(w))
        markReadOnly(w, f && (f->ReadOnly() || ds->isReadOnly()));
    m_loading = false;
}

// The first change in an idle record starts the edit if the source has AutoEdit. When that is off,
// or edit() returns false or throws, the control is reloaded from the field, so it does not go on
// showing text that would not be stored.
void DataBinder::userChanged(Binding *b)
{
    if (m_loading)
        return;
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    if (!ds->isEditing()) {
        bool started = false;
        if (m_source->AutoEdit()) {
            try {
                started = ds->edit();
            } catch (const DataSetError &e) {
                Msg::error(e.message());
            }
        }
        if (!started) {
            b->dirty = false;
            loadOne(*b);
            return;
        }
    }
    b->dirty = true;
    ds->markModified();
}

QString DataBinder::buddyCaption(QWidget *control)
{
    if (!control)
        return {};
    const auto labels = control->window()->findChildren<QLabel *>();
    for (const QLabel *l : labels) {
        if (l->buddy() != control)
            continue;
        // Removes a bracketed hot key, an & before another character, and a colon at the end,
        // ASCII or full-width: "&Name: " gives "Name".
        static const QRegularExpression hotKey(QStringLiteral("\\(&.\\)|&(?=.)|[:：]\\s*$"));
        return l->text().remove(hotKey).trimmed();
    }
    return {};
}

bool DataBinder::writeOne(Binding &b)
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    Field *f = ds ? ds->findField(b.field) : nullptr;
    if (!f)
        return true;
    // A refusal names the field as the form does.
    if (!f->hasDisplayLabel()) {
        // The caption is set before the value, so that it is in place if the setter refuses; it
        // stays on the field afterwards. A group has no control here and gets an empty caption,
        // hence no label.
        const QString caption = buddyCaption(b.control);
        if (!caption.isEmpty())
            f->setDisplayLabel(caption);
    }
    try {
        if (b.group) {
            const int id = b.group->checkedId();
            f->setAsString(id >= 0 ? b.values.value(id) : QString());
        } else if (auto *money = qobject_cast<MoneyEdit *>(b.control)) {
            f->setAsCurrency(money->value());
        } else if (auto *e = qobject_cast<QLineEdit *>(b.control)) {
            f->setAsString(e->text());
        } else if (auto *c = qobject_cast<QComboBox *>(b.control)) {
            f->setAsString(c->currentText());
        } else if (auto *k = qobject_cast<QCheckBox *>(b.control)) {
            f->setAsBoolean(k->isChecked());
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(b.control)) {
            f->setAsString(p->toPlainText());
        } else if (auto *t = qobject_cast<QTextEdit *>(b.control)) {
            f->setAsString(f->kind() == FieldKind::FmtMemo ? t->toHtml() : t->toPlainText());
        }
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        if (b.control)
            b.control->setFocus();
        return false;
    }
    // Cleared only after the setter has returned: a refused value stays pending and is tried again
    // at the next write.
    b.dirty = false;
    return true;
}

// Stops at the first refusal: dirty bindings before it are already written and clean, later ones
// stay dirty. Controls the user did not touch are skipped, so a stored value that its control
// cannot show, such as one outside a fixed list, is not replaced.
bool DataBinder::writePending()
{
    for (Binding *b : std::as_const(m_bindings)) {
        if (b->dirty && !writeOne(*b))
            return false;
    }
    return true;
}

namespace {

// Watches the list view of a combo box. As the box's child it is deleted with it, so m_box can be
// a plain pointer.
class NoChoiceOnEnter : public QObject
{
public:
    explicit NoChoiceOnEnter(QComboBox *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The list takes its cursor to its first entry as it takes the focus; that entry is
        // then what Enter chooses. Taken away again once the focus has settled.
        if (e->type() == QEvent::FocusIn && m_box->findText(m_box->currentText()) < 0) {
            // Queued, so it runs after the view has handled the focus event. By then the box may
            // be gone or its text changed, hence the QPointer and the second findText().
            QMetaObject::invokeMethod(
                this,
                [box = QPointer<QComboBox>(m_box)] {
                    QItemSelectionModel *s = box ? box->view()->selectionModel() : nullptr;
                    if (s && !s->hasSelection() && box->findText(box->currentText()) < 0)
                        s->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QComboBox *m_box;
};

} // namespace

void OpenListWithoutChoice(QComboBox *box)
{
    // The property marks a box that already has its filter: calling this again, as bind() does for
    // a box prepared earlier, adds no second one.
    if (!box || box->property("listWithoutChoice").toBool())
        return;
    box->setProperty("listWithoutChoice", true);
    box->view()->installEventFilter(new NoChoiceOnEnter(box));
}
