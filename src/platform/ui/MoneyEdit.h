#pragma once

#include "platform/text/Currency.h"

#include <QLineEdit>

#include <optional>

// The money box: shows "￥1,234.50" and, while the caret is in it, the plain number to type
// over ("0" shows as empty). Takes digits, one "." and at most two decimals; Enter moves on.
// Its value is the same whether the caret is in it or not.
class MoneyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget *parent = nullptr);

    // The amount shown or typed; 0 for an empty box and for a text that is no amount.
    Currency value() const;
    // The amount; none for a text that is no amount (too many digits for money), which the box
    // keeps as typed so that a save can refuse it instead of storing 0.
    std::optional<Currency> amount() const;
    void setValue(const Currency &value);
    // The amount for a save; none, after the message "<name>不是有效的金额，请重新输入。" with
    // the caret back in the box, for a text that is no amount.
    std::optional<Currency> amountForSave(const QString &name);

    // Enter moves to the next control (the default); windows that handle Enter turn it off.
    void setEnterMovesFocus(bool moves) { m_enterMoves = moves; }
    bool enterMovesFocus() const { return m_enterMoves; }

    // The plain text typed for an amount: drops the sign and grouping; empty for no amount.
    static QString plainText(const QString &shown);

Q_SIGNALS:
    // Every key typed into the box (the windows mark amounts "typed by hand").
    void keyTyped(int key);
    void valueChanged();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showMoney();
    bool m_enterMoves = true;
};
