/*
 * Runs the simulator script as a child process for the lifetime of the object. The constructor
 * reads its output up to the ready line and takes both port numbers from it; each later command
 * opens its own short connection to the control port. Both ports stay 0 when the start fails or no
 * ready line comes.
 */
#include "SimuladorBalanca.h"

#include <QTcpSocket>

SimuladorBalanca::SimuladorBalanca()
{
    const QString script = qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/tools/scale_sim.py");
    m_processo.start(QStringLiteral("python3"), {script, QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--control"),
                                                 QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("0.05"),
                                                 QStringLiteral("--no-stdin")});
    if (!m_processo.waitForStarted(10000))
        return;
    while (m_processo.waitForReadyRead(10000)) {
        const QString linha = QString::fromUtf8(m_processo.readLine()).trimmed();
        if (!linha.startsWith(QLatin1String("scale_sim ready")))
            continue;
        for (const QString &parte : linha.split(QLatin1Char(' '))) {
            // A word such as tcp=40123 gives 40123: mid(4) drops the key and its equals sign.
            if (parte.startsWith(QLatin1String("tcp=")))
                portaTcp = parte.mid(4).toInt();
            else if (parte.startsWith(QLatin1String("control=")))
                portaControle = parte.mid(8).toInt();
        }
        break;
    }
}

SimuladorBalanca::~SimuladorBalanca()
{
    // The quit request comes first; kill follows only after 3 s without an exit.
    comando("quit");
    if (!m_processo.waitForFinished(3000))
        m_processo.kill();
    m_processo.waitForFinished(3000);
}

bool SimuladorBalanca::comando(const char *texto)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(portaControle));
    if (!s.waitForConnected(3000))
        return false;
    s.write(QByteArray(texto) + '\n');
    s.waitForBytesWritten(3000);
    if (!s.waitForReadyRead(3000))
        return false;
    return s.readLine().startsWith("ok");
}
