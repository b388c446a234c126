/*
 * Gives the end-to-end tests a wait that keeps Qt's event loop running, one-off PostgreSQL queries
 * and control of a Python simulator. Simulador starts the script, and its constructor reads the
 * first output line into m_anuncio, where porta later finds the ports. Each command opens its own
 * TCP connection to the announced control port, and the destructor asks the child to quit the same
 * way before it resorts to killing it.
 */
#include "E2eSupport.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <libpq-fe.h>

namespace karvo::test {

bool espera(const std::function<bool()> &condicao, int ms)
{
    QDeadlineTimer prazo(ms);
    while (!condicao()) {
        // Tests the condition once more after the deadline, so that one met during the last 10 ms
        // wait still counts.
        if (prazo.hasExpired())
            return condicao();
        QTest::qWait(10);
    }
    return true;
}

QStringList linhas(const QString &conninfo, const QString &consulta)
{
    QStringList out;
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    PGresult *r = PQexec(c, consulta.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        ADD_FAILURE() << PQresultErrorMessage(r) << consulta.toStdString();
    else
        for (int i = 0; i < PQntuples(r); ++i)
            out << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return out;
}

QString comando(int porta, const QString &linha)
{
    QTcpSocket so;
    so.connectToHost(QHostAddress::LocalHost, quint16(porta));
    if (!so.waitForConnected(10000))
        return QStringLiteral("error: no control connection");
    so.write(linha.toUtf8() + '\n');
    while (!so.canReadLine()) {
        if (!so.waitForReadyRead(20000))
            return QStringLiteral("error: no answer to ") + linha;
    }
    return QString::fromUtf8(so.readLine()).trimmed();
}

Simulador::Simulador(const QString &script, const QStringList &args)
{
    m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_processo.start(QStringLiteral("python3"),
                     QStringList{qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/tools/") + script} + args);
    if (!m_processo.waitForStarted(10000))
        return;
    QByteArray linha;
    while (!linha.contains('\n') && m_processo.waitForReadyRead(20000))
        linha += m_processo.readAllStandardOutput();
    for (const QByteArray &parte : linha.left(linha.indexOf('\n')).split(' ')) {
        // A word such as "tcp=5001" becomes key "tcp" with value "5001"; a word without "=" or
        // starting with it is skipped.
        const qsizetype igual = parte.indexOf('=');
        if (igual > 0)
            m_anuncio.insert(QString::fromUtf8(parte.left(igual)), QString::fromUtf8(parte.mid(igual + 1)));
    }
}

Simulador::~Simulador()
{
    if (m_processo.state() == QProcess::NotRunning)
        return;
    comando(QStringLiteral("quit"));
    if (!m_processo.waitForFinished(5000))
        m_processo.kill();
    m_processo.waitForFinished(5000);
}

int Simulador::contador(const char *nome) const
{
    // The "=" belongs to the prefix, so asking for "load" does not match a field "loads=3".
    const QString prefixo = QString::fromLatin1(nome) + QLatin1Char('=');
    for (const QString &campo : comando(QStringLiteral("status")).split(QLatin1Char(' ')))
        if (campo.startsWith(prefixo))
            return campo.mid(prefixo.size()).toInt();
    return -1;
}

} // namespace karvo::test
