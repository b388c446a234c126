#pragma once

// Pseudo-terminals standing in for serial ports, and a second process that holds one.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace karvo::test {

// The master side of a pseudo-terminal; its slave (slavePath()) is the "serial port". No
// descriptor of the slave stays open here, so the port starts free.
class Pty
{
public:
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        m_path = QString::fromLocal8Bit(name);
        ::close(slave);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const QString &slavePath() const { return m_path; }
    int master() const { return m_master; }
    void write(const QByteArray &bytes) const
    {
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
    }

private:
    int m_master = -1;
    QString m_path;
};

// Another program holding a device: opens it and, by mode, sets the exclusive flag (what
// serial-port libraries do) or takes the device lock (what terminal programs do), then waits
// until released.
class DeviceHolder
{
public:
    enum class Mode
    {
        Exclusive,
        Flock
    };

    DeviceHolder(const QString &path, Mode mode)
    {
        const QString take = mode == Mode::Exclusive ? QStringLiteral("fcntl.ioctl(fd, termios.TIOCEXCL)")
                                                     : QStringLiteral("fcntl.flock(fd, fcntl.LOCK_EX)");
        // A pseudo-terminal keeps its exclusive mode while its master is open: give it back.
        const QString give = mode == Mode::Exclusive ? QStringLiteral("fcntl.ioctl(fd, termios.TIOCNXCL)")
                                                     : QStringLiteral("pass");
        const QString script =
            QStringLiteral("import os, sys, fcntl, termios\n"
                           "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
                           "%1\n"
                           "print('ready', flush=True)\n"
                           "sys.stdin.read()\n"
                           "%2\n")
                .arg(take, give);
        m_process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        const bool ready = m_process.waitForReadyRead(15000);
        EXPECT_TRUE(ready) << m_process.readAllStandardError().toStdString();
    }
    ~DeviceHolder() { release(); }

    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(15000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

} // namespace karvo::test
