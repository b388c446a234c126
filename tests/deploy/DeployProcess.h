#pragma once

// Runs the deployment's commands (psql, the upgrade command, the packaged programs) as a
// technician would, and keeps what they printed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace karvo::test {

struct CommandResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline CommandResult runCommand(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                                int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    CommandResult r;
    if (!p.waitForStarted(timeoutMs)) {
        r.err = p.errorString();
        return r;
    }
    p.waitForFinished(timeoutMs);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline QString sourceRoot()
{
    return qEnvironmentVariable("KARVO_SOURCE_ROOT");
}

} // namespace karvo::test
