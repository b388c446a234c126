/*
 * Appends timestamped lines to a daily capture file, which is opened only when a line is first
 * written. rx and evento build the line's text and hand it to escreve, which picks the file by the
 * date of the given time, so a change of date closes one file, prunes old ones and opens the next.
 */
#include "peripherals/RegistroPorta.h"

#include "platform/io/DeploymentSettings.h"

#include <QDir>
#include <QRegularExpression>

namespace karvo::peripherals {

RegistroPorta::RegistroPorta(const QString &estacao, const QString &pasta, int diasGuardados)
    : m_pasta(pasta), m_diasGuardados(diasGuardados)
{
    // The workstation's name comes from the environment: it never leaves the folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    m_nome = estacao;
    // "BOX 3/A" becomes "BOX_3_A"; stations whose names differ only in replaced characters share
    // one file.
    m_nome.replace(unsafe, QStringLiteral("_"));
    if (m_nome.isEmpty())
        m_nome = QStringLiteral("estacao");
}

QString RegistroPorta::pastaPadrao()
{
    const QString log = qEnvironmentVariable("KARVO_LOG_DIR");
    if (!log.isEmpty())
        return log;
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.isEmpty())
        return state + QStringLiteral("/karvo");
    return QDir::homePath() + QStringLiteral("/.local/state/karvo");
}

int RegistroPorta::diasPadrao()
{
    bool ok = false;
    const int dias = karvo::io::settings::value("KARVO_LOG_KEEP_DAYS", QStringLiteral("diagnostics/scale_log_days")).toInt(&ok);
    // A zero, negative or non-numeric setting falls back to 30 days.
    return ok && dias >= 1 ? dias : 30;
}

void RegistroPorta::removeAntigos(const QDate &hoje) const
{
    static const QRegularExpression nome(QStringLiteral("^scale-.+-(\\d{8})\\.log$"));
    // The limit day itself is kept: with 30 days and today the 31st, the limit is the 1st and only
    // files dated before it go, whichever workstation wrote them.
    const QDate limite = hoje.addDays(-m_diasGuardados);
    const QDir pasta(m_pasta);
    for (const QString &arquivo : pasta.entryList({QStringLiteral("scale-*.log")}, QDir::Files)) {
        const QRegularExpressionMatch m = nome.match(arquivo);
        // Eight digits that form no real date give an invalid day, and that file is left alone.
        const QDate dia = m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
        if (dia.isValid() && dia < limite)
            QFile::remove(pasta.filePath(arquivo));
    }
}

QString RegistroPorta::arquivo(const QDate &dia) const
{
    return QDir(m_pasta).filePath(QStringLiteral("scale-%1-%2.log").arg(m_nome, dia.toString(QStringLiteral("yyyyMMdd"))));
}

void RegistroPorta::rx(const QByteArray &bytes, const QDateTime &quando)
{
    if (!bytes.isEmpty())
        escreve(quando, "RX " + bytes.toHex());
}

void RegistroPorta::evento(const QString &texto, const QDateTime &quando)
{
    QString linha = texto;
    // Line breaks become blanks so that one event cannot spread over several lines.
    linha.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    escreve(quando, "EVENT " + linha.toUtf8());
}

void RegistroPorta::escreve(const QDateTime &quando, const QByteArray &linha)
{
    // After a failed open the file stays closed, so the next line tries again.
    if (quando.date() != m_dia || !m_file.isOpen()) {
        m_file.close();
        m_dia = quando.date();
        QDir().mkpath(m_pasta);
        removeAntigos(m_dia);
        m_file.setFileName(arquivo(m_dia));
        // A capture that cannot be written never stops the weighing.
        if (!m_file.open(QIODevice::Append | QIODevice::Text))
            return;
    }
    m_file.write(quando.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() + ' ' + linha + '\n');
    m_file.flush();
}

} // namespace karvo::peripherals
