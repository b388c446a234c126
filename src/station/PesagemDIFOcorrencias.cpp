// The quality occurrences of a half: noted before its registration, deleted when stored.

#include "station/U_PesagemDIF.h"
#include "station/CodigoLido.h"
#include "station/FalhaBanco.h"
#include "station/FormatoPeso.h"
#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"
#include "station/RegistroPesagemDIF.h"
#include "common/RotinasBanco.h"
#include "platform/db/Batch.h"
#include "platform/db/Database.h"
#include "platform/db/LentConnectionWorker.h"
#include "platform/db/QueryModel.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"
#include "forms/DBGrid.h"
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <memory>
using karvo::db::Database;
using karvo::db::Query;

// --- quality occurrences -------------------------------------------------------------------

QString TF_PesagemDIF::meiaDaOcorrencia(const QString &banda) const
{
    // With a code read the occurrence is the half on the screen's; before, the band box's.
    return edtEtiqueta->text().trimmed().isEmpty() ? QStringLiteral("Banda %1").arg(banda) : meiaEmTela();
}

// Callers that pass 0 with vBanda get back the list of occurrences still waiting for their half:
// the reversal does so when it ends, and the add button when it finds the list closed.
void TF_PesagemDIF::abreOcorrencias(double idRegistroAbate, const QString &banda)
{
    dados->AbreOcorrencias(idRegistroAbate, banda);
}

// Called by hand right after append(), while the new row is still being filled in. It decides
// whether the row belongs to a slaughter record or waits for one with a null ID_REGISTRO_ABATE.
void TF_PesagemDIF::Q_OcorrenciaGridAfterInsert()
{
    Query *oc = dados->Q_OcorrenciaGrid;
    // Both tests are needed: Q_RegistroAbate can still hold the last carcass after the badge field
    // is emptied, and the row would then be tied to a carcass no longer on the screen.
    if (!edtEtiqueta->text().isEmpty() && dados->Q_RegistroAbate->isActive() &&
        !dados->Q_RegistroAbate->isEmpty())
        oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE"))
            .setValue(dados->Q_RegistroAbate->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).value());
    else
        oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE")).clear();
    oc->fieldByName(QStringLiteral("ID_REGISTRO_ABATE_OCORRENCIA"))
        .setAsFloat(ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_REGISTRO_ABATE_OCORRENCIA")));
}

// Fills the two descriptive columns of the row. ID_OCORRENCIA_QUALIDADE must already be set, since
// the type's description is looked up from it.
void TF_PesagemDIF::Q_OcorrenciaGridBeforePost()
{
    Query *oc = dados->Q_OcorrenciaGrid;
    oc->fieldByName(QStringLiteral("CODIGO")).setAsString(m_ocorrencia->texto());
    // The join condition ties the type to the occurrence and the row's id picks the occurrence;
    // when nothing is found the description becomes an empty text.
    const QVariant tipo = BuscaValorTabela(
        QStringLiteral("KARVO_PEC.TIPO_OCORRENCIA_QUALIDADE TOQ , KARVO_PEC.OCORRENCIA_QUALIDADE OQ"),
        QStringLiteral("TOQ.DESCRICAO"), QStringLiteral("OQ.ID_OCORRENCIA_QUALIDADE"),
        QStringLiteral("TOQ.ID_TIPO_OCORRENCIA_QUALIDADE = OQ.ID_TIPO_OCORRENCIA_QUALIDADE"),
        oc->fieldByName(QStringLiteral("ID_OCORRENCIA_QUALIDADE")).value());
    oc->fieldByName(QStringLiteral("DESCRICAO_TIPO"))
        .setAsString(tipo.isNull() ? QString() : tipo.toString());
}

// A removed occurrence that was stored is deleted at once. Occurrences still waiting for their
// half stay pending: written now they would belong to no slaughter record.
void TF_PesagemDIF::Q_OcorrenciaGridAfterDelete()
{
    karvo::db::Savepoint passo(Database::find(kDataBase));
    dados->Q_OcorrenciaGrid->applyDeletions();
    // Reached only when the deletions were applied; if they throw, the savepoint goes out of scope
    // unreleased.
    passo.release();
}

void TF_PesagemDIF::btnAdicionarOcorrenciaClick()
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::Ocorrencia, [this] { btnAdicionarOcorrenciaClick(); }))
        return;
    Query *oc = dados->Q_OcorrenciaGrid;
    try {
        // A failed read may have left the list closed.
        if (!oc->isActive())
            abreOcorrencias(0, vBanda);
        // With no code read the operator's choice in the band box counts; once a code is read, the
        // half decided for it does, whatever the box shows.
        const QString banda = edtEtiqueta->text().trimmed().isEmpty() ? cmbBanda->currentText() : vBanda;
        const QString meia = meiaDaOcorrencia(banda);
        const QVariant ocorrencia = m_ocorrencia->valor();
        // A duplicate is the same occurrence on the same band: occurrence 7 may stand once for A
        // and once for B, but a second 7 for A is refused. The scan runs before append() so that
        // the new row is not compared with itself. A null choice matches no row.
        for (int row = 0; row < oc->recordCount(); ++row) {
            const int colOcorrencia = oc->fieldIndex(QStringLiteral("ID_OCORRENCIA_QUALIDADE"));
            const int colBanda = oc->fieldIndex(QStringLiteral("BANDA"));
            if (!ocorrencia.isNull() && oc->valueAt(row, colOcorrencia).toDouble() == ocorrencia.toDouble() &&
                oc->valueAt(row, colBanda).toString() == banda) {
                avisa(karvo::ui::Icon::Error, QStringLiteral("Ocorrência já informada para essa banda!"), meia);
                return;
            }
        }
        oc->append();
        Q_OcorrenciaGridAfterInsert();
        oc->fieldByName(QStringLiteral("ID_OCORRENCIA_QUALIDADE")).setValue(ocorrencia);
        oc->fieldByName(QStringLiteral("BANDA")).setAsString(banda);
        Q_OcorrenciaGridBeforePost();
        oc->post();
    } catch (const std::exception &e) {
        // Only a failure between append() and the end of post() leaves a half-filled row to
        // discard; one raised earlier, such as while reopening the list, has none.
        if (oc->state() == Query::State::Insert)
            oc->cancel();
        avisa(karvo::ui::Icon::Error, karvo::ui::exceptionText(e),
              meiaDaOcorrencia(edtEtiqueta->text().trimmed().isEmpty() ? cmbBanda->currentText() : vBanda));
    }
}

void TF_PesagemDIF::cxGridDBOcorrenciaCellDblClick()
{
    // The list is read again by the registration: the row chosen may be gone after it.
    if (registroEmCurso())
        return;
    Query *oc = dados->Q_OcorrenciaGrid;
    if (!oc->isActive() || oc->isEmpty())
        return;
    if (!pergunta(QStringLiteral("Deseja Excluir a Ocorrência?"),
                  meiaDaOcorrencia(oc->fieldByName(QStringLiteral("BANDA")).asString())))
        return;
    // The row leaves the list first, because the next call writes to the database only deletions
    // already made there.
    oc->deleteRecord();
    Q_OcorrenciaGridAfterDelete();
}
