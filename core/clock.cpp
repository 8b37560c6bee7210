#include "core/clock.h"

namespace Clock {
namespace {
std::function<QDateTime()> &nowFunction()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime now()
{
    const auto &fn = nowFunction();
    return fn ? fn() : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setNowFunction(std::function<QDateTime()> fn)
{
    nowFunction() = std::move(fn);
}

} // namespace Clock
