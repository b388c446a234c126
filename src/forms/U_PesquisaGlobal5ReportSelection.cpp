// The report lookup's ticks and its answer: ticking the current row, all rows, none or the
// others, confirming or cancelling, and the texts handed back (of the chosen row, or of the
// ticked ones, those the last search left out included).

#include "forms/U_PesquisaGlobal5Report.h"

#include "forms/FormTypes.h"
#include "forms/GradeSelecao.h"
#include "platform/db/Query.h"

#include <QToolButton>

#include <stdexcept>

namespace {

enum ModoMarcacao { Todas, Nenhuma, Inverte };

} // namespace

void TF_PesquisaGlobal5Report::alternaMarcaAtual()
{
    if (!parametrosPesquisa.utilizaMultiplasSelecao || m_campoSelecao.isEmpty() || !Query->isActive() ||
        Query->isEmpty())
        return;
    const int row = Query->recNo();
    DataSource1->marca(row, !DataSource1->marcada(row));
}

void TF_PesquisaGlobal5Report::B_OKClick()
{
    done(karvo::forms::mrOk);
}

void TF_PesquisaGlobal5Report::B_CancelaClick()
{
    done(karvo::forms::mrCancel);
}

void TF_PesquisaGlobal5Report::done(int result)
{
    // Any close but OK resets the parameters (the close check of the form).
    if (result != karvo::forms::mrOk)
        LimpaParametros();
    TF_Global_Form5::done(result);
}

void TF_PesquisaGlobal5Report::cxGrid1DblClick()
{
    if (!Query->isActive() || Query->isEmpty())
        return;
    if (parametrosPesquisa.utilizaMultiplasSelecao && !m_campoSelecao.isEmpty())
        DataSource1->marca(Query->recNo(), true);
    B_OK->click();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick()
{
    marcaTodas(Todas);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick()
{
    marcaTodas(Nenhuma);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick()
{
    marcaTodas(Inverte);
}

void TF_PesquisaGlobal5Report::marcaTodas(int modo)
{
    if (m_campoSelecao.isEmpty())
        return;
    if (!Query->isActive())
        abreConsulta();
    if (Query->isEmpty())
        return;
    const int lembrada = Query->recNo();
    for (int row = 0; row < Query->recordCount(); ++row)
        DataSource1->marca(row, modo == Todas || (modo == Inverte && !DataSource1->marcada(row)));
    Query->moveTo(lembrada);
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::resultado()
{
    auto lista = std::make_unique<QStringList>();
    auto todosOsCampos = [this, &lista] {
        for (int i = 0; i < Query->fieldCount(); ++i)
            *lista << Query->field(i).asString();
    };
    if (!parametrosPesquisa.utilizaMultiplasSelecao) {
        if (Query->isActive() && !Query->isEmpty())
            todosOsCampos();
        return lista;
    }
    const int campoSelecao = Query->fieldIndex(m_campoSelecao);
    // Rows the clerk ticked that the last search left out count as much as the listed ones.
    const QList<QStringList> fora = m_marcas.marcadasForaDaLista(*Query, campoSelecao);
    if (Query->isActive() && Query->recordCount() == 1 && fora.isEmpty()) {
        Query->first();
        todosOsCampos();
        return lista;
    }
    if ((!Query->isActive() || Query->isEmpty()) && fora.isEmpty())
        return lista;
    const int campoResultado = parametrosPesquisa.ResultField.toInt();
    const qsizetype campos = Query->isActive() ? Query->fieldCount() : fora.first().size();
    if (campoResultado < 0 || campoResultado >= campos)
        throw std::runtime_error(
            QStringLiteral("O campo de resultado %1 não existe na pesquisa.").arg(campoResultado).toStdString());
    if (!Query->isEmpty())
        Query->first();
    for (int row = 0; row < Query->recordCount(); ++row) {
        if (DataSource1->marcada(row)) {
            Query->moveTo(row);
            *lista << Query->field(campoResultado).asString();
        }
    }
    for (const QStringList &textos : fora)
        *lista << textos.value(campoResultado);
    return lista;
}
