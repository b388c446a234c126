#include "support/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace karvo::test {

namespace {

int connectUnix(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies what is waiting on from to to; false when from ended or failed.
bool pass(int from, int to)
{
    char buffer[16384];
    const ssize_t n = ::read(from, buffer, sizeof(buffer));
    if (n <= 0)
        return false;
    for (ssize_t sent = 0; sent < n;) {
        const ssize_t w = ::write(to, buffer + sent, size_t(n - sent));
        if (w <= 0)
            return false;
        sent += w;
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(const QString &unixSocketPath) : m_target(unixSocketPath.toLocal8Bit())
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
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
    };
    std::vector<Link> links;
    std::vector<int> held; // taken while silent, never answered
    const auto closeAll = [](std::vector<Link> &all) {
        for (const Link &l : all) {
            ::close(l.client);
            ::close(l.server);
        }
        all.clear();
    };
    while (!m_stop) {
        const bool silent = m_silent;
        if (silent)
            closeAll(links);
        if (!silent && !held.empty()) {
            for (int fd : held)
                ::close(fd);
            held.clear();
        }
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const Link &l : links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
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
                    links.push_back({client, server});
            }
        }
        std::vector<Link> kept(links.begin() + long(polled), links.end()); // accepted just now
        for (size_t i = 0; i < polled; ++i) {
            const Link l = links[i];
            const short fromClient = fds[1 + 2 * i].revents;
            const short fromServer = fds[2 + 2 * i].revents;
            const bool ok = (!(fromClient & (POLLIN | POLLHUP | POLLERR)) || pass(l.client, l.server)) &&
                            (!(fromServer & (POLLIN | POLLHUP | POLLERR)) || pass(l.server, l.client));
            if (ok) {
                kept.push_back(l);
            } else {
                ::close(l.client);
                ::close(l.server);
            }
        }
        links.swap(kept);
    }
    closeAll(links);
    for (int fd : held)
        ::close(fd);
}

} // namespace karvo::test
