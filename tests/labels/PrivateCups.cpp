/*
 * Runs a CUPS daemon as a child process inside a temporary folder and drives it with the standard
 * command-line tools. The constructor checks the preconditions, writes the configuration and the
 * PPD, starts cupsd and polls until it answers; on failure it leaves a reason in m_unavailable.
 * Every later call goes through run(), which points the tool at the private socket through
 * CUPS_SERVER, so the system's own queues stay untouched. Queue methods need the folder that the
 * constructor creates, so call them only when unavailable() is empty. Jobs end up as files under
 * out/, which waitForOutput() polls.
 */
#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <unistd.h>

namespace karvo::test {

namespace {

// Compares against the length of the UTF-8 form, because write() counts bytes and a non-ASCII
// character takes more than one.
bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// The cupsFilter line accepts raw data at cost 0. The one page size is 288 by 432 points, which at
// 72 points per inch is 4 by 6 inches.
const char *kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LABELCAP.PPD"
*Manufacturer: "Test"
*Product: "(Label capture)"
*ModelName: "Label capture"
*ShortNickName: "Label capture"
*NickName: "Label capture"
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: w288h432
*PageSize w288h432/4x6in: "<</PageSize[288 432]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: w288h432
*ImageableArea w288h432: "0 0 288 432"
*DefaultPaperDimension: w288h432
*PaperDimension w288h432: "288 432"
)PPD";

} // namespace

// Returning before the folder exists leaves m_dir null, so socketPath() is empty and the queue
// methods have nothing to work on.
PrivateCups::PrivateCups()
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("the CUPS daemon needs root");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        m_unavailable = QStringLiteral("cupsd is not installed");
        return;
    }
    // The socket is created in this folder, so the path must stay within the length limit of a
    // unix socket address, about 108 bytes on Linux.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/cupsd-test.XXXXXX"));
    const QString d = m_dir->path();
    for (const char *sub : {"etc/ppd", "spool/tmp", "cache", "state", "log", "out"})
        QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
    // Filters run as lp and must reach the spool and output folders.
    for (const QString &p : {d, d + QStringLiteral("/out")})
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::WriteOther |
                                     QFileDevice::WriteGroup);
    writeFile(d + QStringLiteral("/etc/cups-files.conf"),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nPrintcap %1/printcap\nFileDevice Yes\nSystemGroup root\n")
                  .arg(d));
    // The Listen path must match socketPath(), or the tools would never reach the daemon.
    writeFile(d + QStringLiteral("/etc/cupsd.conf"),
              QStringLiteral("Listen %1/cups.sock\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "ErrorPolicy abort-job\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
                             "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n  <Limit All>\n"
                             "    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(d));
    writeFile(d + QStringLiteral("/label.ppd"), QString::fromLatin1(kPpd));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -f cupsd stays in the foreground, so m_daemon remains its real parent and the
    // destructor can stop it.
    m_daemon.start(QStringLiteral("/usr/sbin/cupsd"),
                   {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/etc/cupsd.conf"), QStringLiteral("-s"),
                    d + QStringLiteral("/etc/cups-files.conf")});
    // This only proves that the process was launched; the socket may not accept connections yet,
    // hence the polling below.
    if (!m_daemon.waitForStarted(5000)) {
        m_unavailable = QStringLiteral("cupsd did not start");
        return;
    }
    const QDeadlineTimer deadline(10000);
    QString out;
    while (!deadline.hasExpired()) {
        // A stopped scheduler is reported as "is not running", which does not contain the text
        // searched for here.
        if (run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &out) && out.contains(QLatin1String("is running")))
            return;
        QThread::msleep(10);
    }
    m_unavailable = QStringLiteral("cupsd did not answer");
}

// The daemon is stopped before the members are destroyed, so the folder is removed only
// afterwards. A daemon that ignores terminate() for 5 seconds is killed.
PrivateCups::~PrivateCups()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }
}

QString PrivateCups::socketPath() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/cups.sock") : QString();
}

// True needs a normal exit with code 0. Output is filled whenever the program finishes in time,
// even with a failing code, and is left untouched otherwise.
bool PrivateCups::run(const QString &program, const QStringList &args, QString *output) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString PrivateCups::addQueue(const QString &name, bool makeDefault)
{
    const QString file = m_dir->path() + QStringLiteral("/out/") + name + QStringLiteral(".bin");
    // After -p, the option -E enables the queue and makes it accept jobs; placed before -p it
    // would ask for encryption instead.
    run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                    QStringLiteral("file://") + file, QStringLiteral("-P"),
                                    m_dir->path() + QStringLiteral("/label.ppd")});
    if (makeDefault)
        run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
    return file;
}

void PrivateCups::addBrokenQueue(const QString &name)
{
    // The constructor never creates no-such-folder, so the device file cannot be opened. Apart
    // from the device, the queue is set up like one from addQueue().
    run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                    QStringLiteral("file://") + m_dir->path() + QStringLiteral("/no-such-folder/out.bin"),
                                    QStringLiteral("-P"), m_dir->path() + QStringLiteral("/label.ppd")});
}

bool PrivateCups::setEnabled(const QString &name, bool enabled)
{
    return run(enabled ? QStringLiteral("cupsenable") : QStringLiteral("cupsdisable"), {name});
}

bool PrivateCups::cancelJob(int jobId)
{
    return run(QStringLiteral("cancel"), {QString::number(jobId)});
}

QByteArray PrivateCups::waitForOutput(const QString &file, const QByteArray &expected, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray data;
    // Reads at least once, even with a timeout of 0. A pass that cannot open the file keeps the
    // data from the previous one.
    do {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            data = f.readAll();
            if (data == expected)
                return data;
        }
        QThread::msleep(10);
    } while (!deadline.hasExpired());
    return data;
}

} // namespace karvo::test
