// Reading a badge or a traceability label: finding the slaughter record of the day, deciding
// the half, refusing what may not be weighed here, and arming the weighing.

#include "station/U_PesagemDIF.h"

#include "station/CodigoLido.h"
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
#include <QToolButton>

using karvo::db::Query;

namespace {

QString titulo()
{
    return QApplication::applicationDisplayName();
}

} // namespace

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

// A packet that is blank after trimming returns before SuspendeLeitor(), so the suspension is
// never left without its LiberaLeitor(). The whole lookup, dialogs included, runs between the two
// calls.
void TF_PesagemDIF::ComDataPacketLeitorPacket(const QString &texto)
{
    CodBarra = texto.trimmed();
    if (CodBarra.isEmpty())
        return;
    SuspendeLeitor();
    ProcessaCodigoBarras();
    focusNextChild();
    LiberaLeitor();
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

// Undoes SuspendeLeitor(). What arrived while the last code was being processed is dropped from
// the port and then from the packet before the flag is lowered; otherwise those leftovers could be
// taken for the start of the next code.
void TF_PesagemDIF::LiberaLeitor()
{
    if (parametroPeriferico.TipoLeitor != QLatin1String("S"))
        return;
    // QSerialPort::clear() fails with an error on a port that is not open.
    if (ComPortLeitor->isOpen())
        ComPortLeitor->clear();
    ComDataPacketLeitor->clear();
    ComDataPacketLeitor->setDiscardNull(false);
}

// Common end of a refused or failed reading. With m_codigoAceito down RegistraPesagemDIF registers
// nothing, and the evaluation of readings stays paused until continuaAceitacao() accepts another
// code.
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
    // Without a row the labels are blanked, so the data of the previous carcass does not stay on
    // the screen beside a code that was not found.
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
    // The reading goes through fixed stages: interpret the text, settle the half, find the record,
    // then refuse it or arm the weighing. The locals of this function try block are destroyed
    // before its catch runs, so by then the flag is down and the savepoint has been left.
    const QString texto = edtEtiqueta->text().trimmed();
    if (texto.isEmpty() || m_processandoCodigo)
        return;
    // A packet processed while the field loses focus must not run the lookup inside itself.
    m_processandoCodigo = true;
    struct Fim
    {
        bool &flag;
        // Lowers the flag on every way out, by return or by exception. Left up, it would make the
        // test above ignore all later codes.
        ~Fim() { flag = false; }
    } fim{m_processandoCodigo};
    karvo::db::Savepoint passo(karvo::db::Database::find(kDataBase));

    CodBarra = texto;
    // Acceptance is withdrawn before the search, so a lookup that is refused or fails cannot leave
    // the previous code's acceptance standing.
    m_codigoAceito = false;
    Query *q = dados->Q_RegistroAbate;
    q->close();
    const TCodigoLido codigo = InterpretaCodigo(texto);
    const QDate dia = FDataAbate.date();

    // Sets all six parameters on each call, so nothing remains from an earlier search.
    // TIPO_LEITURA says which key counts, "R" for the record id and "C" for the badge; the other
    // key gets a filler, "0000" or 0.
    auto preparaBusca = [&](const QString &banda, bool rastreabilidade) {
        q->close();
        q->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(dia);
        q->paramByName(QStringLiteral("BANDA")).setAsString(banda);
        q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(vCodigoEmpresa);
        if (rastreabilidade) {
            bool ok = false;
            const double id = codigo.idTexto.toDouble(&ok);
            if (!ok || codigo.idTexto.isEmpty() || codigo.idTexto.contains(QLatin1Char(' ')))
                throw std::runtime_error(QStringLiteral("'%1' is not a valid number").arg(codigo.idTexto).toStdString());
            q->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(id);
            q->paramByName(QStringLiteral("TIPO_LEITURA")).setAsString(QStringLiteral("R"));
            q->paramByName(QStringLiteral("CRACHA")).setAsString(QStringLiteral("0000"));
        } else {
            q->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(0);
            q->paramByName(QStringLiteral("TIPO_LEITURA")).setAsString(QStringLiteral("C"));
            q->paramByName(QStringLiteral("CRACHA")).setAsString(codigo.cracha);
        }
    };

    // The half: the band letter, or the first half of the carcass not yet weighed.
    if (!codigo.letraBanda.isEmpty()) {
        vBanda = codigo.letraBanda;
    } else {
        // A first search with "AB" only shows whether half A has its weighing date. A badge
        // without a letter gives "A" the first time and "B" once A is weighed. With no record
        // found it gives "A", and the search below then reports the missing record.
        vBanda = QStringLiteral("AB");
        preparaBusca(vBanda, false);
        q->open();
        vBanda = (q->isEmpty() || q->fieldByName(QStringLiteral("DATA_PESAGEM_BANDA_A")).isNull()) ? QStringLiteral("A")
                                                                                              : QStringLiteral("B");
    }
    if (vBanda == QLatin1String("A") || vBanda == QLatin1String("B")) {
        // The half settled by the code is shown and locked, so that the screen cannot disagree
        // with vBanda.
        cmbBanda->setCurrentText(vBanda);
        cmbBanda->setEnabled(false);
    } else {
        cmbBanda->setEnabled(true);
    }

    preparaBusca(vBanda, codigo.etiquetaRastreabilidade);
    q->open();
    // Runs before the test for an empty result, so a failed search also clears the header.
    ajustaCabecalho();
    if (q->isEmpty()) {
        const QString tipo = codigo.etiquetaRastreabilidade ? QStringLiteral("a Etiqueta Rastreabilidade")
                                                            : QStringLiteral("o Crachá");
        karvo::ui::Dialogs::current().warning(
            titulo(), QStringLiteral("ATENÇÃO! Não foi localizado o Registro Abate para ") + tipo + QStringLiteral(" (\"") +
                          texto + QStringLiteral("\") e na Data Abate (\"") + dia.toString(QStringLiteral("dd/MM/yyyy")) +
                          QStringLiteral("\") . Por Favor verifique."));
        recusaCodigo();
        return;
    }

    auto flag = [q](const char *campo) { return q->fieldByName(QString::fromLatin1(campo)).asFloat(); };
    // "AB" is judged by the classification of half A, just as RegistraPesagemDIF records it in A's
    // columns.
    const bool bandaA = vBanda == QLatin1String("A") || vBanda == QLatin1String("AB");
    const bool bandaB = vBanda == QLatin1String("B");
    const double autoClass = dados->Q_ParametroCompraGado->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat();
    // The first reason found wins: each later test runs only while recusa is still empty, so the
    // operator gets a single message.
    QString recusa = RecusaPorClassificacao(*q, vBanda);
    if (recusa.isEmpty() && q->fieldByName(QStringLiteral("TIPO_MOVIMENTO")).asString() == QLatin1String("E") &&
             FMovimentacaoPesagem == QLatin1String("E"))
        recusa = QStringLiteral("OPERAÇÃO NÃO PERMITIDA! O Registro Abate já foi registrado na Entrada do D.I.F. Por favor verifique.");
    else if (recusa.isEmpty() && autoClass == 1 && flag("ID_CLASSIFICACAO_AUTO") == 0 && bandaA)
        recusa = QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Classificação automática da banda A não informada . Por favor verifique.");
    else if (recusa.isEmpty() && autoClass == 1 && flag("ID_CLASSIFICACAO_AUTO_B") == 0 && bandaB)
        recusa = QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Classificação automática da banda B não informada . Por favor verifique.");
    if (!recusa.isEmpty()) {
        karvo::ui::Dialogs::current().error(titulo(), recusa);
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
    // Database errors in there are caught by its own handler, so a failure comes back as a normal
    // return with the code already refused.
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
    // The message comes after the rollback, so the aborted transaction does not stay open while
    // the operator reads it, and before confereBanco(), which deals with a lost connection.
    karvo::ui::Dialogs::current().error(titulo(), TextoFalhaBanco(e));
    recusaCodigo();
    if (e.connectionLost())
        confereBanco();
}

void TF_PesagemDIF::continuaAceitacao()
try {
    // Has its own savepoint and handler because it can also run later, when the automatic quality
    // arrives and edtEtiquetaExit has long returned.
    karvo::db::Savepoint passo(karvo::db::Database::find(kDataBase));
    const QDate dia = FDataAbate.date();
    if (!CarregaParametrosPesagem()) {
        recusaCodigo();
        return;
    }
    mostrarMensagem(false, QStringLiteral("Aguardando Pesagem .. "));
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    // The transaction may not exist yet at this point; it is opened before the DIF query and left
    // open for the registration.
    if (db && !db->inTransaction())
        db->startTransaction();
    dados->Q_RegistroAbateDIF->close();
    dados->Q_RegistroAbateDIF->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(dia);
    dados->Q_RegistroAbateDIF->paramByName(QStringLiteral("ID_REGISTRO_ABATE_FILTRO"))
        .setAsFloat(dados->Q_RegistroAbate->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).asFloat());
    dados->Q_RegistroAbateDIF->open();
    passo.release();
    // The pause is lifted and the code accepted only after the parameters and the DIF row have
    // loaded. Done earlier, a failing query would leave readings being evaluated for a half that
    // is not ready.
    avaliador->pausa_leitura = false;
    m_codigoAceito = true;
    lblTara->setText(FormataPeso(avaliador->vTara, 1));
} catch (const karvo::db::DatabaseError &e) {
    falhaBancoNaLeitura(e);
}
