#pragma once

// Delivers what a station's registrations owe, from the pending work in the database
// (PendingWork.h), off the screen's thread and one job at a time:
//
// - after a commit, the registration's reports in their order (each with the client's attempts,
//   claimed so that no other station sends it meanwhile), then its label;
// - a report that failed its attempts is tried again after growing waits (DeliverySettings), and
//   every report of the workstation left by a station that ended is taken over at the next
//   station's start; a report sent without an answer is not sent again by itself;
// - a label is printed only right after its registration (or when the operator asks for a copy):
//   one owed by a station that ended is marked interrupted and listed, never printed by itself.
//
// Each job runs on a worker thread (TraceabilityWorker) with connections of its own, made from
// the station's session parameters read by attach(); the station's connection itself only holds
// the station's mark. Signals arrive on the thread that owns the deliverer.

#include "delivery/DeliverySettings.h"
#include "delivery/PendingWork.h"
#include "labels/LabelOutcome.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace karvo::db {
class Database;
}

namespace karvo::delivery {

class Deliverer : public QObject
{
    Q_OBJECT
public:
    // databaseName: the station's connection (the module's "Data_Base"); workstation and company:
    // the station's.
    Deliverer(const QString &databaseName, const QString &workstation, int company, DeliverySettings settings,
              QObject *parent = nullptr);
    ~Deliverer() override;

    // The mark stored with this station's registrations.
    int stationMark() const { return m_mark; }
    // Holds the station's mark on its connection and reads the session's parameters for the
    // workers: at open and again after the station's connection was made again. Throws a
    // database error.
    void attach(db::Database &station);
    // Gives the mark back (the station closes); errors are ignored.
    void detach(db::Database &station);
    // The station's session parameters attach() read (empty before), for the station's other
    // workers' connections.
    const QString &sessionConninfo() const { return m_context.conninfo; }
    const QStringList &sessionParams() const { return m_context.params; }

    // At open: labels owed or printing for a station that is no longer open become Interrupted,
    // the workstation's open work of `day` is read (openWorkFound), then every pending report of
    // the workstation is sent.
    void start(const QDate &day);
    // After a registration's commit: its reports in order, then its label.
    void deliver(qint64 registrationId);
    // The operator's resend of a report (resendDone) and copy of a label with its reason
    // (reprintDone, then labelEnded).
    void resend(qint64 workId);
    void reprint(qint64 labelId, const QString &reason);
    // Reads the workstation's open work of a day (openWorkRead).
    void readOpenWork(const QDate &day);

    // A job queued or running, or a label being printed.
    bool busy() const;
    const Summary &lastSummary() const { return m_summary; }

signals:
    void summaryChanged(const karvo::delivery::Summary &summary);
    void openWorkFound(const QList<karvo::delivery::WorkItem> &items);
    void openWorkRead(const QList<karvo::delivery::WorkItem> &items);
    // A label run this deliverer started has ended: what was recorded, and the run's own end
    // (for the printer's state on the screen).
    void labelEnded(const karvo::delivery::PrintOutcome &outcome, const LabelRunEnd &end);
    void resendDone(qint64 workId, bool accepted);
    void reprintDone(qint64 labelId, bool accepted);
    // A job could not reach the database: what it was to do stays owed.
    void jobFailed(const QString &text);
    // Nothing queued, running or printing any more.
    void idle();

public:
    // What a job needs, copied when it is queued.
    struct Context
    {
        QString databaseName;
        QString conninfo;
        QStringList params;
        QString workstation;
        int company = 0;
        int mark = 0;
        DeliverySettings settings;
    };
    struct LabelStart
    {
        qint64 printId = 0;
        WorkItem label;
        bool copy = false;
    };
    struct JobResult
    {
        // Tells the deliverer's thread the state of the reports while the job goes on.
        std::function<void(const Summary &)> progress;
        std::optional<Summary> summary;
        QList<LabelStart> labels;
        QList<WorkItem> items;
        bool accepted = false;
    };
    // Runs on the worker's thread with the job's connection.
    using Job = std::function<void(db::Database &work, const Context &context, JobResult &result)>;

private:
    void enqueue(Job job, std::function<void(const JobResult &)> done);
    void runNext();
    void scan(bool anyDue);
    void startLabel(const LabelStart &start);
    void takeSummary(const Summary &summary);
    void checkIdle();

    Context m_context;
    int m_mark = 0;
    struct Queued
    {
        Job job;
        std::function<void(const JobResult &)> done;
    };
    std::deque<Queued> m_queue;
    bool m_running = false;
    bool m_scanQueued = false;
    int m_labelsPrinting = 0;
    Summary m_summary;
    QTimer m_retry;
    QTimer m_periodicScan;
};

} // namespace karvo::delivery
