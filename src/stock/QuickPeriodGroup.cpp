/*
 * Ties a row of radio buttons to two date pickers and keeps both sides in step. The button ids are
 * the indexes handed to SetQuickPeriod and QuickPeriod, so the captions must stay in the order of
 * those periods. A click sets the pickers and then runs the query; a date changed by hand only
 * moves the tick. m_settingDates keeps the first path from setting off the second.
 */
#include "stock/QuickPeriodGroup.h"

#include "core/QuickPeriod.h"
#include "platform/text/Clock.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QRadioButton>

QuickPeriodGroup::QuickPeriodGroup(QWidget *parent) : QGroupBox(parent)
{
    m_buttons = new QButtonGroup(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    const char *const texts[QuickPeriodCount] = {"今日", "昨天", "前天", "本周",
                                                 "上周", "本月", "上月", "最近一月"};
    for (int i = 0; i < QuickPeriodCount; ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(texts[i]));
        m_buttons->addButton(b, i);
        row->addWidget(b);
    }
    m_buttons->button(0)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked, which is why setItemIndex can
    // move the tick without running a query.
    connect(m_buttons, &QButtonGroup::idClicked, this, &QuickPeriodGroup::clicked);
}

int QuickPeriodGroup::itemIndex() const
{
    return m_buttons->checkedId();
}

void QuickPeriodGroup::setItemIndex(int index)
{
    if (QAbstractButton *b = m_buttons->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are cleared.
    m_buttons->setExclusive(false);
    for (QAbstractButton *b : m_buttons->buttons())
        b->setChecked(false);
    m_buttons->setExclusive(true);
}

void QuickPeriodGroup::bindPickers(QDateTimeEdit *from, QDateTimeEdit *to,
                                   std::function<void()> query)
{
    connect(this, &QuickPeriodGroup::clicked, this,
            [this, from, to, query = std::move(query)](int index) {
                // The pickers change one after the other; without the flag, the half-set pair
                // would be matched against the choices.
                m_settingDates = true;
                SetQuickPeriod(index, from, to);
                m_settingDates = false;
                setItemIndex(index);
                if (query)
                    query();
            });
    const auto follow = [this, from, to] {
        if (!m_settingDates)
            followDates(from->date(), to->date());
    };
    connect(from, &QDateTimeEdit::dateChanged, this, follow);
    connect(to, &QDateTimeEdit::dateChanged, this, follow);
    // Brings the tick into line with the dates the pickers already show.
    follow();
}

void QuickPeriodGroup::followDates(const QDate &from, const QDate &to)
{
    const QDate today = Clock::today();
    const auto matches = [&](int index) {
        const auto period = QuickPeriod(index, today);
        return period && period->first == from && period->second == to;
    };
    // Two choices can name the same days (on the 1st, "本月" is "今日"): the ticked one stays.
    if (itemIndex() >= 0 && matches(itemIndex()))
        return;
    for (int i = 0; i < QuickPeriodCount; ++i) {
        if (matches(i)) {
            setItemIndex(i);
            return;
        }
    }
    setItemIndex(-1);
}
