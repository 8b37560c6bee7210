#pragma once

#include <QDateTime>
#include <functional>

// The one source of "now" for code whose behaviour depends on the date, so that
// tests can move time instead of waiting for midnight.
namespace Clock {

QDateTime now();
QDate today();
void setNowFunction(std::function<QDateTime()> fn); // empty function: the system clock

} // namespace Clock
