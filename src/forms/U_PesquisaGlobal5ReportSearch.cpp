// The report lookup's search: the caller's statement wrapped, the grid's columns taken from
// its result, the search the clerk asks for (with the active-flag filter and a sort chosen by a
// title click) and the opening that gives the ticks back.

#include "forms/U_PesquisaGlobal5Report.h"

#include "forms/CliqueTitulo.h"
#include "forms/GradeSelecao.h"
#include "forms/PreparaPesquisa.h"
#include "forms/WaitCursor.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExceptionEdge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

// Builds the comparison for the column chosen in ComboBox1. Its type comes from m_tipos, filled at
// the last opening, so the query must have been opened once; a name not found there is compared as
// a string.
karvo::forms::Comparacao TF_PesquisaGlobal5Report::Predicado(const QString &operador, const QString &valor) const
{
    const QString coluna = ComboBox1->currentText();
    const karvo::forms::OpcaoCaixa caixa = RadioMinuscula->isChecked() ? karvo::forms::OpcaoCaixa::Minusculas
                                         : RadioIdentico->isChecked()  ? karvo::forms::OpcaoCaixa::Identico
                                                                       : karvo::forms::OpcaoCaixa::Maiusculas;
    return karvo::forms::montaComparacao(coluna, m_tipos.value(coluna.toUpper(), karvo::db::DataType::String), caixa,
                                         operador, valor);
}

// Puts the caller's statement in a derived table T, so that the search condition and the sort can
// name result columns, aliases included, without touching the caller's own text.
QStringList TF_PesquisaGlobal5Report::linhasBase() const
{
    return karvo::forms::consultaEnvolvida(QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql,
                                           QStringLiteral(") T "));
}

// Opens without a condition or a sort; a sort left in the query by the previous use is dropped
// here.
void TF_PesquisaGlobal5Report::MontaConsultaBase()
{
    Query->close();
    Query->setSql(linhasBase());
    Query->open();
}

// Gives each field of the open result one role: active flag, tick field or data column. Only data
// columns enter ComboBox1, so the user cannot search on the other two.
void TF_PesquisaGlobal5Report::vinculaColunas()
{
    const bool multipla = parametrosPesquisa.utilizaMultiplasSelecao;
    const QString ativo = parametrosPesquisa.nomeCampoAtivo.toUpper();
    m_campoAtivo.clear();
    m_campoSelecao.clear();
    QStringList dados;
    ComboBox1->clear();
    for (int i = 0; i < Query->fieldCount(); ++i) {
        const QString nome = Query->fieldName(i);
        // The first match takes the role; a second field of the same name falls through to the
        // data columns. SEL is special only in multiple selection and is otherwise an ordinary
        // data column.
        if (!ativo.isEmpty() && nome.toUpper() == ativo && m_campoAtivo.isEmpty()) {
            m_campoAtivo = nome;
            m_tipoAtivo = Query->field(i).type();
        } else if (multipla && nome.toUpper() == QLatin1String("SEL") && m_campoSelecao.isEmpty()) {
            m_campoSelecao = nome;
        } else {
            dados << nome;
            ComboBox1->addItem(nome);
        }
    }
    // The filter needs the column: an SQL that mentions ATIVO without returning it gets none.
    m_filtraAtivo = !m_campoAtivo.isEmpty();
    pnlAtivo->setVisible(m_filtraAtivo);
    chkAtivos->setVisible(!parametrosPesquisa.EscondeCheckAtivoInativo);
    chkInativos->setVisible(!parametrosPesquisa.EscondeCheckAtivoInativo);
    DataSource1->setCampoAtivo(m_filtraAtivo ? m_campoAtivo : QString());

    grdColunSelecionado->fieldName = m_campoSelecao;
    grdColunSelecionado->caption.clear();
    grdAtivo->fieldName = m_campoAtivo;
    // Columns are added and never removed. Starting from 9, a result with 12 data fields adds
    // Column11 to Column13; a later result with 4 leaves the others unnamed and hidden, as
    // value(i) past the end gives an empty string.
    while (colunasDados.size() < dados.size())
        colunasDados << new karvo::forms::GridColumn(
            QStringLiteral("cxGrid1DBTableView1Column%1").arg(colunasDados.size() + 2), cxGrid1DBTableView1);
    for (int i = 0; i < colunasDados.size(); ++i) {
        colunasDados[i]->fieldName = dados.value(i);
        colunasDados[i]->caption = dados.value(i);
        colunasDados[i]->visible = i < dados.size();
    }
    // The tick column must stay first: the constructor's row synchronisation relies on it being
    // column 0.
    cxGrid1DBTableView1->columns = QList<karvo::forms::GridColumn *>{grdColunSelecionado} + colunasDados
                                 + QList<karvo::forms::GridColumn *>{grdAtivo};
    // Up to three shown columns stretch over the grid. Three data columns stretch in single
    // selection, but with the tick column they count as four and are sized to their contents.
    cxGrid1DBTableView1->columnAutoWidth = dados.size() + (multipla ? 1 : 0) <= 3;
    aplicaColunasNaGrade();

    // Positions are 1-based: 3 selects index 2. Zero, an unset value or one beyond the list
    // selects the first entry.
    auto escolhe = [](QComboBox *box, const QVariant &posicao) {
        const int p = posicao.toInt();
        box->setCurrentIndex(p >= 1 && p <= box->count() ? p - 1 : 0);
    };
    escolhe(ComboBox1, parametrosPesquisa.DefaultField);
    escolhe(ComboBox2, parametrosPesquisa.DefaultOperator);
}

void TF_PesquisaGlobal5Report::aplicaColunasNaGrade()
{
    // Binding comes first, because the header sections set below exist only for the model's
    // columns.
    DataSource1->vincula(*cxGrid1DBTableView1);
    QHeaderView *header = cxGrid1->horizontalHeader();
    const auto &colunas = cxGrid1DBTableView1->columns;
    for (int c = 0; c < colunas.size(); ++c) {
        cxGrid1->setColumnHidden(c, !colunas[c]->visible);
        if (colunas[c] == grdColunSelecionado) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            cxGrid1->setColumnWidth(c, grdColunSelecionado->width);
        } else {
            header->setSectionResizeMode(c, cxGrid1DBTableView1->columnAutoWidth ? QHeaderView::Stretch
                                                                                 : QHeaderView::ResizeToContents);
        }
    }
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent *event)
{
    // As in the fifth dialog, only a real opening runs FormShow; a window restored by the system
    // would otherwise lose its check boxes' state and search again.
    TF_Global_Form5::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_PesquisaGlobal5Report::FormShow()
{
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        cxGrid1->setFocus();
    }
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    // The first search runs once the dialog's loop runs, so that a single row can confirm it.
    QTimer::singleShot(0, this, [this] { karvo::ui::guarded(this, [this] { B_LocalizaClick(); }); });
}

// Rebuilds the statement from the caller's SQL on each search, so conditions never pile up.
// Without hits the dialog stays open for another try.
void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    // Checked before the query is touched, so the rows already listed stay.
    if (m_filtraAtivo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        karvo::ui::Dialogs::current().message({QString(),
                                               QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                                               karvo::ui::Icon::Information, int(karvo::ui::Button::Ok),
                                               karvo::ui::Button::Ok, QString()});
        return;
    }
    {
        karvo::forms::WaitCursor espera;
        const karvo::forms::Comparacao comparacao = Predicado(ComboBox2->currentText(), Word_Search->text());
        QStringList condicao{QStringLiteral("WHERE ") + comparacao.expressao};
        if (m_filtraAtivo) {
            // Exactly one ticked box adds a condition on the flag; with both ticked an empty line
            // is added and rows of both kinds are listed.
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                condicao << karvo::forms::condicaoAtivo(m_campoAtivo, m_tipoAtivo, true);
            else if (chkInativos->isChecked() && !chkAtivos->isChecked())
                condicao << karvo::forms::condicaoAtivo(m_campoAtivo, m_tipoAtivo, false);
            else
                condicao << QString();
        }
        // The base statement again, keeping a sort chosen by a title click.
        QStringList linhas = linhasBase();
        const QStringList atuais = Query->sql();
        // The sort lives only in the current statement's lines after the marker. With the marker
        // at index 6 of 8 lines, mid(7) copies the one sort line; a negative index means no marker
        // and nothing is copied.
        const int ordem = karvo::forms::ultimaLinhaCom(atuais, karvo::forms::kMarcadorOrderBy);
        if (ordem >= 0)
            linhas += atuais.mid(ordem + 1);
        Query->setSql(karvo::forms::comCondicao(linhas, condicao));
        karvo::forms::preparaPesquisa(*Query, *DataSource1, comparacao);
        abreConsulta();
    }
    // A single hit confirms, unless the clerk has ticked rows: the dialog would hand back that
    // row in place of the ticked ones.
    const bool marcou = parametrosPesquisa.utilizaMultiplasSelecao && m_marcas.algumaMarcada();
    if (Query->recordCount() == 1 && !marcou)
        B_OK->click();
    else if (Query->recordCount() > 1)
        Query->first();
}

// Changes only the sort of the current statement, so the last search condition stays in force. A
// title without a field name is ignored. The order is worked out from the old lines, which tell
// whether this column was already sorted.
void TF_PesquisaGlobal5Report::ordenaPorTitulo(int column)
{
    karvo::forms::WaitCursor espera;
    const QString campo = karvo::forms::columnFieldName(cxGrid1, column);
    if (campo.isEmpty())
        return;
    const QStringList linhas = Query->sql();
    Query->setSql(
        karvo::forms::orderedStatement(linhas, campo, karvo::forms::clickedSortOrder(linhas, campo)));
    try {
        abreConsulta();
    } catch (...) {
        // A failed opening may not reach afterOpen, so the arrow is set here from the statement
        // the query holds. The exception goes on to the guard around the title click.
        karvo::forms::showSort(cxGrid1, karvo::forms::statementSort(Query->sql()));
        throw;
    }
}

// Both the search and the title sort open through here, as either would otherwise lose the ticks.
// They are put back after the opening, when the rows and the index of the tick field are known; a
// result without SEL has nothing to restore.
void TF_PesquisaGlobal5Report::abreConsulta()
{
    Query->open();
    if (parametrosPesquisa.utilizaMultiplasSelecao && !m_campoSelecao.isEmpty())
        m_marcas.reaplica(*Query, *DataSource1, Query->fieldIndex(m_campoSelecao));
}
