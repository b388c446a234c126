#pragma once

// The evaluation of the scale's readings on the station: each reading is parsed, discounted,
// rounded to the scale's step and shown as gross, tare and net; the first stable weight above
// the species' minimum after the scale was emptied is handed once to the registration.
//
// Readings are evaluated at the pace of the workstation's wait time without blocking the
// screen: a reading that arrives while another waits replaces it, so the newest reading is
// the one evaluated and no backlog builds up.
//
// While readings are paused (between a registration and the next accepted code) nothing is
// evaluated or registered, but an emptied scale is still noticed, so that a half hung before
// its badge is read weighs once its code is accepted; the half just recorded stays on the
// display, marked as recorded. While weighing is on, a scale that stops sending is noticed
// after a limit, and nothing older than that limit is registered.

#include "station/DescontoPeso.h"
#include "station/WeightState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace karvo::peripherals {
class TBalanca;
}

struct TExibicaoPeso
{
    double bruto = 0;
    double tara = 0;
    double liquido = 0;
    // Its colours and word (lookOf); Recorded: the half just recorded, not a reading of the scale.
    WeightState estado = WeightState::None;
};

class TAvaliadorLeitura : public QObject
{
    Q_OBJECT
public:
    // balanca: the station's parser; not owned.
    TAvaliadorLeitura(karvo::peripherals::TBalanca *balanca, QObject *parent);

    // Configuration of the workstation and of the current carcass.
    int TempoEspera = 0;
    int NumeroDecimais = 0;
    int IntervaloPeso = 0;
    TParametrosPesagem parametros;
    QString sexo;
    double vTara = 0;
    double PesoMinimo = 0;

    // How long the scale may stay silent while weighing is on (ms).
    int LimiteSemLeituraMs = 3000;

    // Weighing state.
    bool pausa_leitura = true;
    bool Nova_pesagem = false;
    double Peso_Gravar = 0;

    // A reading arrived from the scale.
    void recebeLeitura(const QString &texto);
    // A reading arrived while a registration runs: only an emptied scale is noticed, the
    // display keeps the weight being confirmed.
    void recebeDuranteRegistro(const QString &texto);
    // Weighing is on: the scale's silence is watched from now on (off: forgotten). While readings
    // are evaluated, a silent scale's display is shown Stale.
    void supervisiona(bool ligar);
    bool semLeitura() const { return m_semLeitura; }
    // The registration of the weight last handed over committed: it stays on the display,
    // marked as recorded, while readings are paused.
    void registroGravado();
    // The recorded weight is no longer shown (a new code, a reversal); with repinta the
    // paused display (the tare alone) replaces what is shown at once.
    void esqueceRegistrado(bool repinta);
    bool mostraRegistrado() const { return m_registrado.has_value(); }
    // A code is accepted: readings are evaluated from now on; the recorded half leaves the
    // display at once (shown Stale when the scale is silent).
    void liberaLeitura();
    // Forgets a reading waiting for its evaluation (the scale was switched off).
    void descartaPendente();
    // Evaluates one reading now (the wait already done).
    void LeituraGenerica(const QString &Str);

    // The text of the reading whose weight was last handed to the registration (as the scale
    // sent it, one character per byte).
    const QString &leituraRegistrada() const { return m_leituraRegistrada; }

    quint64 leiturasRecebidas() const { return m_recebidas; }
    quint64 leiturasAvaliadas() const { return m_avaliadas; }

signals:
    void exibePeso(const TExibicaoPeso &exibicao);
    void mensagem(bool erro, const QString &texto);
    // The scale has been emptied: the serial port's buffers may be cleared.
    void balancaVazia();
    // A stable weight to register (the registration runs before this returns).
    void registra(double peso);
    void falha(const QString &texto);
    // The scale went silent for longer than the limit (true), or sends again (false).
    void semLeituraMudou(bool semLeitura);

private:
    void avaliaPendente();
    void avalia(const QString &Str, bool recente);
    // Parses a reading only to notice an emptied scale.
    void acompanhaEsvaziamento(const QString &Str);
    void chegouLeitura();
    void mostra(const TExibicaoPeso &exibicao);
    // A silent scale's display, while readings are evaluated and no weight is being registered.
    void mostraSeSemLeitura();

    karvo::peripherals::TBalanca *m_balanca;
    QTimer m_espera;
    QString m_pendente;
    bool m_temPendente = false;
    // Since the newest reading arrived.
    QElapsedTimer m_desdeLeitura;
    QTimer m_silencio;
    bool m_supervisionando = false;
    bool m_semLeitura = false;
    // The weight last handed to the registration, and the one shown as recorded.
    std::optional<TExibicaoPeso> m_entregue;
    std::optional<TExibicaoPeso> m_registrado;
    // The display last shown.
    TExibicaoPeso m_exibido;
    QString m_leituraRegistrada;
    quint64 m_recebidas = 0;
    quint64 m_avaliadas = 0;
};
