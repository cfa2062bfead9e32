/*
 * Lets the user set price, discount rate and quantity for one goods item and writes the result as
 * a held bill line. FormActivate fills the boxes from the target on first show, each edit
 * recomputes the displayed amount, and Enter walks the boxes until the save runs. The kind object
 * decides captions, whether a rate is offered, which table holds the lines and which function
 * writes them. After a successful write the target carries the number the line really went to, and
 * the caller reads it back through bill().
 */
#include "shop/xssp.h"

#include "platform/db/Connection.h"
#include "core/CoreSql.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_booking.h"
#include "shop/xs_p.h"
#include "shop/BillTexts.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

bool readRate(const QString &text, Currency *rate)
{
    return Currency::tryParse(text.trimmed(), rate);
}

// The price box as typed: plain while it has the caret, a money text otherwise.
bool readPrice(const MoneyEdit *box, Currency *price)
{
    const QString plain = MoneyEdit::plainText(box->text());
    // An empty box counts as no number, so the two callers can tell it from a typed 0.
    if (plain.isEmpty())
        return false;
    return Currency::tryParse(plain, price);
}

} // namespace

Tfrmxssp::Tfrmxssp(const BillLineTarget &line, QWidget *parent)
    : Tfrmxssp(SalesKind(), line, parent)
{
}

// The kind is kept by reference, not copied, so it must outlive the dialog.
Tfrmxssp::Tfrmxssp(const CustomerBillKind &kind, const BillLineTarget &line, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_line(line)
{
    setObjectName(m_kind.lineName);
    setWindowTitle(m_kind.lineTitle);

    Editdj = new MoneyEdit(this);
    Editdzl = new QLineEdit(QStringLiteral("1.00"), this);
    // The pattern also lets through an empty box or a lone point, so the text still has to be
    // parsed before use.
    Editdzl->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), Editdzl));
    Editsl = new QLineEdit(this);
    totalje = new QLabel(this);
    auto *entry = new QGroupBox(m_kind.lineGroup, this);
    auto *form = new QFormLayout(entry);
    form->addRow(m_kind.priceCaption, Editdj);
    form->addRow(QStringLiteral("打折率："), Editdzl);
    // Without a rate the row is only hidden: the box still exists and holds "1", which the amount
    // and the save go on reading.
    form->setRowVisible(Editdzl, m_kind.rateColumn);
    form->addRow(QStringLiteral("数量："), Editsl);
    form->addRow(QStringLiteral("金额："), totalje);

    details = new GoodsDetailsPanel(this);
    if (!m_kind.specCaption.isEmpty())
        details->ggxhCaption->setText(m_kind.specCaption);
    btnSave = new QPushButton(QStringLiteral("确认(F5)"), this);
    btnExit = new QPushButton(QStringLiteral("退出(F6)"), this);
    // Enter belongs to the boxes here, never to a default button.
    for (QPushButton *b : {btnSave, btnExit}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    StatusBar1 = new QLabel(QStringLiteral("打折率：1 为不打折,0.9 为九折！"), this);
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(entry);
    layout->addWidget(details, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    StatusBar1->setVisible(m_kind.rateColumn);
    resize(520, 420);

    connect(btnSave, &QPushButton::clicked, this, &Tfrmxssp::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, &Tfrmxssp::btnSaveClick);
    new QShortcut(QKeySequence(Qt::Key_F6), this, this, &QDialog::reject);
    // Enter in the price box is left to the event filter, which picks the next box by the bill's
    // kind.
    Editdj->setEnterMovesFocus(false);
    for (QLineEdit *box : {static_cast<QLineEdit *>(Editdj), Editdzl, Editsl})
        box->installEventFilter(this);
    // textEdited fires for typing but not for setText, so code that fills a box calls
    // recomputeAmount itself, and the correction in EditdzlKeyUp does not call itself again.
    connect(Editdj, &QLineEdit::textEdited, this, &Tfrmxssp::recomputeAmount);
    connect(Editsl, &QLineEdit::textEdited, this, &Tfrmxssp::recomputeAmount);
    connect(Editdzl, &QLineEdit::textEdited, this, &Tfrmxssp::EditdzlKeyUp);
    NameControls({{Editdj, "Editdj"}, {Editdzl, "Editdzl"}, {Editsl, "Editsl"},
                  {totalje, "totalje"}, {StatusBar1, "StatusBar1"}, {details, "details"},
                  {btnSave, "btnSave"}, {btnExit, "btnExit"}});
}

// The flag limits the filling to the first show; hiding and showing the dialog again keeps what
// was typed.
void Tfrmxssp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activated)
        FormActivate();
}

// Enter goes price, rate, quantity, save; on a bill without rates the price box leads straight to
// the quantity. Returning true consumes the key, so neither the box nor the dialog acts on it a
// second time.
bool Tfrmxssp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Editdj && m_kind.rateColumn)
                Editdzl->setFocus();
            else if (watched == Editdj)
                Editsl->setFocus();
            else if (watched == Editdzl)
                Editsl->setFocus();
            else if (watched == Editsl)
                btnSaveClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmxssp::FormActivate()
{
    m_activated = true;
    Editdj->setValue(m_line.price);
    // A bill without rates sells at the full price.
    Editdzl->setText(m_kind.rateColumn ? m_line.discountRate.toString() : QStringLiteral("1"));
    Editsl->setText(QString::number(m_line.quantity));
    recomputeAmount();
    details->load(m_line.spid, m_line.goodsName, m_line.warehouseId);
    // The quantity is the box most likely to change, so it gets the caret with its text selected
    // and typing replaces the offered number.
    Editsl->setFocus();
    Editsl->selectAll();
}

// A typed 1.2 turns into "1.00", while 0.9 or a text that does not parse is left as typed.
void Tfrmxssp::EditdzlKeyUp()
{
    Currency rate;
    if (readRate(Editdzl->text(), &rate) && rate > Currency(1))
        Editdzl->setText(QStringLiteral("1.00"));
    recomputeAmount();
}

// A price of 10 at rate 0.9 for 3 pieces shows 27. One unreadable box clears the label, so an
// amount from earlier values never stays on view.
void Tfrmxssp::recomputeAmount()
{
    Currency price, rate;
    bool quantityOk = false;
    const int quantity = Editsl->text().trimmed().toInt(&quantityOk);
    if (!readPrice(Editdj, &price) || !readRate(Editdzl->text(), &rate) || !quantityOk) {
        totalje->clear();
        return;
    }
    totalje->setText(SalesLineAmount(price, rate, quantity).toMoneyText());
}

// Checks run in the order quantity, price, rate; a refusal puts the caret into the box concerned
// and writes nothing.
void Tfrmxssp::btnSaveClick()
{
    bool quantityOk = false;
    // toInt refuses fractions such as "2.5", so only whole pieces pass.
    const int quantity = Editsl->text().trimmed().toInt(&quantityOk);
    if (!quantityOk && Editsl->text().trimmed().isEmpty())
        quantityOk = true;   // an empty box is a quantity of 0
    if (!quantityOk) {
        Msg::info(QStringLiteral("数量必须是整数，请确认!"));
        Editsl->setFocus();
        return;
    }
    // An empty box arrives here as 0 and gets the same refusal as a typed 0.
    if (quantity <= 0) {
        Msg::info(QuantityRefusal(quantity));
        Editsl->setFocus();
        return;
    }
    Currency price, rate;
    // A price box without a number is written as price 0, whereas an unreadable rate stops the
    // save.
    if (!readPrice(Editdj, &price))
        price = Currency();
    if (!readRate(Editdzl->text(), &rate)) {
        Msg::info(QStringLiteral("打折率不正确，请确认!"));
        Editdzl->setFocus();
        return;
    }
    bool first = true;
    try {
        // Whether this is the bill's first line is asked of the table at save time instead of
        // taken from the target. Table and column names cannot be bound as parameters, so they are
        // put in with arg, while the bill number is bound.
        const NumberHolder &held = m_kind.draft.lines;
        first = !Db::run(Db::shared(), QStringLiteral("select 1 from %1 where %2=:dh")
                                  .arg(held.table, held.column),
                              {{QStringLiteral(":dh"), m_line.billNo}})
                     .next();
    } catch (...) {
    }
    // The write works on a copy, so a failed write leaves m_line unchanged and the open dialog can
    // try again.
    BillLineTarget line = m_line;
    line.firstLine = first;
    const DraftLineWrite w = m_kind.writeLine(line, quantity, price, rate);
    if (!w.ok) {
        Msg::error(w.error);
        return;
    }
    // The returned number can differ from the one offered, so it replaces it; the bill now has a
    // line, so a following one is not its first.
    m_line.billNo = w.billNo;
    m_line.firstLine = false;
    accept();
}

// The caller's line is overwritten only after a confirmed write; a cancelled dialog leaves it
// untouched.
bool ShowSalesLineInput(BillLineTarget &line)
{
    Tfrmxssp dialog(line);
    if (Modal::exec(dialog) != QDialog::Accepted)
        return false;
    line = dialog.bill();
    return true;
}
