#include "stock/QuickPeriodGroup.h"

#include "core/QuickPeriod.h"

#include <QAbstractButton>
#include <QButtonGroup>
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
    m_buttons->setExclusive(false);
    for (QAbstractButton *b : m_buttons->buttons())
        b->setChecked(false);
    m_buttons->setExclusive(true);
}

void QuickPeriodGroup::bindPickers(QDateTimeEdit *from, QDateTimeEdit *to,
                                   std::function<void()> query)
{
    connect(this, &QuickPeriodGroup::clicked, this,
            [from, to, query = std::move(query)](int index) {
                SetQuickPeriod(index, from, to);
                if (query)
                    query();
            });
}
