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

} // namespace Clock
