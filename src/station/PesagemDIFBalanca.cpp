// Weight capture: switching the scale on and off, the scale's readings, the carcass's weighing
// parameters, the message line and the sounds.

#include "station/U_PesagemDIF.h"

#include "station/FormatoPeso.h"
#include "station/PesagemDIFDados.h"
#include "forms/ModuleSounds.h"

#include "common/RotinasBanco.h"
#include "forms/U_MensagemPadrao.h"
#include "peripherals/DataPacket.h"
#include "peripherals/RegistroPorta.h"
#include "peripherals/RotinaBalanca.h"
#include "peripherals/Rotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"
#include "platform/io/DeploymentSettings.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QSerialPort>
#include <QTcpSocket>
#include <QToolButton>

#include <cmath>

using karvo::db::Query;

namespace {

// How long the scale may stay silent while weighing is on before the station says so and
// registers nothing: KARVO_SCALE_NO_READING_MS, else scale/no_reading_limit_ms of the settings
// file; 3000 ms unless at least 200 is given.
int limiteSemLeituraMs()
{
    bool ok = false;
    const int ms = karvo::io::settings::value("KARVO_SCALE_NO_READING_MS", QStringLiteral("scale/no_reading_limit_ms"))
                       .trimmed()
                       .toInt(&ok);
    return ok && ms >= 200 ? ms : 3000;
}

// These captions also hold the weighing state: pesagemLigada compares the button's text with
// kParar, so changing the text anywhere else would change the state.
const QString kIniciar = QStringLiteral("&Iniciar Pesagem");
const QString kParar = QStringLiteral("&Parar Pesagem");

QString corCss(WeightColour cor)
{
    switch (cor) {
    case WeightColour::Green: return QStringLiteral("#00C000");
    case WeightColour::Yellow: return QStringLiteral("#FFFF00");
    case WeightColour::Red: return QStringLiteral("#FF2020");
    case WeightColour::Grey: return QStringLiteral("#707070");
    case WeightColour::Plain:
    case WeightColour::Keep: break;
    }
    return QStringLiteral("#F0F0F0"); // the displays' own colour
}

// Restyling is costly: only when the colour changes, not on every reading.
void corDoTexto(QLabel *rotulo, const QString &cor)
{
    if (rotulo->property("corTexto").toString() == cor)
        return;
    static const QRegularExpression corAtual(QStringLiteral("(^|[; ])color: #[0-9A-Fa-f]{6};"));
    QString css = rotulo->styleSheet();
    css.replace(corAtual, QStringLiteral("\\1"));
    rotulo->setStyleSheet(css + QStringLiteral(" color: %1;").arg(cor));
    rotulo->setProperty("corTexto", cor);
}

} // namespace

bool TF_PesagemDIF::pesagemLigada() const
{
    return btnIniciarPesagem->text() == kParar;
}

void TF_PesagemDIF::btnIniciarPesagemClick()
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::Pesagem, [this] { btnIniciarPesagemClick(); }))
        return;
    mostrarMensagem(false, QString());
    if (!pesagemLigada()) {
        avaliador->Nova_pesagem = true;
        AtivaBalanca(true);
        btnIniciarPesagem->setText(kParar);
        pintaBotaoIniciar(true);
        avaliador->pausa_leitura = edtEtiqueta->text().trimmed().isEmpty() || !m_codigoAceito;
    } else {
        avaliador->Nova_pesagem = false;
        avaliador->pausa_leitura = true;
        AtivaBalanca(false);
        btnIniciarPesagem->setText(kIniciar);
        pintaBotaoIniciar(false);
    }
}

void TF_PesagemDIF::AtivaBalanca(bool ligar)
{
    if (!ligar) {
        supervisionaBalanca(false);
        avaliador->supervisiona(false);
        avaliador->descartaPendente();
        karvo::peripherals::FechaPorta(ComPortBalanca);
        karvo::peripherals::FechaPorta(ssClientBalanca);
        return;
    }
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetConfiguracaoBalanca();
    avaliador->TempoEspera = parametroPeriferico.TempoEspera;
    avaliador->NumeroDecimais = parametroPeriferico.NumeroDecimais;
    avaliador->IntervaloPeso = parametroPeriferico.IntervaloPeso;
    // Socket bytes are framed like serial ones; without an end character a line ending closes
    // each reading.
    ssDataPacketBalanca->setFrameCodes(parametroPeriferico.CaracterInicio, parametroPeriferico.CaracterFim);
    ssDataPacketBalanca->setLineEndStop(true);
    ssDataPacketBalanca->clear();
    // The scale is connected once, even when a TCP scale's workstation also has a free serial port.
    bool conectada = false;
    if (karvo::peripherals::PortaSerialDisponivel(parametroPeriferico.PortaComunicacao)) {
        const auto caracter = [](int code) { return code == 0 ? QString() : QString(QChar(code)); };
        ComDataPacketBalanca->setStartString(caracter(parametroPeriferico.CaracterInicio));
        ComDataPacketBalanca->setStopString(caracter(parametroPeriferico.CaracterFim));
        ConectaBalanca();
        conectada = true;
    }
    if (parametroPeriferico.balancaComunicacao == QLatin1String("I") && !conectada)
        ConectaBalanca();
    // From here on a drop is reopened without the operator, and a silent scale is told.
    supervisionaBalanca(true);
    avaliador->LimiteSemLeituraMs = limiteSemLeituraMs();
    avaliador->supervisiona(true);
}

// Opens the device that balancaComunicacao names: "S" the serial port, "I" the socket. With
// another value nothing is opened.
void TF_PesagemDIF::ConectaBalanca()
{
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        karvo::peripherals::AbrePortaBalanca(ComPortBalanca, parametroPeriferico);
    } else if (parametroPeriferico.balancaComunicacao == QLatin1String("I")) {
        karvo::peripherals::AbrePortaBalanca(ssClientBalanca, parametroPeriferico);
        karvo::peripherals::SocketConectado(ssClientBalanca);
    }
}

void TF_PesagemDIF::ComDataPacketBalancaPacket(const QString &texto)
{
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        leituraDaBalanca(texto);
}

// While a registration runs, the weight it confirms stays on the screen and no reading can
// start another: readings are evaluated again once it has ended (the newest one then). The
// scale emptied meanwhile still counts.
void TF_PesagemDIF::leituraDaBalanca(const QString &leitura)
{
    if (m_estado.emCurso() == TrabalhoEstacao::Registrando)
        avaliador->recebeDuranteRegistro(leitura);
    else
        avaliador->recebeLeitura(leitura);
}

// TCP may split one reading over several calls or join several in one, so the bytes go through the
// framer instead of straight to the evaluator. The capture gets them first, still unframed.
void TF_PesagemDIF::ssClientBalancaRead()
{
    const QByteArray bytes = ssClientBalanca->readAll();
    if (auto *registro = registroPorta())
        registro->rx(bytes);
    ssDataPacketBalanca->feed(bytes);
}

void TF_PesagemDIF::exibePeso(const TExibicaoPeso &e)
{
    const karvo::lang::Formats f = formatos();
    lblPesoBruto->setText(FormataPeso(e.bruto, 4, f));
    exibeTara(e.tara);
    lblPesoLiquido->setText(FormataPeso(e.liquido, 4, f));
    m_ultimaExibicao = e;
    m_ultimaExibicao->estado = WeightState::None; // shown again, it tells nothing new
    if (e.estado != WeightState::None)
        m_estadoPeso = e.estado;
    // The colours and, so that colour is never the only signal, the word of the weight's state.
    const WeightLook aparencia = lookOf(m_estadoPeso, f.language());
    if (e.estado != WeightState::None) {
        if (aparencia.net != WeightColour::Keep)
            corDoTexto(lblPesoLiquido, corCss(aparencia.net));
        if (aparencia.weights != WeightColour::Keep) {
            corDoTexto(lblPesoBruto, corCss(aparencia.weights));
            corDoTexto(lblTara, corCss(aparencia.weights));
        }
        if (!aparencia.word.isEmpty())
            mostrarMensagem(false, aparencia.word);
    }
    // The mark follows the state, also in a language chosen meanwhile.
    if (!aparencia.mark.isEmpty())
        lblPesoRegistrado->setText(aparencia.mark);
    lblPesoRegistrado->setVisible(!aparencia.mark.isEmpty());
    emit pesoExibido(e);
}

void TF_PesagemDIF::mostrarMensagem(bool pErro, const QString &vMensagem)
{
    bool mudou = lblMensagem->text() != vMensagem;
    lblMensagem->setText(vMensagem);
    if (!lblMensagem->property("erro").isValid() || lblMensagem->property("erro").toBool() != pErro) {
        lblMensagem->setProperty("erro", pErro);
        lblMensagem->setStyleSheet(QStringLiteral("background: #202020; color: %1;")
                                       .arg(pErro ? QStringLiteral("#FF2020") : QStringLiteral("#FFFF00")));
        mudou = true;
    }
    // Painted at once so that a message stays readable during the work that follows it; the
    // same message again (each reading repeats it) needs no painting.
    if (mudou)
        lblMensagem->repaint();
}

void TF_PesagemDIF::TocaSomErro()
{
    karvo::forms::ModuleSounds::of(this).play(karvo::forms::Sound::Error);
}

void TF_PesagemDIF::TocaSomOK()
{
    karvo::forms::ModuleSounds::of(this).play(karvo::forms::Sound::Ok);
}

void TF_PesagemDIF::SpeedButton3Click()
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::Pesagem, [this] { SpeedButton3Click(); }))
        return;
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S"))
        karvo::peripherals::GravaConfiguracaoPorta(ComPortBalanca, QString(), QStringLiteral("PORT.INI"));
}
