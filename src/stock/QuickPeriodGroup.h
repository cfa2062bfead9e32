#pragma once

#include <QGroupBox>

#include <functional>

class QButtonGroup;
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
    // query runs once per click, with the new dates.
    void bindPickers(QDateTimeEdit *from, QDateTimeEdit *to, std::function<void()> query);

Q_SIGNALS:
    void clicked(int index);

private:
    QButtonGroup *m_buttons = nullptr;
};
