/*
 * Runs the label printer script as a child process and deals with it in three ways: its first
 * output line of key=value words gives the ports, a loopback connection carries commands, and a
 * folder of job files shows what was printed. The constructor has to get that line before port()
 * or command() can work; without it started() is false. The destructor asks the script to quit
 * before it resorts to killing it.
 */
#include "PrinterSimulator.h"

#include "platform/ui/EventWait.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace karvo::test {

PrinterSimulator::PrinterSimulator(const QStringList &extraArgs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString script = qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/tools/label_printer_sim.py");
    // Both ports are passed as 0; the ones really in use are read from the script's output.
    m_process.start(QStringLiteral("python3"), QStringList{script, QStringLiteral("--port"), QStringLiteral("0"),
                                                           QStringLiteral("--control"), QStringLiteral("0"), QStringLiteral("--folder"),
                                                           m_folder.path()} +
                                                   extraArgs);
    if (!m_process.waitForStarted(10000))
        return;
    QByteArray line;
    while (!line.contains('\n') && m_process.waitForReadyRead(20000))
        line += m_process.readAllStandardOutput();
    // A line such as "port=9100 control=9101" becomes two entries in m_ready; a word without "="
    // or starting with it is skipped.
    for (const QByteArray &part : line.left(line.indexOf('\n')).split(' ')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            m_ready.insert(QString::fromUtf8(part.left(eq)), QString::fromUtf8(part.mid(eq + 1)));
    }
}

PrinterSimulator::~PrinterSimulator()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    command(QStringLiteral("quit"));
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString PrinterSimulator::command(const QString &line) const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("error: socket");
    // Limits each recv to ten seconds, so a silent script ends the read loop instead of hanging
    // the test.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without a control entry the port becomes 0, the connection fails and the answer is empty.
    addr.sin_port = htons(quint16(m_ready.value(QStringLiteral("control")).toInt()));
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        const QByteArray out = line.toUtf8() + '\n';
        if (::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) == out.size()) {
            char buffer[512];
            ssize_t n = 0;
            while (!answer.contains('\n') && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, n);
        }
    }
    ::close(fd);
    return QString::fromUtf8(answer.trimmed());
}

QList<QByteArray> PrinterSimulator::jobs() const
{
    QList<QByteArray> out;
    const QDir dir(m_folder.path());
    // Sorting by name means that the file names decide the job order.
    for (const QString &name : dir.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

bool PrinterSimulator::waitForJobs(int count, int timeoutMs) const
{
    return ui::processEventsUntil([&] { return jobs().size() >= count; }, timeoutMs);
}

} // namespace karvo::test
