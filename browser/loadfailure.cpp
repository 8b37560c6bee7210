#include "browser/loadfailure.h"

namespace {

// The engine's network errors that a user can act on, by the number the
// engine reports. The rest are shown by number: a support question can name
// it.
struct NetworkError
{
    int code;
    const char16_t *text;
};

constexpr NetworkError kNetworkErrors[] = {
    {-7, u"连接超时"}, // TIMED_OUT: no answer in the engine's own time
    {-100, u"连接已关闭"}, // CONNECTION_CLOSED
    {-101, u"连接被重置"}, // CONNECTION_RESET
    {-102, u"连接被拒绝"}, // CONNECTION_REFUSED
    {-105, u"无法解析主机"}, // NAME_NOT_RESOLVED
    {-106, u"网络已断开"}, // INTERNET_DISCONNECTED
    {-118, u"连接超时"}, // CONNECTION_TIMED_OUT
    {-137, u"无法解析主机"}, // NAME_RESOLUTION_FAILED
    {-324, u"连接已关闭"}, // EMPTY_RESPONSE: closed before any answer
};

// The engine's name resolver reports its own failures from -800 to -899.
constexpr int kResolverErrorsFirst = -899;
constexpr int kResolverErrorsLast = -800;

} // namespace

QString loadErrorText(int errorCode, bool httpStatus)
{
    if (httpStatus)
        return QStringLiteral("HTTP %1").arg(errorCode);
    for (const NetworkError &error : kNetworkErrors) {
        if (error.code == errorCode)
            return QString::fromUtf16(error.text);
    }
    if (errorCode >= kResolverErrorsFirst && errorCode <= kResolverErrorsLast)
        return QStringLiteral("无法解析主机");
    return QStringLiteral("网络错误(%1)").arg(errorCode);
}

QString loadTimeoutText(int seconds)
{
    return QStringLiteral("超时(%1秒)").arg(seconds);
}
