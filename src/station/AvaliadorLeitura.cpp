#include "station/AvaliadorLeitura.h"

#include "station/ArredondaPeso.h"

#include "peripherals/RotinaBalanca.h"

#include <cmath>
#include <exception>

TAvaliadorLeitura::TAvaliadorLeitura(karvo::peripherals::TBalanca *balanca, QObject *parent)
    : QObject(parent), m_balanca(balanca)
{
    m_espera.setSingleShot(true);
    connect(&m_espera, &QTimer::timeout, this, &TAvaliadorLeitura::avaliaPendente);
}

void TAvaliadorLeitura::recebeLeitura(const QString &texto)
{
    ++m_recebidas;
    if (pausa_leitura) {
        LeituraGenerica(texto); // shown as paused at once, nothing to wait for
        return;
    }
    m_pendente = texto;
    m_temPendente = true;
    if (!m_espera.isActive())
        m_espera.start(std::max(0, TempoEspera));
}

void TAvaliadorLeitura::descartaPendente()
{
    m_espera.stop();
    m_temPendente = false;
    m_pendente.clear();
}

void TAvaliadorLeitura::avaliaPendente()
{
    if (!m_temPendente)
        return;
    m_temPendente = false;
    const QString texto = std::exchange(m_pendente, QString());
    LeituraGenerica(texto);
}

void TAvaliadorLeitura::LeituraGenerica(const QString &Str)
{
    try {
        avalia(Str);
    } catch (const std::exception &e) {
        emit falha(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()));
    }
}

void TAvaliadorLeitura::avalia(const QString &Str)
{
    if (pausa_leitura) {
        emit exibePeso({0, vTara, 0 - vTara, WeightState::None});
        return;
    }
    ++m_avaliadas;
    m_balanca->processarString(Str.toLatin1().toStdString());
    if (!m_balanca->StringProcessada())
        return;

    const double raw = m_balanca->Peso();
    double w = raw;
    if (w > 0) {
        w = AplicaDesconto(w, parametros, sexo);
        w = ArredondaPeso(NumeroDecimais, IntervaloPeso, w);
    }
    TExibicaoPeso exibicao{w, vTara, raw - vTara < 0 ? w : w - vTara, WeightState::None};
    if (w >= PesoMinimo) {
        exibicao.estado = !m_balanca->PesoEstavel() ? WeightState::Unstable
                          : Nova_pesagem            ? WeightState::Stable
                                                    : WeightState::NotArmed;
        emit exibePeso(exibicao);
    } else {
        exibicao.estado = WeightState::BelowMinimum;
        emit exibePeso(exibicao);
        Nova_pesagem = true;
        emit balancaVazia();
    }

    if (!m_balanca->PesoEstavel())
        return;
    double v = 0;
    if (raw > 0) {
        v = ArredondaPeso(NumeroDecimais, IntervaloPeso, AplicaDesconto(raw, parametros, sexo));
        const double liquido = v - vTara;
        if (!(Nova_pesagem && liquido > 0)) {
            Peso_Gravar = 0;
            return;
        }
        Peso_Gravar = std::round(liquido * 10000.0) / 10000.0;
    } else {
        Peso_Gravar = 0;
        return;
    }
    if (Peso_Gravar > PesoMinimo && Nova_pesagem) {
        Nova_pesagem = false;
        emit exibePeso({v, vTara, Peso_Gravar, WeightState::None});
        emit mensagem(false, QStringLiteral("Confirmando Pesagem.."));
        const double peso = Peso_Gravar;
        m_leituraRegistrada = Str;
        emit registra(peso);
        Peso_Gravar = 0;
    }
}
