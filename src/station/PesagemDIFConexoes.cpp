// The station's devices over a working day: the scale and a serial badge reader are reopened
// with growing waits when they drop, the state of the scale, the reader, the label printer and
// the database is shown under the message line, and the workstation may capture the raw bytes
// of its devices for a technician.

#include "station/U_PesagemDIF.h"

#include "station/FalhaBanco.h"
#include "station/FormatoPeso.h"
#include "station/PesagemDIFDados.h"
#include "station/PrinterSupervision.h"

#include "delivery/PendingWork.h"
#include "delivery/TextoPendencias.h"
#include "platform/lang/Formats.h"

#include "common/RotinasBanco.h"
#include "peripherals/DataPacket.h"
#include "peripherals/ReconexaoPorta.h"
#include "peripherals/RegistroPorta.h"
#include "peripherals/Rotinas.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/LentConnectionWorker.h"
#include "platform/db/Query.h"
#include "platform/io/RetryTimer.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

using karvo::peripherals::ReconexaoPorta;

namespace {

// Colours of the state line: green for connected or done, amber while connecting, red while
// waiting or after a failure.
const char *const kVerde = "#007A00";
const char *const kAmarelo = "#A07000";
const char *const kVermelho = "#D00000";

QString segundos(int ms, const karvo::lang::Formats &f)
{
    return f.number(ms / 1000.0, ms % 1000 ? 1 : 0);
}

// Whether the half of a registration cut off by a lost connection is recorded, on whichever
// thread holds the station's connection. The record is read under a share lock: the lost
// session locked it with its first statement and keeps it until it ends, so once the lock is
// had that session can commit no more and what is read is final. Empty while the lost session
// still holds the record (a server that took the COMMIT and has not finished it) or the lookup
// failed: it may yet be recorded, and it is looked up again. A lost connection is raised.
std::optional<bool> consultaPesagemIncerta(double idRegistroAbate, const QString &banda)
{
    karvo::db::Query q(nullptr);
    q.setDatabaseName(kDataBase);
    q.setSql(QStringLiteral("SELECT CASE WHEN :BANDA = 'B' THEN DATA_PESAGEM_BANDA_B ELSE DATA_PESAGEM_BANDA_A END AS PESADA"
                            " FROM KARVO_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE FOR SHARE"));
    q.paramByName(QStringLiteral("BANDA")).setAsString(banda);
    q.paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistroAbate);
    try {
        q.open();
    } catch (const karvo::db::DatabaseError &e) {
        if (e.connectionLost())
            throw;
        return std::nullopt;
    }
    return !q.isEmpty() && !q.fieldByName(QStringLiteral("PESADA")).isNull();
}

} // namespace

void TF_PesagemDIF::criaSupervisao()
{
    m_reconexaoLeitor = new ReconexaoPorta(ComPortLeitor, [this] { reabreLeitor(); }, this);
    m_reconexaoLeitor->setObjectName(QStringLiteral("reconexaoLeitor"));
    connect(m_reconexaoLeitor, &ReconexaoPorta::estadoMudou, this, [this](ReconexaoPorta::Estado e, const QString &detalhe) {
        switch (e) {
        case ReconexaoPorta::Estado::Conectada: mostraEstado(lblEstadoLeitor, QStringLiteral("Leitor conectado"), kVerde); break;
        case ReconexaoPorta::Estado::Conectando: mostraEstado(lblEstadoLeitor, QStringLiteral("Leitor: conectando.."), kAmarelo); break;
        case ReconexaoPorta::Estado::Aguardando:
            mostraEstado(lblEstadoLeitor,
                         QStringLiteral("Leitor sem conexão - nova tentativa em %1 s").arg(segundos(m_reconexaoLeitor->esperaMs(), formatos())),
                         kVermelho);
            break;
        case ReconexaoPorta::Estado::Desligada: mostraEstado(lblEstadoLeitor, QString(), kVerde); break;
        }
        registraEvento(QStringLiteral("leitor"), int(e), detalhe);
    });

    m_impressora = new PrinterSupervision(this);
    m_impressora->setObjectName(QStringLiteral("supervisaoImpressora"));
    connect(m_impressora, &PrinterSupervision::changed, this, [this] {
        mostraEstado(lblEstadoImpressora, m_impressora->text(),
                     m_impressora->severity() == PrinterSupervision::Severity::Ok ? kVerde : kVermelho);
        lblEstadoImpressora->setToolTip(m_impressora->detail());
    });

    // Raw bytes into the capture file, before any framing.
    connect(ComDataPacketBalanca, &karvo::peripherals::DataPacket::recebidos, this, [this](const QByteArray &bytes) {
        if (auto *registro = registroPorta())
            registro->rx(bytes);
    });

    m_timerBanco = new QTimer(this);
    m_timerBanco->setInterval(2000);
    connect(m_timerBanco, &QTimer::timeout, this, [this] { confereBanco(); });
    m_timerBanco->start();
}

// Writes a device's change of state to the capture, if there is one. The database borrows the same
// state numbers, which is why the device comes as a text. Trimming removes the space left by an
// empty detail.
void TF_PesagemDIF::registraEvento(const QString &aparelho, int e, const QString &detalhe)
{
    static const QHash<int, QString> nomes{{int(ReconexaoPorta::Estado::Desligada), QStringLiteral("desligado")},
                                           {int(ReconexaoPorta::Estado::Conectando), QStringLiteral("conectando")},
                                           {int(ReconexaoPorta::Estado::Conectada), QStringLiteral("conectado")},
                                           {int(ReconexaoPorta::Estado::Aguardando), QStringLiteral("sem conexão")}};
    if (auto *registro = registroPorta())
        registro->evento((aparelho + QStringLiteral(": ") + nomes.value(e) + QLatin1Char(' ') + detalhe).trimmed());
}

void TF_PesagemDIF::mostraEstado(QLabel *rotulo, const QString &texto, const char *cor)
{
    rotulo->setText(texto);
    const QString estilo = QStringLiteral("color: %1;").arg(QLatin1String(cor));
    if (rotulo->styleSheet() != estilo) // restyling polishes the label again
        rotulo->setStyleSheet(estilo);
    rotulo->setVisible(!texto.isEmpty());
}

// Creates the capture on first use and then keeps it. The answer is null unless logLeituras is 1,
// so callers must test the pointer.
karvo::peripherals::RegistroPorta *TF_PesagemDIF::registroPorta()
{
    if (parametroPeriferico.logLeituras != 1)
        return nullptr;
    if (!m_registroPorta)
        m_registroPorta = std::make_unique<karvo::peripherals::RegistroPorta>(NomeEstacao());
    return m_registroPorta.get();
}

void TF_PesagemDIF::supervisionaBalanca(bool ligar)
{
    // The supervised device is the one the workstation weighs with.
    QIODevice *dispositivo = parametroPeriferico.balancaComunicacao == QLatin1String("S")   ? static_cast<QIODevice *>(ComPortBalanca)
                             : parametroPeriferico.balancaComunicacao == QLatin1String("I") ? static_cast<QIODevice *>(ssClientBalanca)
                                                                                          : nullptr;
    if (m_reconexaoBalanca && (!ligar || m_reconexaoBalanca->dispositivo() != dispositivo))
        m_reconexaoBalanca->desligar();
    if (!ligar || !dispositivo)
        return;
    if (!m_reconexaoBalanca || m_reconexaoBalanca->dispositivo() != dispositivo) {
        delete m_reconexaoBalanca;
        m_reconexaoBalanca = new ReconexaoPorta(dispositivo, [this] { reabreBalanca(); }, this);
        m_reconexaoBalanca->setObjectName(QStringLiteral("reconexaoBalanca"));
        connect(m_reconexaoBalanca, &ReconexaoPorta::estadoMudou, this, [this](ReconexaoPorta::Estado e, const QString &detalhe) {
            switch (e) {
            case ReconexaoPorta::Estado::Conectada:
                m_estadoBalanca = QStringLiteral("Balança conectada");
                m_corEstadoBalanca = kVerde;
                break;
            case ReconexaoPorta::Estado::Conectando:
                m_estadoBalanca = QStringLiteral("Balança: conectando..");
                m_corEstadoBalanca = kAmarelo;
                break;
            case ReconexaoPorta::Estado::Aguardando:
                m_estadoBalanca = QStringLiteral("Balança sem conexão - nova tentativa em %1 s")
                                      .arg(segundos(m_reconexaoBalanca->esperaMs(), formatos()));
                m_corEstadoBalanca = kVermelho;
                break;
            case ReconexaoPorta::Estado::Desligada:
                m_estadoBalanca.clear();
                m_corEstadoBalanca = kVerde;
                break;
            }
            mostraEstadoBalanca();
            registraEvento(QStringLiteral("balança"), int(e), detalhe);
        });
    }
    m_reconexaoBalanca->ligar();
}

// Connected is not enough: a scale that stopped sending is shown as silent.
void TF_PesagemDIF::mostraEstadoBalanca()
{
    if (m_corEstadoBalanca == kVerde && !m_estadoBalanca.isEmpty() && avaliador->semLeitura())
        mostraEstado(lblEstadoBalanca, texto(TextoEstacao::BalancaSemLeitura), kAmarelo);
    else
        mostraEstado(lblEstadoBalanca, m_estadoBalanca, m_corEstadoBalanca ? m_corEstadoBalanca : kVerde);
}

// One attempt to reopen the scale, called by the supervisor. It reports nothing back, and an
// attempt that can't be made simply ends.
void TF_PesagemDIF::reabreBalanca()
{
    if (auto *registro = registroPorta())
        registro->evento(QStringLiteral("balança: reabrindo"));
    if (parametroPeriferico.balancaComunicacao == QLatin1String("I") && ssClientBalanca) {
        // abort drops the old connection at once. Without it, connectToHost would refuse a socket
        // that is still connecting or connected. The new attempt only begins here; its result
        // comes later through the socket's signals.
        ssClientBalanca->abort();
        ssClientBalanca->connectToHost(parametroPeriferico.balancaIP, static_cast<quint16>(parametroPeriferico.balancaIpPorta));
    } else if (ComPortBalanca && !ComPortBalanca->isOpen() &&
               karvo::peripherals::PortaSerialDisponivel(parametroPeriferico.PortaComunicacao)) {
        // Bytes held from before the opening are thrown away, so the first reading is not built on
        // old ones.
        if (ComPortBalanca->open(QIODevice::ReadWrite))
            ComPortBalanca->clear(QSerialPort::AllDirections);
    }
}

// Reader type "S" is the one with a port to supervise; for another type, asking to switch on stops
// the supervision instead.
void TF_PesagemDIF::supervisionaLeitor(bool ligar)
{
    if (!m_reconexaoLeitor)
        return;
    if (ligar && parametroPeriferico.TipoLeitor == QLatin1String("S"))
        m_reconexaoLeitor->ligar();
    else
        m_reconexaoLeitor->desligar();
}

// One attempt to reopen the reader. A port already open is left alone, and open uses the name and
// settings the port object already holds.
void TF_PesagemDIF::reabreLeitor()
{
    if (ComPortLeitor && !ComPortLeitor->isOpen() &&
        karvo::peripherals::PortaSerialDisponivel(parametroPeriferico.PortaComunicacaoLeitor))
        ComPortLeitor->open(QIODevice::ReadWrite);
}

void TF_PesagemDIF::resultadoEtiqueta(const LabelRunEnd &fim)
{
    m_impressora->labelEnded(fim);
}

void TF_PesagemDIF::perguntaEstadoImpressora()
{
    if (!m_estado.encerrando() && EtiquetaImpressaNoDIF())
        m_impressora->askState(dados->Q_ParametroCompraGado->fieldByName(QStringLiteral("PORTA_IMPRESSAO_ETQ_ABATE")).asString());
}

void TF_PesagemDIF::resultadoEntregas(const karvo::delivery::Summary &resumo)
{
    using Tom = karvo::delivery::EstadoRelatorios::Tom;
    const karvo::delivery::EstadoRelatorios estado = karvo::delivery::TextoEstadoRelatorios(resumo);
    mostraEstado(lblEstadoServico, estado.texto,
                 estado.tom == Tom::Falha ? kVermelho : estado.tom == Tom::Atencao ? kAmarelo : kVerde);
    lblEstadoServico->setToolTip(estado.texto);
}

void TF_PesagemDIF::confereBanco()
{
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    // A registration's transaction has the connection: the next check looks again.
    if (!db || db->isLent() || (m_timerReconexaoBanco && m_timerReconexaoBanco->isActive()))
        return;
    if (db->checkConnection()) {
        if (m_esperaBancoMs == 0)
            mostraEstado(lblEstadoBanco, QString(), kVerde);
        // Outside a transaction, so that the lookup's lock goes with its statement; once the
        // operator has closed the box on screen, so that the outcome is read after it.
        if (m_pesagemIncerta && m_estado.estado() == TrabalhoEstacao::Livre && !db->inTransaction() &&
            !QApplication::activeModalWidget())
            consultaDeNovoPesagemIncerta();
        return;
    }
    if (!m_timerReconexaoBanco) {
        m_timerReconexaoBanco = new karvo::io::RetryTimer(this);
        connect(m_timerReconexaoBanco, &karvo::io::RetryTimer::timeout, this, [this] { tentaReconectarBanco(); });
    }
    if (m_esperaBancoMs == 0) {
        // Whatever code was accepted lost its transaction with the connection: it is read again.
        m_esperaBancoMs = 500;
        registraEvento(QStringLiteral("banco"), int(ReconexaoPorta::Estado::Aguardando), QString());
    }
    mostraEstado(lblEstadoBanco,
                 QStringLiteral("Banco de dados sem conexão - nova tentativa em %1 s").arg(segundos(m_esperaBancoMs, formatos())), kVermelho);
    m_timerReconexaoBanco->start(m_esperaBancoMs);
}

void TF_PesagemDIF::tentaReconectarBanco()
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::Reconectar, [this] { tentaReconectarBanco(); }))
        return;
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    if (!db)
        return;
    mostraEstado(lblEstadoBanco, QStringLiteral("Banco de dados: conectando.."), kAmarelo);
    // The connect (bounded by its time-out), the session's set-up and the lookup of a half cut
    // off run off the screen's thread.
    m_estado.setState(TrabalhoEstacao::Reconectando);
    auto falha = std::make_shared<std::optional<QString>>();
    auto registrada = std::make_shared<std::optional<bool>>();
    const std::optional<PesagemIncerta> incerta = m_pesagemIncerta;
    const bool iniciada = m_conexaoEmprestada->run(
        *db,
        [db, falha, registrada, incerta] {
            try {
                db->reconnect();
                if (incerta)
                    *registrada = consultaPesagemIncerta(incerta->idRegistroAbate, incerta->banda);
            } catch (const std::exception &e) {
                *falha = QString::fromUtf8(e.what());
            }
        },
        [this, falha, registrada] {
            m_estado.fimDoTrabalho();
            reconexaoTerminada(*falha, *registrada);
            executaAdiados();
        });
    if (!iniciada) {
        m_estado.fimDoTrabalho();
        reconexaoTerminada(QStringLiteral("the connection is busy"), std::nullopt);
    }
}

void TF_PesagemDIF::consultaDeNovoPesagemIncerta()
{
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    if (!db)
        return;
    m_estado.setState(TrabalhoEstacao::Reconectando);
    auto perdida = std::make_shared<bool>(false);
    auto registrada = std::make_shared<std::optional<bool>>();
    const PesagemIncerta incerta = *m_pesagemIncerta;
    const bool iniciada = m_conexaoEmprestada->run(
        *db,
        [perdida, registrada, incerta] {
            try {
                *registrada = consultaPesagemIncerta(incerta.idRegistroAbate, incerta.banda);
            } catch (const std::exception &) {
                *perdida = true;
            }
        },
        [this, perdida, registrada] {
            m_estado.fimDoTrabalho();
            if (*perdida)
                confereBanco();
            else
                mostraPesagemIncerta(*registrada);
            executaAdiados();
        });
    if (!iniciada)
        m_estado.fimDoTrabalho();
}

void TF_PesagemDIF::reconexaoTerminada(const std::optional<QString> &falha, std::optional<bool> registrada)
{
    if (falha) {
        m_esperaBancoMs = std::min(m_esperaBancoMs * 2, 10000);
        registraEvento(QStringLiteral("banco"), int(ReconexaoPorta::Estado::Aguardando), *falha);
        confereBanco();
        return;
    }
    m_esperaBancoMs = 0;
    registraEvento(QStringLiteral("banco"), int(ReconexaoPorta::Estado::Conectada), QString());
    mostraEstado(lblEstadoBanco, QStringLiteral("Banco de dados reconectado"), kVerde);
    m_servicos->ConexaoRefeita();
    // The code in progress belonged to the lost session: it must be read again.
    if (!edtEtiqueta->text().trimmed().isEmpty())
        recusaCodigo();
    try {
        reabreGridPrincipal();
        abreOcorrencias(0, vBanda);
        mostraPesagemIncerta(registrada);
    } catch (const std::exception &e) {
        // Lost again at once: the next check starts over.
        avisa(karvo::ui::Icon::Error, TextoFalhaBanco(e));
    }
}

void TF_PesagemDIF::mostraPesagemIncerta(std::optional<bool> registrada)
{
    if (!m_pesagemIncerta)
        return;
    const PesagemIncerta p = *m_pesagemIncerta;
    const QString peso = FormataPeso(p.peso, 1, formatos());
    if (!registrada) {
        // Told once; the next checks of the connection look again.
        m_pesagemIncerta->avisada = true;
        if (!p.avisada) {
            TocaSomErro();
            {
                TCodigoRetido::Caixa caixa(m_codigoRetido);
                karvo::ui::Dialogs::current().warning(
                    QApplication::applicationDisplayName(),
                    QStringLiteral("A conexão com o banco de dados caiu durante o registro da pesagem da banda %1 (%2 kg) e o "
                                   "banco de dados ainda não terminou esse registro. Não pese esta banda até o aviso de que "
                                   "ela foi ou não registrada.")
                        .arg(p.banda, peso),
                    p.meia);
            }
            if (m_codigoRetido.temCodigo())
                m_timerCodigoRetido->start(0);
        }
        return;
    }
    m_pesagemIncerta.reset();
    // Recorded: the station waits for the next code, as after any registration, what the
    // registration owes (its reports, then its label) is delivered like any other commit's, and
    // its confirmation sounds now, as the operator learns it.
    if (*registrada) {
        mostrarMensagem(false, QStringLiteral("Aguardando Leitura Crachá.. "));
        m_servicos->EntregaRegistro(p.idPesagemDIF);
        TocaSomOK();
    } else {
        TocaSomErro();
    }
    TCodigoRetido::Caixa caixa(m_codigoRetido);
    karvo::ui::Dialogs::current().warning(
        QApplication::applicationDisplayName(),
        *registrada ? QStringLiteral("A conexão com o banco de dados caiu durante o registro, mas a pesagem da banda %1 (%2 kg) FOI "
                                     "registrada. Não pese esta banda novamente.")
                          .arg(p.banda, peso)
                    : QStringLiteral("A conexão com o banco de dados caiu durante o registro e a pesagem da banda %1 (%2 kg) NÃO foi "
                                     "registrada. Leia o código e pese novamente.")
                          .arg(p.banda, peso),
        p.meia);
    if (m_codigoRetido.temCodigo())
        m_timerCodigoRetido->start(0);
}
