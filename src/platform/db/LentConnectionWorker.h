#pragma once

// Runs a job on a thread of its own with the caller's connection lent to it, and hands its
// end back on the caller's thread. The connection stays the caller's session, its open
// transaction included, so the job goes on where the caller left off; while the job runs the
// caller's thread stays free (it paints, reads devices, times out) but must not use the
// connection, which refuses statements from any thread other than the job's.
//
//   m_worker->run(*db, [..] { /* statements, on the worker's thread */ },
//                 [..] { /* on the caller's thread, the connection given back */ });

#include <QObject>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace karvo::db {

class Database;

class LentConnectionWorker : public QObject
{
    Q_OBJECT
public:
    explicit LentConnectionWorker(QObject *parent = nullptr);
    // Waits for a running job (its end is not delivered any more).
    ~LentConnectionWorker() override;

    // Starts job at once on the worker's thread with db lent to it; done runs on this object's
    // thread once the job returned and db is given back. One job at a time: false (and
    // nothing run) while one runs. The job must not let an exception out; one that does is
    // dropped at the thread's edge.
    bool run(Database &db, std::function<void()> job, std::function<void()> done);
    // A job runs or its end has not been delivered yet.
    bool busy() const { return m_busy; }
    // Waits until the running job returned, gives its connection back and delivers its end
    // here and now. True when none runs any more; false when the job still runs after
    // timeoutMs.
    bool finish(int timeoutMs);

private:
    void deliver();

    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    bool m_busy = false;
    Database *m_db = nullptr;
    std::function<void()> m_done;
    // Shared with the job, which marks its own return.
    struct Progress;
    std::shared_ptr<Progress> m_progress;
};

} // namespace karvo::db
