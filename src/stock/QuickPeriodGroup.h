#pragma once

#include <QGroupBox>

#include <functional>

class QButtonGroup;
class QDate;
class QDateTimeEdit;

// The radio group of the eight period quick choices, in one row, "今日" chosen at creation
// (which runs nothing). A click on a choice emits clicked with its index.
class QuickPeriodGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit QuickPeriodGroup(QWidget *parent = nullptr);

    int itemIndex() const;
    // Checks the choice without emitting clicked; -1 clears the group.
    void setItemIndex(int index);

    // Each click sets the two pickers to its period (SetQuickPeriod), then runs the query: the
    // query runs once per click, with the new dates. From then on the ticked choice follows the
    // pickers: the choice whose period they show, none when no choice has their dates.
    void bindPickers(QDateTimeEdit *from, QDateTimeEdit *to, std::function<void()> query);

Q_SIGNALS:
    void clicked(int index);

private:
    void followDates(const QDate &from, const QDate &to);

    QButtonGroup *m_buttons = nullptr;
    bool m_settingDates = false;
};
