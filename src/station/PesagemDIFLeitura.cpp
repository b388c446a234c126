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
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTimer>
#include <QToolButton>

using karvo::db::Query;

void TF_PesagemDIF::edtEtiquetaChange()
{
    if (edtEtiqueta->text().trimmed().isEmpty())
        cmbBanda->setEnabled(true);
}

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
    if (adiaEnquantoBancoOcupado([this, texto] { ComDataPacketLeitorPacket(texto); }))
        return;
    CodBarra = texto.trimmed();
    if (CodBarra.isEmpty())
        return;
    SuspendeLeitor();
    const quint64 caixas = m_codigoRetido.caixasMostradas();
    ProcessaCodigoBarras();
    focusNextChild();
    m_lidoDuranteCaixa = m_codigoRetido.caixasMostradas() != caixas;
    LiberaLeitor();
    m_lidoDuranteCaixa = false;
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
    CodBarra.clear();
    m_codigoAceito = false;
    avaliador->pausa_leitura = true;
    if (pesagemLigada())
        btnIniciarPesagemClick();
    edtEtiqueta->clear();
    if (edtEtiqueta->isVisible() && edtEtiqueta->isEnabled())
        edtEtiqueta->setFocus();
}

void TF_PesagemDIF::ajustaCabecalho()
{
    Query *q = dados->Q_RegistroAbate;
    const bool tem = q->isActive() && !q->isEmpty();
    lblLote->setText(tem ? q->fieldByName(QStringLiteral("NUMERO_LOTE")).asString() : QString());
    lblPecuarista->setText(tem ? q->fieldByName(QStringLiteral("PECUARISTAS")).asString() : QString());
    lblSeqAbate->setText(tem ? q->fieldByName(QStringLiteral("SEQUENCIA_ABATE")).asString() : QString());
    lblBanda->setText(tem ? q->fieldByName(QStringLiteral("BANDA")).asString() : QString());
    lblGenero->setText(tem ? q->fieldByName(QStringLiteral("DESCRICAO_ESPECIE")).asString() : QString());
}

// A failing lookup undoes only its own step (savepoint), so the transaction the station keeps
// open stays usable for the next code.
void TF_PesagemDIF::edtEtiquetaExit()
try {
    if (adiaEnquantoBancoOcupado([this] { edtEtiquetaExit(); }))
        return;
    const QString texto = edtEtiqueta->text().trimmed();
    if (texto.isEmpty() || m_processandoCodigo)
        return;
    // A packet processed while the field loses focus must not run the lookup inside itself.
    m_processandoCodigo = true;
    struct Fim
    {
        bool &flag;
        ~Fim() { flag = false; }
    } fim{m_processandoCodigo};
    karvo::db::Savepoint passo(karvo::db::Database::find(kDataBase));

    CodBarra = texto;
    m_codigoAceito = false;
    const TAceitacaoCodigoDIF::Localizacao l =
        m_aceitacao->LocalizaRegistro(texto, FDataAbate.date(), vCodigoEmpresa, FMovimentacaoPesagem);
    vBanda = l.banda;
    if (l.bandaDefinida) {
        cmbBanda->setCurrentText(vBanda);
        cmbBanda->setEnabled(false);
    } else {
        cmbBanda->setEnabled(true);
    }
    ajustaCabecalho();
    if (!l.recusa.isEmpty()) {
        if (l.encontrado)
            avisa(karvo::ui::Icon::Error, l.recusa, meiaEmTela());
        else
            avisa(karvo::ui::Icon::Warning, l.recusa);
        recusaCodigo();
        return;
    }

    // Accepted; an automatic quality still being looked up resumes through continuaAceitacao.
    // Until then (or for good when the lookup fails) no reading is evaluated: the previous
    // carcass's tare, minimum and quality must not register this one.
    if (!m_servicos->ClassificacaoAutomatica()) {
        avaliador->pausa_leitura = true;
        return;
    }
    continuaAceitacao();
    passo.release();
} catch (const karvo::db::DatabaseError &e) {
    falhaBancoNaLeitura(e);
}

void TF_PesagemDIF::falhaBancoNaLeitura(const karvo::db::DatabaseError &e)
{
    // Without a savepoint (no transaction was open yet) a failed statement may still have
    // left the new transaction aborted: nothing in it was written, so end it.
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    if (db && db->transactionFailed())
        db->rollback();
    avisa(karvo::ui::Icon::Error, TextoFalhaBanco(e));
    recusaCodigo();
    if (e.connectionLost())
        confereBanco();
}

void TF_PesagemDIF::continuaAceitacao()
try {
    if (adiaEnquantoBancoOcupado([this] { continuaAceitacao(); }))
        return;
    const QString recusa = m_aceitacao->ContinuaAceitacao(vCodigoEmpresa, taraInformada);
    if (!recusa.isEmpty()) {
        avisa(karvo::ui::Icon::Error, recusa, meiaEmTela());
        recusaCodigo();
        return;
    }
    mostrarMensagem(false, QStringLiteral("Aguardando Pesagem .. "));
    // The next half: the one recorded before leaves the display.
    avaliador->liberaLeitura();
    m_codigoAceito = true;
    exibeTara(avaliador->vTara);
    perguntaEstadoImpressora(); // its label is due once the half is weighed
} catch (const karvo::db::DatabaseError &e) {
    falhaBancoNaLeitura(e);
}
