#pragma once

#include "platform/text/Currency.h"

#include <QLineEdit>

// The money box: shows "￥1,234.50" and, while the caret is in it, the plain number to type
// over ("0" shows as empty). Takes digits, one "." and at most two decimals; Enter moves on.
// Its value is the same whether the caret is in it or not.
class MoneyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget *parent = nullptr);

    Currency value() const;
    void setValue(const Currency &value);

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
