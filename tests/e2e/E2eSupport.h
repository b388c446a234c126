#pragma once

// What the end-to-end tests share: waiting while the screen's event loop runs, and the
// simulators of tools/ as child processes driven through their control ports.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace karvo::test {

// Waits for a condition while the event loop runs; false when the time ran out.
bool espera(const std::function<bool()> &condicao, int ms = 60000);

// The first column of every row of a query on its own connection, as text; fails the test
// when the query fails.
QStringList linhas(const QString &conninfo, const QString &consulta);

// One command line on a simulator's control port, answered by one line ("ok ..." or
// "error: ...").
QString comando(int porta, const QString &linha);

// A simulator from tools/ as a child process; its first output line announces it ready with
// key=value words (ports).
class Simulador
{
public:
    Simulador(const QString &script, const QStringList &args);
    ~Simulador();
    Simulador(const Simulador &) = delete;
    Simulador &operator=(const Simulador &) = delete;

    int porta(const char *chave) const { return m_anuncio.value(QString::fromLatin1(chave)).toInt(); }
    QString comando(const QString &linha) const { return karvo::test::comando(porta("control"), linha); }
    // A number of the answer to "status" (name=value words), or -1.
    int contador(const char *nome) const;

private:
    QProcess m_processo;
    QMap<QString, QString> m_anuncio;
};

} // namespace karvo::test
