// Reading a badge or a traceability label: finding the slaughter record of the day, deciding
// the half, refusing what may not be weighed here, and arming the weighing.

#include "station/U_PesagemDIF.h"

#include "station/AceitacaoCodigoDIF.h"
#include "station/FalhaBanco.h"
#include "station/FormatoPeso.h"
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "peripherals/DataPacket.h"
#include "peripherals/Rotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/io/DeploymentSettings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>
#include <utility>

using karvo::db::Query;

// Once the field is empty no code dictates the half any more, so the choice that edtEtiquetaExit
// locked is given back to the operator.
void TF_PesagemDIF::edtEtiquetaChange()
{
    if (edtEtiqueta->text().trimmed().isEmpty())
        cmbBanda->setEnabled(true);
}

// Typing and the serial reader exclude each other: ticking the box empties the field and closes
// the port, unticking it opens the port again. With a TipoLeitor other than "S" only the field
// itself changes.
void TF_PesagemDIF::ckbLeituraManualClick()
{
    const bool manual = ckbLeituraManual->isChecked();
    edtEtiqueta->setReadOnly(!manual);
    QPalette pal = edtEtiqueta->palette();
    pal.setColor(QPalette::Base, manual ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    edtEtiqueta->setPalette(pal);
    edtEtiqueta->setProperty("leituraManual", manual);
    if (manual) {
        edtEtiqueta->clear();
        if (parametroPeriferico.TipoLeitor == QLatin1String("S")) {
            // Supervision goes off before the port is closed and, in the branch below, comes on
            // only after it is opened; keep the two orders mirrored.
            supervisionaLeitor(false);
            karvo::peripherals::FechaPorta(ComPortLeitor);
        }
    } else if (parametroPeriferico.TipoLeitor == QLatin1String("S")) {
        karvo::peripherals::AbrePortaLeitor(ComPortLeitor, ComDataPacketLeitor, parametroPeriferico);
        supervisionaLeitor(true);
    }
    edtEtiqueta->setFocus();
}

void TF_PesagemDIF::AbreLeitor()
{
    // The isOpen() test makes a repeated call harmless: a port already open is neither reopened
    // nor supervised anew.
    if (parametroPeriferico.TipoLeitor == QLatin1String("S") && !ComPortLeitor->isOpen()) {
        karvo::peripherals::AbrePortaLeitor(ComPortLeitor, ComDataPacketLeitor, parametroPeriferico);
        supervisionaLeitor(true);
    }
}

void TF_PesagemDIF::ComDataPacketLeitorPacket(const QString &texto)
{
    // The reader beeped: a code read while a box is open is taken once the box is closed.
    QWidget *modal = QApplication::activeModalWidget();
    if (!texto.trimmed().isEmpty() && m_codigoRetido.caixaAberta(modal && modal != this)) {
        m_codigoRetido.retem(texto);
        m_timerCodigoRetido->start(100);
        return;
    }
    // The same code again while it is being accepted is the same read.
    const bool mesmo = aceitacaoEmCurso() && texto.trimmed() == m_codigoEmAceitacao;
    if (leituraRepetida(texto.trimmed())) {
        mostrarMensagem(false, TF_PesagemDIF::texto(TextoEstacao::LeituraRepetida));
        adiaEnquantoBancoOcupado(EventoEstacao::LeituraRepetida, [] {});
        return;
    }
    if (adiaEnquantoBancoOcupado(mesmo ? EventoEstacao::MesmoCodigoLido : EventoEstacao::CodigoLido,
                                 [this, texto] { ComDataPacketLeitorPacket(texto); }))
        return;
    anotaLeitura(texto.trimmed());
    CodBarra = texto.trimmed();
    if (CodBarra.isEmpty())
        return;
    SuspendeLeitor();
    const quint64 caixas = m_codigoRetido.caixasMostradas();
    ProcessaCodigoBarras();
    focusNextChild();
    aoFimDaAceitacao([this, caixas] {
        m_lidoDuranteCaixa = m_codigoRetido.caixasMostradas() != caixas;
        LiberaLeitor();
        m_lidoDuranteCaixa = false;
    });
}

namespace {

// How long a repeat of the code last read counts as the same read sent twice (a reader's
// bounce): KARVO_READER_REPEAT_MS, else reader/repeat_window_ms of the settings file; 1500 ms
// unless given, 0 to take every repeat as a new read.
int janelaRepeticaoMs()
{
    bool ok = false;
    const int ms = karvo::io::settings::value("KARVO_READER_REPEAT_MS", QStringLiteral("reader/repeat_window_ms"))
                       .trimmed()
                       .toInt(&ok);
    return ok && ms >= 0 ? ms : 1500;
}

} // namespace

bool TF_PesagemDIF::leituraRepetida(const QString &codigo) const
{
    if (codigo.isEmpty() || codigo != m_ultimaLeitura || !m_desdeUltimaLeitura.isValid())
        return false;
    return m_desdeUltimaLeitura.elapsed() < janelaRepeticaoMs();
}

void TF_PesagemDIF::anotaLeitura(const QString &codigo)
{
    m_ultimaLeitura = codigo;
    m_desdeUltimaLeitura.start();
}

void TF_PesagemDIF::ProcessaCodigoBarras()
{
    if (CodBarra.isEmpty())
        return;
    edtEtiqueta->setText(CodBarra.trimmed());
    edtEtiquetaExit();
}

void TF_PesagemDIF::SuspendeLeitor()
{
    if (parametroPeriferico.TipoLeitor == QLatin1String("S"))
        ComDataPacketLeitor->setDiscardNull(true);
}

void TF_PesagemDIF::LiberaLeitor()
{
    if (parametroPeriferico.TipoLeitor != QLatin1String("S"))
        return;
    // The port does not tell of bytes that arrive while their code's own box is open: a code
    // read meanwhile is still waiting in it, and is taken now as if just read. Otherwise what
    // arrived during the processing is dropped.
    QByteArray lidos;
    if (m_lidoDuranteCaixa && ComPortLeitor->isOpen())
        lidos = ComPortLeitor->readAll();
    if (ComPortLeitor->isOpen())
        ComPortLeitor->clear();
    ComDataPacketLeitor->clear();
    ComDataPacketLeitor->setDiscardNull(false);
    if (!lidos.isEmpty())
        QTimer::singleShot(0, ComDataPacketLeitor, [pacote = QPointer<karvo::peripherals::DataPacket>(ComDataPacketLeitor), lidos] {
            if (pacote)
                pacote->feed(lidos);
        });
}

void TF_PesagemDIF::recusaCodigo()
{
    const QString recusado = CodBarra;
    CodBarra.clear();
    m_codigoAceito = false;
    avaliador->pausa_leitura = true;
    if (pesagemLigada())
        btnIniciarPesagemClick();
    // A code typed while this one was looked up stays for its own reading.
    if (recusado.isEmpty() || edtEtiqueta->text().trimmed() == recusado)
        edtEtiqueta->clear();
    if (edtEtiqueta->isVisible() && edtEtiqueta->isEnabled())
        edtEtiqueta->setFocus();
}

void TF_PesagemDIF::ajustaCabecalho()
{
    Query *q = dados->Q_RegistroAbate;
    // Without a row the labels are blanked, so the data of the previous carcass does not stay on
    // the screen beside a code that was not found.
    const bool tem = q->isActive() && !q->isEmpty();
    lblLote->setText(tem ? q->fieldByName(QStringLiteral("NUMERO_LOTE")).asString() : QString());
    lblPecuarista->setText(tem ? q->fieldByName(QStringLiteral("PECUARISTAS")).asString() : QString());
    lblSeqAbate->setText(tem ? q->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).asString() : QString());
    lblBanda->setText(tem ? q->fieldByName(QStringLiteral("BANDA")).asString() : QString());
    lblGenero->setText(tem ? q->fieldByName(QStringLiteral("DESCRICAO_ESPECIE")).asString() : QString());
}
