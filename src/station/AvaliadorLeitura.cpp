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
    m_silencio.setSingleShot(true);
    connect(&m_silencio, &QTimer::timeout, this, [this] {
        if (!m_supervisionando || m_semLeitura)
            return;
        m_semLeitura = true;
        emit semLeituraMudou(true);
        mostraSeSemLeitura();
    });
}

void TAvaliadorLeitura::chegouLeitura()
{
    m_desdeLeitura.start();
    if (!m_supervisionando)
        return;
    m_silencio.start(std::max(1, LimiteSemLeituraMs));
    if (m_semLeitura) {
        m_semLeitura = false;
        emit semLeituraMudou(false);
    }
}

void TAvaliadorLeitura::supervisiona(bool ligar)
{
    m_supervisionando = ligar;
    if (ligar) {
        // Silent from the start counts as well: the first reading is awaited for the limit.
        m_desdeLeitura.start();
        m_silencio.start(std::max(1, LimiteSemLeituraMs));
        return;
    }
    m_silencio.stop();
    if (m_semLeitura) {
        m_semLeitura = false;
        emit semLeituraMudou(false);
        // Weighing is off: what the display shows stays, no longer greyed.
        TExibicaoPeso simples = m_exibido;
        simples.estado = m_registrado ? WeightState::Recorded : WeightState::Paused;
        mostra(simples);
    }
}

void TAvaliadorLeitura::mostra(const TExibicaoPeso &exibicao)
{
    m_exibido = exibicao;
    emit exibePeso(exibicao);
}

void TAvaliadorLeitura::mostraSeSemLeitura()
{
    if (!m_semLeitura || pausa_leitura || m_entregue)
        return;
    TExibicaoPeso calada = m_exibido;
    calada.estado = WeightState::Stale;
    mostra(calada);
}

void TAvaliadorLeitura::recebeLeitura(const QString &texto)
{
    ++m_recebidas;
    chegouLeitura();
    if (pausa_leitura) {
        LeituraGenerica(texto); // shown as paused at once, nothing to wait for
        return;
    }
    m_pendente = texto;
    m_temPendente = true;
    if (!m_espera.isActive())
        m_espera.start(std::max(0, TempoEspera));
}

void TAvaliadorLeitura::recebeDuranteRegistro(const QString &texto)
{
    ++m_recebidas;
    chegouLeitura();
    try {
        acompanhaEsvaziamento(texto);
    } catch (const std::exception &) {
        // the reading is dropped; the registration under way decides what the screen shows
    }
}

void TAvaliadorLeitura::descartaPendente()
{
    m_espera.stop();
    m_temPendente = false;
    m_pendente.clear();
}

void TAvaliadorLeitura::registroGravado()
{
    if (!m_entregue)
        return;
    m_registrado = std::exchange(m_entregue, std::nullopt);
    mostra(*m_registrado);
}

void TAvaliadorLeitura::esqueceRegistrado(bool repinta)
{
    m_entregue.reset();
    m_registrado.reset();
    if (repinta)
        mostra({0, vTara, 0 - vTara, WeightState::Paused});
    mostraSeSemLeitura();
}

void TAvaliadorLeitura::liberaLeitura()
{
    // The half recorded before is not the one whose code was accepted: it leaves the display at
    // once, the new half's tare shown until the first reading.
    esqueceRegistrado(true);
    pausa_leitura = false;
    mostraSeSemLeitura();
}

void TAvaliadorLeitura::avaliaPendente()
{
    if (!m_temPendente)
        return;
    m_temPendente = false;
    const QString texto = std::exchange(m_pendente, QString());
    // A reading is registered only while the scale is heard: one that waited longer than the
    // limit (the scale went silent meanwhile) is shown, not registered.
    const bool recente = !m_desdeLeitura.isValid() || m_desdeLeitura.elapsed() <= LimiteSemLeituraMs;
    try {
        avalia(texto, recente && !m_semLeitura);
    } catch (const std::exception &e) {
        emit falha(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()));
    }
}

void TAvaliadorLeitura::LeituraGenerica(const QString &Str)
{
    try {
        avalia(Str, !m_semLeitura);
    } catch (const std::exception &e) {
        emit falha(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()));
    }
}

// The scale emptied (a reading below the species' minimum) arms the next weighing. Nothing is
// rounded here (that takes the database, which a registration may hold): the raw weight is
// compared, and an empty hook reads far below any minimum.
void TAvaliadorLeitura::acompanhaEsvaziamento(const QString &Str)
{
    m_balanca->processarString(Str.toLatin1().toStdString());
    if (!m_balanca->StringProcessada() || m_balanca->Peso() >= PesoMinimo)
        return;
    Nova_pesagem = true;
    emit balancaVazia();
}

void TAvaliadorLeitura::avalia(const QString &Str, bool recente)
{
    if (pausa_leitura) {
        acompanhaEsvaziamento(Str);
        mostra(m_registrado ? *m_registrado : TExibicaoPeso{0, vTara, 0 - vTara, WeightState::Paused});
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
    } else {
        exibicao.estado = raw < 0 ? WeightState::Negative : WeightState::BelowMinimum;
    }
    // A reading that waited past the scale's silence is shown, greyed: it may no longer be what hangs.
    if (m_semLeitura)
        exibicao.estado = WeightState::Stale;
    mostra(exibicao);
    if (w < PesoMinimo) {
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
    if (Peso_Gravar > PesoMinimo && Nova_pesagem && recente) {
        Nova_pesagem = false;
        const TExibicaoPeso confirmando{v, vTara, Peso_Gravar, WeightState::None};
        mostra(confirmando);
        emit mensagem(false, QStringLiteral("Confirmando Pesagem.."));
        m_entregue = confirmando;
        m_entregue->estado = WeightState::Recorded;
        const double peso = Peso_Gravar;
        m_leituraRegistrada = Str;
        emit registra(peso);
        Peso_Gravar = 0;
    }
}
