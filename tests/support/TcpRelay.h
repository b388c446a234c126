#pragma once

// A TCP listener on 127.0.0.1 that relays each connection to a local (unix) socket, on a
// thread of its own, until it is told to go silent: then it drops the connections it relays
// and takes new ones without ever answering them (a server that hangs, or a link whose traffic
// is swallowed), until it is told to relay again.
//
// It can also cut the link of the next transaction a client ends with COMMIT (the PostgreSQL
// protocol's statement text, sent as a simple or an extended query): before the COMMIT reaches
// the server, which then rolls the transaction back, or once the server has answered it, so
// the transaction is committed and the client never hears so. Either way the client finds its
// connection gone, and new connections are relayed as before.
//
// It counts the requests its clients make: each time a client sends after the server last spoke
// on that link (the server answers a pipeline only at its end), which is one round trip.

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace karvo::test {

class TcpRelay
{
public:
    enum class CommitCut { None, BeforeTheServer, AfterTheServerCommitted };

    explicit TcpRelay(const QString &unixSocketPath);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }
    void silence() { m_silent = true; }
    void relay() { m_silent = false; }

    // Arms the cut for the next COMMIT any client sends.
    void cutAtNextCommit(CommitCut how)
    {
        m_cutDone = false;
        m_cut = how;
    }
    // Requests sent by every client since the relay started (see above).
    int requests() const { return m_requests; }

    // The armed cut has happened: the link is gone.
    bool commitCut() const { return m_cutDone; }
    // Runs action on the relay's thread when a client next sends COMMIT, just before it is
    // passed on (to stop the server's process, say, so that it holds the COMMIT unanswered).
    void onNextCommit(std::function<void()> action)
    {
        std::lock_guard lock(m_mutex);
        m_beforeCommit = std::move(action);
    }

private:
    void run();

    QByteArray m_target;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::atomic<CommitCut> m_cut{CommitCut::None};
    std::atomic<bool> m_cutDone{false};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::function<void()> m_beforeCommit;
    std::thread m_thread;
};

} // namespace karvo::test
