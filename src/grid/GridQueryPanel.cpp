/*
 * Builds a search panel from a data set's fields and turns what is typed into a condition for the
 * host to requery with. BuildQueryPanel places the editors row by row; QueryEditors and
 * QueryButtons share one index, and each editor carries its field and tag as properties.
 * btnRetiveClick collects them in that order for GridSearch::QueryCondition. Date editors share a
 * single picker that moves behind the focused one, while DateEditName names the editor it writes
 * to. The host must supply dataSet, section and requery; pickValue may be empty.
 */
#include "grid/GridQueryPanel.h"

#include "core/DictLookup.h"
#include "grid/GridSearch.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"

#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int LeftColumn = 140;
constexpr int RightColumn = 450;
constexpr int RowHeight = 30;
constexpr int EditorWidth = 121;
constexpr int PickerGap = 16;
// Beyond this the panel scrolls rather than pushing the grid off the window.
constexpr int MaxPanelHeight = 250;

} // namespace

GridQueryPanel::GridQueryPanel(Host host, QWidget *parent)
    : QWidget(parent), m_host(std::move(host))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("QueryScrollArea"));
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("QueryContent"));
    m_scroll->setWidget(m_content);
    // BuildQueryPanel sizes the content itself from the widgets it placed, and the area scrolls
    // when that exceeds the view.
    m_scroll->setWidgetResizable(false);
    row->addWidget(m_scroll, 1);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    connect(button("btnRetive", QStringLiteral("查询"), QString()), &QPushButton::clicked, this,
            [this] { btnRetiveClick(); });
    connect(button("btnRetiveClear", QStringLiteral("清除"), QStringLiteral("清除查询条件")),
            &QPushButton::clicked, this, [this] { btnRetiveClearClick(); });
    connect(button("btnRetiveCancel", QStringLiteral("取消"), QStringLiteral("取消查询")),
            &QPushButton::clicked, this, [this] { btnRetiveCancelClick(); });
    buttons->addStretch();
    row->addLayout(buttons);
    auto *close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("btnRetiveClose"));
    close->setFixedWidth(24);
    // Closing only hides the panel: the typed conditions and the current query stay.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    row->addWidget(close, 0, Qt::AlignTop);

    setFixedHeight(77);
}

// Made when a date editor is first entered: a date editor is costly to make, and most panels
// (and every window that never shows its panel) never need one.
QDateEdit *GridQueryPanel::datePicker()
{
    if (DateTimePicker1)
        return DateTimePicker1;
    DateTimePicker1 = new QDateEdit(m_content);
    DateTimePicker1->setObjectName(m_host.pickerName);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->hide();
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    return DateTimePicker1;
}

QLineEdit *GridQueryPanel::makeEditor(const QString &field, int tag, int left, int top)
{
    auto *e = new QLineEdit(m_content);
    // The running count gives each editor a name of its own, by which DateTimePicker1Change finds
    // it again.
    e->setObjectName(QStringLiteral("QueryEdit%1").arg(QueryEditorCount));
    e->setToolTip(field);
    e->setProperty("Tag", tag);
    e->setProperty("field", field);
    e->setGeometry(left, top, EditorWidth, 22);
    // textEdited reports typing only, so text set or cleared in code does not run the check.
    if (tag == GridSearch::QueryNumberFrom || tag == GridSearch::QueryNumberTo)
        connect(e, &QLineEdit::textEdited, this, [this, e] { NumericChange(e); });
    if (tag == GridSearch::QueryDateFrom || tag == GridSearch::QueryDateTo)
        e->installEventFilter(this);
    QueryEditors.append(e);
    // Holds the place so that both lists keep the same index; addEditorRow fills it in for text
    // fields.
    QueryButtons.append(nullptr);
    ++QueryEditorCount;
    return e;
}

QLabel *GridQueryPanel::makeLabel(const QString &text, QLineEdit *editor)
{
    auto *l = new QLabel(text, m_content);
    l->adjustSize();
    const QRect r = editor->geometry();
    // Ends 10 pixels before the editor and is centred on it: beside an editor at top 8 and 22
    // high, a label 16 high starts at 11.
    l->move(r.left() - 10 - l->width(), r.top() + (r.height() - l->height()) / 2);
    QueryLabels.append(l);
    // QRect::bottom is the last row inside the label, hence the + 1. The lowest edge found here
    // later sets the panel's height.
    m_bottom = std::max(m_bottom, l->geometry().bottom() + 1);
    return l;
}

void GridQueryPanel::addEditorRow(const QString &field, int kindValue)
{
    const auto kind = FieldKind(kindValue);
    const int tag = GridSearch::QueryTagOf(kind);
    const bool text = kind == FieldKind::String || kind == FieldKind::WideString;
    // Two text fields in a row share it: the second one goes to the right column.
    int left = LeftColumn;
    // Each call ends by moving to the next row, so sharing means stepping back one. Text A, text
    // B, number C gives A and B in one row and C below; text A, number C, text B takes three rows,
    // because C clears the flag.
    if (text && m_textAtLeft) {
        --QueryRow;
        left = RightColumn;
        m_textAtLeft = false;
    } else {
        m_textAtLeft = text;
    }
    const int top = QueryRow * RowHeight + 8;
    QString caption = field;
    try {
        caption = GetGridTitleCaption(m_host.section(), field);
    } catch (const DbError &) {
        // A plain database has no dictionary: the field's own name captions it.
    }
    QLineEdit *from = makeEditor(field, tag, left, top);
    makeLabel(caption + QLatin1Char(':'), from);
    if (text) {
        auto *b = new QPushButton(m_host.browseCaption, m_content);
        // makeEditor has already counted the new editor, so its index is one less.
        const int index = QueryEditorCount - 1;
        b->setObjectName(QStringLiteral("QueryButton%1").arg(index));
        // QRect::right is the last column inside: an editor at 140, 121 wide, ends at 260 and its
        // button starts at 266, a gap of 5. The button ends at 313, which leaves space for the
        // label before the right column at 450.
        b->setGeometry(from->geometry().right() + 1 + 5, top, 48, from->height());
        b->setToolTip(caption);
        b->setWhatsThis(field);
        b->setProperty("Tag", index);
        connect(b, &QPushButton::clicked, this, [this, index] { BrowseClick(index); });
        QueryButtons[index] = b;
    }
    // The second editor is left out once the limit is reached, so the last field may have a lower
    // bound only.
    if (tag == GridSearch::QueryNumberFrom && QueryEditorCount < MaxEditors) {
        makeLabel(QStringLiteral("小于等于:"),
                  makeEditor(field, GridSearch::QueryNumberTo, RightColumn, top));
    } else if (tag == GridSearch::QueryDateFrom && QueryEditorCount < MaxEditors) {
        makeLabel(QStringLiteral("至:"), makeEditor(field, GridSearch::QueryDateTo, RightColumn, top));
    }
    ++QueryRow;
}

void GridQueryPanel::BuildQueryPanel(const QString &queryFieldList)
{
    DataSet *ds = m_host.dataSet();
    // Without a data set nothing is built, and a later call can still build the panel.
    if (isBuilt() || !ds)
        return;
    for (const auto &[name, kind] : GridSearch::QueryFields(*ds, queryFieldList)) {
        if (QueryEditorCount >= MaxEditors)
            break;
        addEditorRow(name, int(kind));
    }
    int right = 0;
    // isHidden is asked rather than isVisible, which is false for all children while the panel
    // itself is not on screen.
    for (QWidget *w : m_content->findChildren<QWidget *>())
        if (!w->isHidden())
            right = std::max(right, w->geometry().right() + 1);
    m_content->resize(right + 8, std::max(m_bottom + 8, 60));
    // A bottom of 60 keeps the height of 77, 120 gives 136, and 300 is held at 250.
    if (m_bottom + 10 > 77)
        setFixedHeight(std::min(m_bottom + 16, MaxPanelHeight));
}

void GridQueryPanel::NumericChange(QLineEdit *editor)
{
    const QString t = editor->text().trimmed();
    bool ok = true;
    if (!t.isEmpty())
        t.toDouble(&ok);
    if (ok)
        return;
    Msg::warning(QStringLiteral("输入非法的数值！"));
    editor->clear();
}

bool GridQueryPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only the date editors have this filter installed. The event is passed on afterwards, so the
    // editor still handles its focus itself.
    auto *editor = qobject_cast<QLineEdit *>(watched);
    if (editor && event->type() == QEvent::FocusIn)
        DateEnter(editor);
    else if (editor && event->type() == QEvent::FocusOut)
        DateExit(editor);
    return QWidget::eventFilter(watched, event);
}

void GridQueryPanel::DateEnter(QLineEdit *editor)
{
    datePicker();
    // The picker already lies behind this narrowed editor. Going on would narrow it again, from
    // 105 to 89, and give the picker the narrowed width.
    if (DateEditName == editor->objectName() && DateTimePicker1->isVisible()
        && DateTimePicker1->geometry().width() == editor->width() + PickerGap)
        return;
    const QRect r = editor->geometry();
    DateTimePicker1->setFont(editor->font());
    DateTimePicker1->setToolTip(editor->toolTip());
    // The picker lies behind the editor, its drop-down button showing in the freed strip.
    const QDate d = GridSearch::parseDate(editor->text());
    DateEditName = QString();   // no write-back while the picker takes the editor's date
    // An empty or unreadable text starts the picker at today, while the editor keeps its own text
    // until a date is chosen.
    DateTimePicker1->setDate(d.isValid() ? d : Clock::today());
    DateTimePicker1->setGeometry(r);
    editor->resize(r.width() - PickerGap, r.height());
    DateTimePicker1->stackUnder(editor);
    DateTimePicker1->show();
    DateEditName = editor->objectName();
}

void GridQueryPanel::DateExit(QLineEdit *editor)
{
    if (editor->objectName() != DateEditName || !DateTimePicker1)
        return;
    // The picker took the editor's full width on entry, so it gives that width back. DateEditName
    // stays set: using the calendar takes the focus from the editor, and the chosen date must
    // still find its way there.
    editor->resize(DateTimePicker1->width(), editor->height());
}

void GridQueryPanel::DateTimePicker1Change()
{
    if (DateEditName.isEmpty())
        return;
    if (auto *e = m_content->findChild<QLineEdit *>(DateEditName))
        e->setText(DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")));
}

void GridQueryPanel::BrowseClick(int index)
{
    if (index < 0 || index >= QueryEditors.size() || !m_host.pickValue)
        return;
    QLineEdit *e = QueryEditors.at(index);
    QString value;
    const bool picked = m_host.pickValue(e->property("field").toString(),
                                         QueryButtons.at(index) ? QueryButtons.at(index)->toolTip()
                                                                : QString(),
                                         value);
    // The focus returns to the editor even when nothing was picked; its text then stays as it was.
    e->setFocus();
    if (picked && !value.isEmpty())
        e->setText(value);
}

void GridQueryPanel::btnRetiveClick()
{
    QList<GridSearch::QueryEditorValue> values;
    // Same order as QueryEditors, so the index reported in bad leads straight to the editor to
    // correct.
    for (QLineEdit *e : std::as_const(QueryEditors))
        values.append({e->property("field").toString(), e->property("Tag").toInt(), e->text()});
    int bad = -1;
    const QString cond = GridSearch::QueryCondition(values, &bad);
    if (bad >= 0) {
        QLineEdit *e = QueryEditors.at(bad);
        const int tag = e->property("Tag").toInt();
        Msg::warning(tag == GridSearch::QueryDateFrom || tag == GridSearch::QueryDateTo
                         ? QStringLiteral("输入的日期不正确，请按“年-月-日”输入，如 2005-03-01！")
                         : QStringLiteral("输入非法的数值！"));
        e->setFocus();
        return;
    }
    m_host.requery(cond);
}

void GridQueryPanel::btnRetiveClearClick()
{
    // Empties the editors without a requery, so the rows shown do not change yet.
    for (QLineEdit *e : std::as_const(QueryEditors))
        e->clear();
}

// Passes an empty condition but leaves the editors filled, so that "查询" can apply them again.
void GridQueryPanel::btnRetiveCancelClick() { m_host.requery(QString()); }
