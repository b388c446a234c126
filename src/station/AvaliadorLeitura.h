#pragma once

// The evaluation of the scale's readings on the station: each reading is parsed, discounted,
// rounded to the scale's step and shown as gross, tare and net; the first stable weight above
// the species' minimum after the scale was emptied is handed once to the registration.
//
// Readings are evaluated at the pace of the workstation's wait time without blocking the
// screen: a reading that arrives while another waits replaces it, so the newest reading is
// the one evaluated and no backlog builds up.

#include "station/DescontoPeso.h"
#include "station/WeightState.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace karvo::peripherals {
class TBalanca;
}

struct TExibicaoPeso
{
    double bruto = 0;
    double tara = 0;
    double liquido = 0;
    WeightState estado = WeightState::None; // its colour and word: lookOf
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

    // Weighing state.
    bool pausa_leitura = true;
    bool Nova_pesagem = false;
    double Peso_Gravar = 0;

    // A reading arrived from the scale.
    void recebeLeitura(const QString &texto);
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

private:
    void avaliaPendente();
    void avalia(const QString &Str);

    karvo::peripherals::TBalanca *m_balanca;
    QTimer m_espera;
    QString m_pendente;
    bool m_temPendente = false;
    QString m_leituraRegistrada;
    quint64 m_recebidas = 0;
    quint64 m_avaliadas = 0;
};
