#pragma once

// What a DIF registration owes after its commit, kept in the plant database: the registration's
// own row (with the scale's raw reading), one row per report call and label request it owes, in
// the order they go, each with its outcome, and one row per print of a half's label (copies
// included). The registration writes them in its transaction; the station delivers them from
// there (Deliverer.h), and a station that opens later takes over what is left.
//
// Every function runs its statements on the connection it is given, inside the caller's
// transaction when one is open. Report rows are claimed with FOR UPDATE SKIP LOCKED inside the
// caller's transaction, so two stations never send one row at the same time.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace karvo::db {
class Database;
}

namespace karvo::delivery {

enum class Kind { Classification, Weights, Label };
enum class State {
    Pending,      // to deliver (a report that failed its attempts waits for its next try)
    Delivered,    // the service answered
    NoAnswer,     // sent, and the service did not answer in time: it may have taken it
    Discarded,    // nothing left to send (the half was reversed)
    Printing,     // a label being printed
    Printed,      // the printer took the whole label
    NotConfirmed, // the label was sent and the printer did not confirm it
    Failed,       // the label failed
    Interrupted,  // the station ended while the label was owed or printing
};

QString kindText(Kind kind);
QString stateText(State state);
std::optional<Kind> kindFromText(const QString &text);
std::optional<State> stateFromText(const QString &text);

// The session mark of an open station: held as a session advisory lock on the station's
// connection while it is open, stored with its registrations, so that another station can tell
// whether the labels it owes still have a station to print them.
constexpr int kStationMarkKey = 1262571606;

// A registration and what it owes, decided in its transaction.
struct Registration
{
    double idRegistroAbate = 0;
    double idLoteAbate = 0;
    double idCarcacaPesagem = 0;
    QString banda; // "A" or "B"
    double peso = 0;
    QDate dataAbate;
    int codigoEmpresa = 0;
    QString workstation;
    bool difTerminal = false;  // the reports say the half left through the DIF
    QByteArray scaleReading;   // the raw reading registered; empty for a confirmation without weight
    int stationMark = 0;       // the session mark of the station that registers it
    // What the registration owes.
    bool classification = false; // band 1, and band 2 after half B
    bool weights = false;
    bool label = false;
    double labelLayout = 0;
    QString labelPort;
};

// Writes the registration and its owed rows in one statement; returns the registration's id.
qint64 record(db::Database &db, const Registration &registration);

// True when the registration's row is in the database (its transaction committed).
bool recorded(db::Database &db, qint64 registrationId);

// One row of owed work with its registration's half.
struct WorkItem
{
    qint64 id = 0;
    qint64 registrationId = 0;
    int order = 0;
    Kind kind = Kind::Classification;
    int serviceBand = 0; // the band number a classification reports
    State state = State::Pending;
    int attempts = 0;    // exchanges (reports) or prints (labels) tried
    int rounds = 0;      // delivery rounds of a report that failed
    QDateTime nextAttempt, lastAttempt, doneAt;
    QString answer, reason;
    double labelLayout = 0;
    QString labelPort;
    // The half.
    double idRegistroAbate = 0;
    double idLoteAbate = 0;
    double idCarcacaPesagem = 0;
    QString banda;
    double peso = 0;
    QDate dataAbate;
    int codigoEmpresa = 0;
    QString workstation;
    bool difTerminal = false;
    int stationMark = 0;
    QDateTime registeredAt;
    // What identifies the half to the operator.
    QString cracha;
    qint64 sequenciaAbate = 0;
    QString numeroLote;
};

// The workstation's open work of a slaughter day, in registration order: reports pending, failed
// or unanswered and labels not printed, of halves that are still weighed (a reversed half owes
// nothing). Work another station is doing right now is included; the registrations of the
// station with the mark `leaveOutMark` are left out (0: none).
QList<WorkItem> openWork(db::Database &db, const QString &workstation, const QDate &day, int leaveOutMark = 0);

// The rows of one registration, in order.
QList<WorkItem> registrationWork(db::Database &db, qint64 registrationId);

// What the status line shows of the workstation's reports (every day).
struct Summary
{
    int pending = 0;    // to send, not yet failed
    int failed = 0;     // failed their attempts, waiting for the next try
    int unanswered = 0; // sent without an answer
    QDateTime nextAttempt; // the earliest next try of a failed report
    QDateTime now;         // the server's clock when it was read
    bool operator==(const Summary &) const = default;
};
Summary summary(db::Database &db, const QString &workstation);

// --- delivering reports (on a connection of the deliverer, inside its transaction) -------------

// The server's clock, in whole seconds.
QDateTime serverNow(db::Database &db);

// The workstation's report rows due now (their next try has come, or any pending one with
// anyDue), in the order they go; the registrations of the station with the mark `leaveOutMark`
// are left out (0: none).
QList<qint64> dueReports(db::Database &db, const QString &workstation, bool anyDue, int leaveOutMark = 0);
// Claims one report row when it is pending and no other station holds it: the row stays locked
// until the caller's transaction ends, so a station that looks meanwhile skips it, and a process
// that dies meanwhile leaves it pending for the next one.
std::optional<WorkItem> claimReportRow(db::Database &db, qint64 id);
// One row of owed work, or nothing.
std::optional<WorkItem> workItem(db::Database &db, qint64 id);

// How one delivery of a report ended.
struct ReportOutcome
{
    enum class Kind { Delivered, NoAnswer, Failed, Discarded } kind = Kind::Failed;
    int attempts = 0;   // exchanges tried in this delivery
    QString answer;     // the service's answer (delivered)
    QString reason;     // why it failed, or went unanswered, or was discarded
};

// Records the outcome of a claimed row; a failure waits retryWaitSeconds(its rounds) before its
// next try.
void recordReport(db::Database &db, const WorkItem &claimed, const ReportOutcome &outcome, int firstWaitSeconds,
                  int maxWaitSeconds);
// The wait before the next try after `rounds` failed rounds: first, doubling, at most max.
int retryWaitSeconds(int rounds, int firstWaitSeconds, int maxWaitSeconds);

// Makes a report due at once (failed, unanswered or waiting); false when it is delivered or not a
// report of the workstation.
bool resend(db::Database &db, qint64 id, const QString &workstation);

// --- labels --------------------------------------------------------------------------------

// Takes the label row of a registration for printing (state Printing) and records its first
// print; the print's id, or nothing when the label is not owed or not pending any more.
std::optional<qint64> claimLabel(db::Database &db, qint64 labelId, const QString &workstation, int stationMark);
// A copy of a half's label: takes the label row for printing again and records the print with
// who asked, when and why; the print's id, or nothing when the label is being printed now.
std::optional<qint64> claimReprint(db::Database &db, qint64 labelId, const QString &reason,
                                   const QString &workstation, int stationMark);

// How a print ended (labels/LabelResult.h maps the label run's end to it).
struct PrintOutcome
{
    State state = State::Failed; // Printed, NotConfirmed, Failed or Interrupted
    QString reason;
    QByteArray content;          // the bytes sent, when known
};
// Records a print's outcome on the print row and the label row; a printed label also marks the
// carcass weighing row printed (IMPRESSO = 1). An outcome that arrives after the print was taken
// for interrupted (its station closed meanwhile) replaces that.
void recordPrint(db::Database &db, qint64 printId, const PrintOutcome &outcome);

// The workstation's labels that were owed or printing for a station that is no longer open
// become Interrupted (never printed again by themselves); returns how many.
int interruptAbandonedLabels(db::Database &db, const QString &workstation);

} // namespace karvo::delivery
