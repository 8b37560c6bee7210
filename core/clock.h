#pragma once

#include <QDateTime>
#include <functional>

// The one source of "now" for code whose behaviour depends on the date, so that
// tests can move time instead of waiting for midnight.
namespace Clock {

QDateTime now();
QDate today();
void setNowFunction(std::function<QDateTime()> fn); // empty function: the system clock

// Milliseconds on a clock that never goes back, for "when is this due":
// counted from the first call, plus whatever a test moved it on by.
qint64 monotonicMs();
// Moves the monotonic clock on by ms, so that a test need not wait.
void advanceMonotonicMs(qint64 ms);

} // namespace Clock
