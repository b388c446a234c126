#pragma once

// A network label printer on the loopback interface: accepts one connection at a time, reads
// the job until the sender closes its side, keeps the bytes, then closes. It can also play a
// printer that never answers (connections are never accepted and further ones hang).

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace karvo::test {

class LoopbackPrinter
{
public:
    enum class Mode { Printing, NeverAnswers };
    using Clock = std::chrono::steady_clock;

    explicit LoopbackPrinter(Mode mode = Mode::Printing, int holdMs = 0);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter &) = delete;
    LoopbackPrinter &operator=(const LoopbackPrinter &) = delete;

    quint16 port() const { return m_port; }
    QString destination() const;

    std::vector<QByteArray> jobs() const;
    // When the last byte of each job arrived.
    std::vector<Clock::time_point> arrivals() const;
    bool waitForJobs(size_t count, int timeoutMs) const;

private:
    void serve();

    Mode m_mode;
    int m_holdMs;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::vector<int> m_fillers; // connections that fill the backlog of a printer that never answers
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<QByteArray> m_jobs;
    std::vector<Clock::time_point> m_arrivals;
    std::thread m_thread;
};

} // namespace karvo::test
