/*
 * Lines up and resizes the controls selected on a design surface, with the first selected control
 * as the fixed reference. The dialog holds four radio groups whose button ids carry the meaning: 0
 * keeps a property, higher ids pick an edge, the centre or the typed size. On confirmation it
 * reads the sizes, closes, then runs the free functions in the order horizontal, vertical, size.
 * Because size comes last, positions are computed from the widths and heights the controls had
 * before.
 */
#include "apps/designer/ForAlign.h"

#include "apps/designer/Panelsizerok.h"
#include "apps/designer/Sizerlist.h"
#include "platform/ui/DialogButtons.h"
#include "platform/ui/Msg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TAlignForm *AlignForm = nullptr;

void AlignControlsHorz(const QList<QWidget *> &controls, AlignHorz how)
{
    // Keep leaves here, so below it the left edge is the fallback and only Center and Right need a
    // case of their own.
    if (controls.isEmpty() || how == AlignHorz::Keep)
        return;
    const QWidget *first = controls.first();
    // Index 0 is the reference and stays put, so a selection of one control is not moved.
    for (qsizetype i = 1; i < controls.size(); ++i) {
        QWidget *w = controls[i];
        int left = first->x();
        // With the first control at x 10 and 50 wide, one 81 wide gets 10 + (50 - 81) / 2 = 10 -
        // 15 = -5, so a wider control sticks out on both sides.
        if (how == AlignHorz::Center)
            left = first->x() + (first->width() - w->width()) / 2;   // truncates toward zero
        else if (how == AlignHorz::Right)
            left = first->x() + first->width() - w->width();
        // Positions are relative to the parent, so lining up on the first control is meaningful
        // only among controls with the same parent.
        w->move(left, w->y());
    }
}

void AlignControlsVert(const QList<QWidget *> &controls, AlignVert how)
{
    if (controls.isEmpty() || how == AlignVert::Keep)
        return;
    const QWidget *first = controls.first();
    for (qsizetype i = 1; i < controls.size(); ++i) {
        QWidget *w = controls[i];
        int top = first->y();
        if (how == AlignVert::Center)
            top = first->y() + (first->height() - w->height()) / 2;
        else if (how == AlignVert::Bottom)
            top = first->y() + first->height() - w->height();
        w->move(w->x(), top);
    }
}

void SizeControls(const QList<QWidget *> &controls, std::optional<int> width,
                  std::optional<int> height)
{
    // An absent value falls back to the control's own size, which lets one dimension change alone.
    for (QWidget *w : controls)
        w->resize(width.value_or(w->width()), height.value_or(w->height()));
}

namespace {
QGroupBox *radioBox(const QString &title, const QStringList &captions, QButtonGroup *group,
                    QLineEdit *box = nullptr)
{
    auto *frame = new QGroupBox(title);
    auto *layout = new QVBoxLayout(frame);
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i]);
        // The id is the caption's index and is later cast to AlignHorz or AlignVert, so the
        // captions must stay in the order of those enums.
        group->addButton(b, i);
        layout->addWidget(b);
    }
    // Needs at least one caption. Starting on "keep" means that confirming an untouched dialog
    // changes no control.
    group->button(0)->setChecked(true);
    if (box)
        layout->addWidget(box);
    return frame;
}
} // namespace

TAlignForm::TAlignForm(TSizerPanel *surface)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_surface(surface ? surface : CurrentSizerPanel), m_horz(new QButtonGroup(this)),
      m_vert(new QButtonGroup(this)), m_width(new QButtonGroup(this)),
      m_height(new QButtonGroup(this)), m_widthBox(new QLineEdit), m_heightBox(new QLineEdit)
{
    setObjectName(QStringLiteral("TAlignForm"));
    setWindowTitle(QStringLiteral("排列对象"));
    m_widthBox->setObjectName(QStringLiteral("WidthEdit"));
    m_heightBox->setObjectName(QStringLiteral("HeightEdit"));
    m_widthBox->setValidator(new QIntValidator(m_widthBox));
    m_heightBox->setValidator(new QIntValidator(m_heightBox));

    auto *grid = new QGridLayout;
    grid->addWidget(radioBox(QStringLiteral("水平方向"),
                             {QStringLiteral("保持不变(&N)"), QStringLiteral("靠左(&L)"),
                              QStringLiteral("居中(&C)"), QStringLiteral("靠右(&R)")},
                             m_horz),
                    0, 0);
    grid->addWidget(radioBox(QStringLiteral("竖直方向"),
                             {QStringLiteral("保持不变(&G)"), QStringLiteral("靠上(&T)"),
                              QStringLiteral("居中(&E)"), QStringLiteral("靠下(&B)")},
                             m_vert),
                    0, 1);
    grid->addWidget(radioBox(QStringLiteral("对象宽度"),
                             {QStringLiteral("保持不变(&O)"), QStringLiteral("宽度(&W)")},
                             m_width, m_widthBox),
                    1, 0);
    grid->addWidget(radioBox(QStringLiteral("对象高度"),
                             {QStringLiteral("保持不变(&I)"), QStringLiteral("高度(&H)")},
                             m_height, m_heightBox),
                    1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    AddDialogButtons(layout, this, QStringLiteral("确定"), ok, cancel);
    ok->setDefault(false);
    ok->setAutoDefault(false);
    cancel->setDefault(true);   // Enter cancels
    connect(ok, &QPushButton::clicked, this, &TAlignForm::okClicked);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The boxes start with the first selected control's size; empty with nothing selected.
    const QList<QWidget *> sel = m_surface ? m_surface->selectedControls() : QList<QWidget *>();
    if (!sel.isEmpty()) {
        m_widthBox->setText(QString::number(sel.first()->width()));
        m_heightBox->setText(QString::number(sel.first()->height()));
    }
}

std::optional<int> TAlignForm::readSize(QLineEdit *box, const QString &what)
{
    bool ok = false;
    // Conversion also fails for empty text and for numbers outside the range of int, so these end
    // in the same message.
    const int value = box->text().trimmed().toInt(&ok);
    if (ok)
        return value;
    Msg::warning(QStringLiteral("请输入整数的") + what + QStringLiteral("!"));
    box->setFocus();
    box->selectAll();
    return std::nullopt;
}

void TAlignForm::okClicked()
{
    // Every number is checked before anything moves, so a wrong one changes nothing.
    std::optional<int> width, height;
    // The box is read only when its radio button is chosen; otherwise the optional stays empty and
    // SizeControls keeps that dimension.
    if (m_width->checkedId() == 1 && !(width = readSize(m_widthBox, QStringLiteral("宽度"))))
        return;
    if (m_height->checkedId() == 1 && !(height = readSize(m_heightBox, QStringLiteral("高度"))))
        return;
    // Closing only hides the dialog and sets its result; the object lives on, so the radio groups
    // can still be read below.
    accept();
    const QList<QWidget *> sel = m_surface ? m_surface->selectedControls() : QList<QWidget *>();
    // An empty list also covers a missing surface or selection, so selection() is not null further
    // down.
    if (sel.isEmpty())
        return;
    AlignControlsHorz(sel, AlignHorz(m_horz->checkedId()));
    m_surface->selection()->Refresh();
    AlignControlsVert(sel, AlignVert(m_vert->checkedId()));
    m_surface->selection()->Refresh();
    // Tests whether a number was given, not its value.
    if (width || height) {
        SizeControls(sel, width, height);
        m_surface->selection()->Refresh();
    }
}
