#pragma once

// tools/label_printer_sim.py on free loopback ports, one file per job in a folder of its own,
// driven through its control port.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace karvo::test {

class PrinterSimulator
{
public:
    // extraArgs: further options (--silent, --pause S ...).
    explicit PrinterSimulator(const QStringList &extraArgs = {});
    ~PrinterSimulator();
    PrinterSimulator(const PrinterSimulator &) = delete;
    PrinterSimulator &operator=(const PrinterSimulator &) = delete;

    bool started() const { return port() > 0; }
    int port() const { return m_ready.value(QStringLiteral("port")).toInt(); }
    QString destination() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // Sends one control command; returns the answer line ("ok ..." or "error: ...").
    QString command(const QString &line) const;
    // The jobs written so far, in order.
    QList<QByteArray> jobs() const;
    bool waitForJobs(int count, int timeoutMs) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QMap<QString, QString> m_ready;
};

} // namespace karvo::test
