#pragma once

// What the station benchmarks share: the bench database's addresses, admin statements, a
// throwaway copy of the bench database, the station opened as a host would open it, the scale
// simulator, and the statistics.

#include "station/U_PesagemDIF.h"
#include "platform/io/NamedWorkstation.h"

#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QByteArray>
#include <QHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

#include <libpq-fe.h>

namespace bench {

// The connection string given with the database and/or user replaced.
QByteArray conninfoWith(const QByteArray &conninfo, const QByteArray &dbname, const QByteArray &user = {});
// The database named in a connection string.
QByteArray databaseOf(const QByteArray &conninfo);

// Statements that add to the copy's day (today at DEMO-DIF) that many weighed records: half A
// of each, with its carcass weighing row and its DIF row, in lots of 50 animals, each with a
// badge of its own; then ANALYZE.
QString diaCheio(int registros);

// One admin session; every statement failing ends the program with its message.
class Admin
{
public:
    explicit Admin(const QByteArray &conninfo);
    ~Admin();
    Admin(const Admin &) = delete;
    Admin &operator=(const Admin &) = delete;
    void exec(const QString &sql);
    QString scalar(const QString &sql);

private:
    PGconn *m_conn = nullptr;
};

// A copy of the template database (the bench database), dropped at the end.
class ThrowawayDatabase
{
public:
    ThrowawayDatabase(const QByteArray &templateConninfo, const QString &name);
    ~ThrowawayDatabase();
    QByteArray adminConninfo() const { return conninfoWith(m_template, m_name.toUtf8()); }
    QByteArray operatorConninfo() const { return conninfoWith(m_template, m_name.toUtf8(), "karvo_op"); }

private:
    QByteArray m_template;
    QString m_name;
};

using Workstation = karvo::io::NamedWorkstation;

// The station as a host opens it: the workstation's name, scripted dialogs, the "Data_Base"
// connection adopted from a libpq session of the operator, the screen shown offscreen.
// Painted::No: a headless station, shown but never painted (its widgets, state and
// workflow are the same; only the drawing is left out).
class OpenStation
{
public:
    enum class Painted { Yes, No };
    OpenStation(const QByteArray &operatorConninfo, const QString &workstation, Painted painted = Painted::Yes);
    ~OpenStation();
    OpenStation(const OpenStation &) = delete;
    OpenStation &operator=(const OpenStation &) = delete;

    // Types a code and leaves the field; true when the station is ready to weigh.
    bool le(const QString &codigo);
    QString ultimaMensagem() const;
    // Processes events until done() or the time-out; false on time-out.
    static bool waitFor(const std::function<bool()> &done, int timeoutMs);

    Workstation workstation;
    karvo::ui::ScriptedDialogs dialogs;
    PGconn *host = nullptr;
    std::unique_ptr<karvo::db::Database> db;
    std::unique_ptr<TF_PesagemDIF> tela;
};

// Starts tools/<script> with python3 and waits for its ready line (the first line starting
// with "<name> ready"); the line's "key=value" words by key. Exits the benchmark when the
// simulator does not start.
QHash<QString, QString> startSimulator(QProcess &process, const QString &script, const QStringList &args, int timeoutMs);

// The scale simulator (tools/scale_sim.py) on loopback ports, with a control connection that
// never waits for its answers.
class ScaleSimulator
{
public:
    explicit ScaleSimulator(const QStringList &extraArgs = {});
    ~ScaleSimulator();
    ScaleSimulator(const ScaleSimulator &) = delete;
    ScaleSimulator &operator=(const ScaleSimulator &) = delete;
    void command(const QString &text);
    int tcpPort = 0;
    int controlPort = 0;

private:
    QProcess m_process;
    QTcpSocket m_control;
};

// Times from the arrival on the station's scale socket of the first stable, loaded reading
// (layout "position": STX, 'S', seven digits, ETX) once armed. It takes over the socket's
// readyRead: it peeks at the bytes, then hands them to the station as its own slot does.
class ArrivalProbe
{
public:
    ArrivalProbe(TF_PesagemDIF *tela, const QElapsedTimer *clock);
    void arm() { m_armed = true; m_arrival = -1; }
    qint64 arrival() const { return m_arrival; } // ns on the clock, -1 before

private:
    const QElapsedTimer *m_clock;
    bool m_armed = false;
    qint64 m_arrival = -1;
};

double percentile(std::vector<double> v, double p);
inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// Sets QT_QPA_PLATFORM=offscreen (unless set) and TZ as the host does.
void prepareEnvironment();

// Command-line options: "--name value" and "--flag".
QByteArray option(int argc, char **argv, const char *name, const QByteArray &fallback = {});
int intOption(int argc, char **argv, const char *name, int fallback);
bool hasFlag(int argc, char **argv, const char *name);
// --conninfo, else KARVO_BENCH_CONNINFO.
QByteArray benchConninfo(int argc, char **argv);

} // namespace bench
