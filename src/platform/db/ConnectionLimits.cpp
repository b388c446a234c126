#include "platform/db/ConnectionLimits.h"

#include "platform/db/DatabaseError.h"

#include <QMutex>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <libpq-fe.h>

namespace karvo::db {

namespace {

QMutex g_limitsMutex;
ConnectionLimits g_limits;

bool setInt(int fd, int level, int option, int value)
{
    return ::setsockopt(fd, level, option, &value, sizeof value) == 0;
}

} // namespace

ConnectionLimits ConnectionLimits::defaults()
{
    QMutexLocker lock(&g_limitsMutex);
    return g_limits;
}

void ConnectionLimits::setDefaults(const ConnectionLimits &limits)
{
    QMutexLocker lock(&g_limitsMutex);
    g_limits = limits;
}

// Parses the string, keeps the pairs that have a value and appends the limits it leaves open. A
// string with connect_timeout=20 keeps 20; one without it gets 5 under the default limits.
std::vector<std::pair<QByteArray, QByteArray>> connectKeywords(const QString &conninfo, const ConnectionLimits &limits)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        // libpq's message names the faulty keyword; it never contains the password.
        const QString text = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("invalid connection string");
        PQfreemem(error);
        throw DatabaseError(DatabaseError::Kind::ConnectFailed, text, QStringLiteral("08001"));
    }
    std::vector<std::pair<QByteArray, QByteArray>> result;
    // The option list ends at a null keyword. An empty value counts as not set, so a limit below
    // can take its place.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && *o->val)
            result.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);

    auto add = [&](const char *keyword, int value) {
        for (const auto &kv : result)
            if (kv.first == keyword)
                return;
        result.emplace_back(keyword, QByteArray::number(value));
    };
    add("connect_timeout", limits.connectTimeoutSeconds);
    add("keepalives", 1);
    add("keepalives_idle", limits.keepaliveIdleSeconds);
    add("keepalives_interval", limits.keepaliveIntervalSeconds);
    add("keepalives_count", limits.keepaliveCount);
    // With the default limits this is (5 + 2 * 3) * 1000 = 11000 ms.
    add("tcp_user_timeout", limits.userTimeoutMs());
    return result;
}

PGconn *connectWithin(const QString &conninfo, const ConnectionLimits &limits)
{
    const auto keywords = connectKeywords(conninfo, limits);
    std::vector<const char *> keys, values;
    for (const auto &kv : keywords) {
        keys.push_back(kv.first.constData());
        values.push_back(kv.second.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

bool applySocketLimits(PGconn *conn, const ConnectionLimits &limits)
{
    const int fd = conn ? PQsocket(conn) : -1;
    if (fd < 0)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6)
        return true; // a local socket has no link to lose
    // The chain stops at the first option that fails; those set before it stay in force.
    return setInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1) && setInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, limits.keepaliveIdleSeconds) &&
           setInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, limits.keepaliveIntervalSeconds) &&
           setInt(fd, IPPROTO_TCP, TCP_KEEPCNT, limits.keepaliveCount) &&
           setInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, limits.userTimeoutMs());
}

} // namespace karvo::db
