#pragma once

// Capture file of a workstation's devices, for diagnostics: every chunk of bytes received with
// its receive time, and the port events (opened, dropped, reconnecting). One line per event:
//
//   2026-12-15T06:30:01.123 RX 025330303032343835030d0a
//   2026-12-15T06:30:02.480 EVENT balança: conexão perdida (The remote host closed the connection)
//
// (local time, bytes in lower-case hex). tools/scale_sim.py --replay plays such a file back
// with the recorded gaps. A file per workstation and day, appended to and flushed line by
// line, in $KARVO_LOG_DIR, else $XDG_STATE_HOME/karvo, else ~/.local/state/karvo. When a day's
// file is begun, the capture files of that folder older than the days kept are removed.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace karvo::peripherals {

class RegistroPorta
{
public:
    explicit RegistroPorta(const QString &estacao, const QString &pasta = pastaPadrao(), int diasGuardados = diasPadrao());

    void rx(const QByteArray &bytes, const QDateTime &quando = QDateTime::currentDateTime());
    void evento(const QString &texto, const QDateTime &quando = QDateTime::currentDateTime());

    // The file of that day (the station's name reduced to a safe file name).
    QString arquivo(const QDate &dia) const;
    static QString pastaPadrao();
    // KARVO_LOG_KEEP_DAYS, else scale_log_days of [diagnostics] in the settings file, else 30.
    static int diasPadrao();

private:
    void escreve(const QDateTime &quando, const QByteArray &linha);
    void removeAntigos(const QDate &hoje) const;

    QString m_pasta;
    QString m_nome;
    int m_diasGuardados;
    QFile m_file;
    QDate m_dia;
};

} // namespace karvo::peripherals
