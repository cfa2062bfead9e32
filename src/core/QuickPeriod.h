#pragma once

#include <QDate>

#include <optional>
#include <utility>

class QDateTimeEdit;

// The eight period quick choices of the query windows, in the order of their radio groups:
// "今日", "昨天", "前天", "本周", "上周", "本月", "上月", "最近一月".
inline constexpr int QuickPeriodCount = 8;

// The first and last day (both included) of the choice on the given day; none for an index
// outside 0..7. Weeks run Monday to Sunday, so "本周" always holds the day itself. "最近一月" is
// the 31 days ending on the day.
std::optional<std::pair<QDate, QDate>> QuickPeriod(int index, const QDate &today);

// Sets the two pickers to the choice's period from the Clock's today; each keeps its own time
// of day. An index outside 0..7 (also -1, nothing chosen) leaves both alone.
void SetQuickPeriod(int index, QDateTimeEdit *from, QDateTimeEdit *to);
