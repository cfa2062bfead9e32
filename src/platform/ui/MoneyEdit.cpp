/*
 * Keeps an amount purely as the text of a line edit, in money form at rest and as a plain number
 * during editing. The focus events switch between the two forms, and plainText() reduces either to
 * the same number, which is how amount() and value() read it. Single keys are filtered in
 * keyPressEvent(), while the validator judges the whole resulting text, pastes included.
 */
#include "platform/ui/MoneyEdit.h"

#include "platform/text/ConversionError.h"
#include "platform/ui/Msg.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QValidator>

namespace {

// Digits with one "." and at most two decimals. Pasted money text ("￥1,234.50") is taken as
// its number; any other text is no amount and is refused.
class AmountValidator : public QValidator
{
public:
    explicit AmountValidator(MoneyEdit *edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString &input, int &pos) const override
    {
        // The money text shown outside editing is set by the box itself.
        if (!m_edit->hasFocus() || m_edit->isReadOnly())
            return Acceptable;
        static const QRegularExpression amount(QStringLiteral("^\\d*(\\.\\d{0,2})?$"));
        // Empty text and a lone "." match as well, so that an amount can be typed from its first
        // key; "12.345" does not.
        if (amount.match(input).hasMatch())
            return Acceptable;
        const QString plain = MoneyEdit::plainText(input);
        // plainText() returns unreadable text unchanged, so a different result was read as money.
        // The caret goes to the end because its old position counted in the replaced text.
        if (plain != input && amount.match(plain).hasMatch()) {
            input = plain;
            pos = int(plain.size());
            return Acceptable;
        }
        return Invalid;
    }

private:
    MoneyEdit *m_edit;
};

} // namespace

MoneyEdit::MoneyEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new AmountValidator(this));
    // Any change of text counts, so valueChanged() also fires when the focus merely swaps the
    // money form for the plain one.
    connect(this, &QLineEdit::textChanged, this, &MoneyEdit::valueChanged);
    showMoney();
}

QString MoneyEdit::plainText(const QString &shown)
{
    const QString t = shown.trimmed();
    if (t.isEmpty() || t == u"￥" || t == u"¥")
        return {};
    // Read as money text is read everywhere: "12,50" is someone's decimal comma, not 1250.
    Currency c;
    try {
        c = ParseMoneyText(t);
    } catch (const ConversionError &) {
        return shown;
    }
    return c.isZero() ? QString() : c.toString();
}

Currency MoneyEdit::value() const
{
    return amount().value_or(Currency());
}

std::optional<Currency> MoneyEdit::amount() const
{
    const QString plain = plainText(text());
    Currency c;
    // Empty means zero here, not a missing amount: a blank box, a bare sign and a 0 all arrive as
    // empty text.
    if (plain.isEmpty())
        return c;
    if (!Currency::tryParse(plain, &c))
        return std::nullopt;
    return c;
}

std::optional<Currency> MoneyEdit::amountForSave(const QString &name)
{
    const std::optional<Currency> c = amount();
    if (!c) {
        Msg::info(name + QStringLiteral("不是有效的金额，请重新输入。"));
        setFocus();
    }
    return c;
}

void MoneyEdit::setValue(const Currency &value)
{
    // Picks the form that the focus events would give, so a value set during editing does not
    // bring the sign and grouping under the caret.
    if (hasFocus() && !isReadOnly())
        setText(value.isZero() ? QString() : value.toString());
    else
        setText(value.toMoneyText());
}

void MoneyEdit::showMoney()
{
    // A text that is no amount stays as typed: shown as ￥0.00 it would be saved as 0.
    if (const std::optional<Currency> c = amount())
        setText(c->toMoneyText());
}

void MoneyEdit::focusInEvent(QFocusEvent *e)
{
    if (!isReadOnly()) {
        const QString plain = plainText(text());
        setText(plain);
        selectAll();
    }
    QLineEdit::focusInEvent(e);
}

void MoneyEdit::focusOutEvent(QFocusEvent *e)
{
    showMoney();
    QLineEdit::focusOutEvent(e);
}

void MoneyEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_enterMoves) {
            focusNextChild();
            // Accepting keeps Enter from travelling up to a dialog, which would press its default
            // button.
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString typed = e->text();
    // These pass although their text is neither digit nor point; the Ctrl test lets shortcuts such
    // as Ctrl+V through.
    const bool editingKey = key == Qt::Key_Backspace || key == Qt::Key_Delete
        || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home
        || key == Qt::Key_End || key == Qt::Key_Tab || key == Qt::Key_Backtab
        || key == Qt::Key_Escape || (e->modifiers() & Qt::ControlModifier);
    if (!editingKey) {
        const bool digit = typed.size() == 1 && typed.at(0).isDigit();
        const bool point = typed == u".";
        if (!digit && !point) {
            // An ignored key goes on to the parent widgets, which may still have a use for it.
            e->ignore();
            return;
        }
    }
    // Sent before the base class changes the text, so a listener still reads the old amount. Arrow
    // keys carry no text and are left out.
    if (!isReadOnly() && !typed.isEmpty() && !(e->modifiers() & Qt::ControlModifier))
        Q_EMIT keyTyped(key);
    QLineEdit::keyPressEvent(e);
}
