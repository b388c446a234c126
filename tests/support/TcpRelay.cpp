/*
 * Passes bytes between clients on a loopback TCP port and a PostgreSQL server's Unix socket, and
 * can fall silent or break a connection around a COMMIT. The constructor opens the port and starts
 * one thread, whose loop in run() accepts clients, copies data and closes the links. That loop
 * acts on m_stop, m_silent, m_cut and the mutex-guarded m_beforeCommit, and reports through
 * m_requests and m_cutDone.
 */
#include "support/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>

#include <cstring>
#include <utility>
#include <vector>

namespace karvo::test {

namespace {

int connectUnix(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies one byte less than the array holds; the zeroed structure keeps the path terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What is waiting on fd; false when it ended or failed.
bool readSome(int fd, QByteArray &out)
{
    char buffer[16384];
    // Zero means the other side closed; it is treated like an error, and the caller drops the
    // link.
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0)
        return false;
    out = QByteArray(buffer, int(n));
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    // A single write may take only part of the bytes, so it continues from what was sent.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

// A client's message that runs COMMIT: a simple query ('Q', length, text) or the parse of an
// unnamed extended query ('P', length, empty name, text).
bool sendsCommit(const QByteArray &bytes)
{
    // Seven bytes, counting the terminating zero, so a longer statement that merely begins with
    // COMMIT doesn't match.
    static const QByteArray commit("COMMIT\0", 7);
    for (qsizetype i = bytes.indexOf(commit); i >= 0; i = bytes.indexOf(commit, i + 1)) {
        if ((i >= 5 && bytes[i - 5] == 'Q') || (i >= 6 && bytes[i - 6] == 'P' && bytes[i - 1] == '\0'))
            return true;
    }
    return false;
}

// The server's answer is whole: it ends with ReadyForQuery ('Z', length 5, status).
bool answerEnded(const QByteArray &bytes)
{
    return bytes.contains(QByteArray("Z\0\0\0\x05", 5));
}

} // namespace

TcpRelay::TcpRelay(const QString &unixSocketPath) : m_target(unixSocketPath.toLocal8Bit())
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // The port stays zero, so the system picks a free one; getsockname then reads it back for
    // m_port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    ::listen(m_listener, 16);
    socklen_t length = sizeof(addr);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // The loop sees the flag after at most one 20 ms poll once its current work is done. The join
    // comes before the close because the thread still polls the listener.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void TcpRelay::run()
{
    struct Link
    {
        int client;
        int server;
        bool holdingCommitAnswer = false; // the COMMIT went on; its answer is kept from the client
        QByteArray answer;
        // A request that arrives in several reads counts once, until the server has spoken again.
        bool serverSpokeLast = true; // the client's next bytes start a request
    };
    std::vector<Link> links;
    std::vector<int> held; // taken while silent, never answered
    const auto closeLink = [](const Link &l) {
        ::close(l.client);
        ::close(l.server);
    };
    const auto closeAll = [&closeLink](std::vector<Link> &all) {
        for (const Link &l : all)
            closeLink(l);
        all.clear();
    };
    while (!m_stop) {
        const bool silent = m_silent;
        if (silent)
            closeAll(links);
        // Once the silence is over, clients taken during it see their connection end instead of
        // waiting on.
        if (!silent && !held.empty()) {
            for (int fd : held)
                ::close(fd);
            held.clear();
        }
        // The listener is entry 0 and link i has entries 1 + 2i and 2 + 2i, so link 1 is found at
        // 3 and 4.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const Link &l : links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        // Taken before accepting, because a link added below has no entry in fds this round.
        const size_t polled = links.size();
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0 && m_silent) {
                held.push_back(client);
            } else if (client >= 0) {
                const int server = connectUnix(m_target);
                if (server < 0)
                    ::close(client);
                else
                    links.push_back({client, server, false, {}, true});
            }
        }
        std::vector<Link> kept(links.begin() + long(polled), links.end()); // accepted just now
        for (size_t i = 0; i < polled; ++i) {
            Link l = links[i];
            const short fromClient = fds[1 + 2 * i].revents;
            const short fromServer = fds[2 + 2 * i].revents;
            bool ok = true;
            QByteArray bytes;
            // Hang-ups and errors are read too, so that the failed read closes the link.
            if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                ok = readSome(l.client, bytes);
                if (ok && std::exchange(l.serverSpokeLast, false))
                    ++m_requests;
                std::function<void()> beforeCommit;
                if (ok && sendsCommit(bytes)) {
                    // The callback is taken out under the lock, so it runs once, but is called
                    // after the lock is released and before the COMMIT is forwarded.
                    std::lock_guard lock(m_mutex);
                    beforeCommit = std::exchange(m_beforeCommit, {});
                }
                if (beforeCommit)
                    beforeCommit();
                if (ok && m_cut != CommitCut::None && sendsCommit(bytes)) {
                    const CommitCut how = m_cut.exchange(CommitCut::None);
                    if (how == CommitCut::BeforeTheServer) {
                        // The COMMIT is dropped and both sides are closed, so the server never
                        // receives it.
                        m_cutDone = true;
                        ok = false;
                    } else {
                        // The COMMIT is still forwarded below. The link closes once the whole
                        // answer is in, so the server has finished but the client never hears the
                        // result.
                        l.holdingCommitAnswer = true;
                    }
                }
                ok = ok && writeAll(l.server, bytes);
            }
            if (ok && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
                ok = readSome(l.server, bytes);
                l.serverSpokeLast = l.serverSpokeLast || ok;
                if (ok && l.holdingCommitAnswer) {
                    // The answer may come in pieces, so its end is looked for in all that has been
                    // gathered.
                    l.answer += bytes;
                    if (answerEnded(l.answer)) {
                        m_cutDone = true;
                        ok = false;
                    }
                } else {
                    ok = ok && writeAll(l.client, bytes);
                }
            }
            if (ok)
                kept.push_back(l);
            else
                closeLink(l);
        }
        links.swap(kept);
    }
    closeAll(links);
    for (int fd : held)
        ::close(fd);
}

} // namespace karvo::test
