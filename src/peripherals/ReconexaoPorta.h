#pragma once

// Keeps one device connection (a scale's TCP socket or serial port, a badge reader's serial
// port) open while supervision is on: when it drops or cannot be opened, it is reopened after
// a wait that starts at 0.5 s and doubles up to 10 s; a connection that comes up resets the
// wait. The reopening is quiet (no dialog per attempt): the state goes out as a signal for
// the screen to show.

#include "platform/io/RetryTimer.h"

#include <QObject>
#include <QString>

#include <functional>

class QIODevice;

namespace karvo::peripherals {

class ReconexaoPorta : public QObject
{
    Q_OBJECT
public:
    enum class Estado { Desligada, Conectando, Conectada, Aguardando };
    Q_ENUM(Estado)

    static constexpr int kPrimeiraEsperaMs = 500;
    static constexpr int kEsperaMaximaMs = 10000;

    // reabre starts opening the device again (a socket's connect may finish later).
    ReconexaoPorta(QIODevice *dispositivo, std::function<void()> reabre, QObject *parent = nullptr);

    // On after the caller's first open; off stops every further attempt.
    void ligar();
    void desligar();
    bool ligada() const { return m_ligada; }
    QIODevice *dispositivo() const { return m_dispositivo; }

    Estado estado() const { return m_estado; }
    int esperaMs() const { return m_espera; }
    int tentativas() const { return m_tentativas; }

signals:
    // detalhe: why the connection dropped, or the wait before the next attempt.
    void estadoMudou(karvo::peripherals::ReconexaoPorta::Estado estado, const QString &detalhe);

private:
    void caiu(const QString &motivo);
    void tenta();
    void confere();
    void muda(Estado e, const QString &detalhe);

    QIODevice *m_dispositivo;
    std::function<void()> m_reabre;
    karvo::io::RetryTimer m_timer;
    bool m_ligada = false;
    Estado m_estado = Estado::Desligada;
    int m_espera = kPrimeiraEsperaMs;
    int m_tentativas = 0;
};

} // namespace karvo::peripherals
