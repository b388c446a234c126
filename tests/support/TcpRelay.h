#pragma once

// A TCP listener on 127.0.0.1 that relays each connection to a local (unix) socket, on a
// thread of its own, until it is told to go silent: then it drops the connections it relays
// and takes new ones without ever answering them (a server that hangs, or a link whose traffic
// is swallowed), until it is told to relay again.

#include <QString>

#include <atomic>
#include <thread>

namespace karvo::test {

class TcpRelay
{
public:
    explicit TcpRelay(const QString &unixSocketPath);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }
    void silence() { m_silent = true; }
    void relay() { m_silent = false; }

private:
    void run();

    QByteArray m_target;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace karvo::test
