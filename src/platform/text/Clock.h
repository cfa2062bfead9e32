#pragma once

#include <QDate>
#include <QDateTime>

// The one source of the current time. Bill numbers, log rows and period choices depend on it,
// so tests can fix it.
namespace Clock {

QDateTime now();
QDate today();

// Fixes the clock at the given moment (tests); it does not advance by itself.
void set(const QDateTime &moment);
// Returns to the system clock.
void reset();
bool isFixed();

// Reads the clock once and answers that moment until the last Hold ends: a command over a whole
// set dates every row alike and does not pay for a time-zone lookup per row. A fixed clock
// still wins.
class Hold
{
public:
    Hold();
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
};

} // namespace Clock
