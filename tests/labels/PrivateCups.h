#pragma once

// A private CUPS daemon for one test: its own folder and unix socket, queues whose device is
// a file. Needs root (the daemon's filters run as user lp) and the cups-daemon package.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace karvo::test {

class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Empty when the daemon runs; otherwise why it could not start (the test skips).
    const QString &unavailable() const { return m_unavailable; }
    QString socketPath() const;
    // Adds an enabled raw queue writing each job to file; returns the file's path.
    QString addQueue(const QString &name, bool makeDefault = false);
    // Adds an enabled raw queue whose device cannot be written (the server stops it at its first job).
    void addBrokenQueue(const QString &name);
    // Stops or starts a queue: a stopped queue takes jobs and holds them.
    bool setEnabled(const QString &name, bool enabled);
    bool cancelJob(int jobId);
    // Waits until the queue's file holds expected (jobs end asynchronously; each job replaces
    // the file's content); returns what the file held last.
    QByteArray waitForOutput(const QString &file, const QByteArray &expected, int timeoutMs) const;

private:
    bool run(const QString &program, const QStringList &args, QString *output = nullptr) const;

    QString m_unavailable;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_daemon;
};

} // namespace karvo::test
