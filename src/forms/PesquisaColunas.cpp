/*
 * Runs a column search dialog from opening to result. abre() wraps the caller's statement, opens
 * it, fills the panel from the fields found and waits in exec(); meanwhile a search or a title
 * click rewrites one part of the statement held in Query and opens it again. That statement is the
 * shared state, and the sort arrow is derived from its text instead of a separate field. The
 * afterOpen hook renews the field types, which Predicado() needs to choose how to compare.
 */
#include "forms/PesquisaColunas.h"

#include "forms/CliqueTitulo.h"
#include "forms/DBGrid.h"
#include "forms/FormTypes.h"
#include "forms/PreparaPesquisa.h"
#include "forms/WaitCursor.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

TF_PesquisaColunas::TF_PesquisaColunas(QWidget *parent, const QString &objectName, const QStringList &operadores)
    : TF_PesquisaBase(parent, objectName)
{
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(140);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(operadores);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    auto radio = [this](const QString &name, const QString &caption) {
        auto *r = new QRadioButton(caption, Panel1);
        r->setObjectName(name);
        return r;
    };
    RadioMaiuscula = radio(QStringLiteral("RadioMaiuscula"), QStringLiteral("&Maiúsculas"));
    RadioMinuscula = radio(QStringLiteral("RadioMinuscula"), QStringLiteral("Mi&núsculas"));
    RadioIdentico = radio(QStringLiteral("RadioIdentico"), QStringLiteral("&Idêntico"));
    RadioMaiuscula->setChecked(true);

    // The types come first, so that aposAbrir() in a derived dialog already finds those of the new
    // result.
    Query->afterOpen = [this](karvo::db::Query &) {
        registraTipos();
        aposAbrir();
        karvo::forms::showSort(DBGrid1, karvo::forms::statementSort(Query->sql()));
    };
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { protegido([this, column] { ordenaPorTitulo(column); }); });
}

karvo::forms::Comparacao TF_PesquisaColunas::Predicado(const QString &operador, const QString &valor) const
{
    const QString coluna = colunaEscolhida();
    const karvo::forms::OpcaoCaixa caixa = RadioMinuscula->isChecked() ? karvo::forms::OpcaoCaixa::Minusculas
                                         : RadioIdentico->isChecked()  ? karvo::forms::OpcaoCaixa::Identico
                                                                       : karvo::forms::OpcaoCaixa::Maiusculas;
    // The types are stored under upper-case names, hence toUpper(); a column not found there is
    // compared as text.
    return karvo::forms::montaComparacao(coluna, m_tipos.value(coluna.toUpper(), karvo::db::DataType::String), caixa,
                                         operador, valor);
}

QString TF_PesquisaColunas::colunaEscolhida() const
{
    return ComboBox1->currentText();
}

QVariant TF_PesquisaColunas::abre(const QString &SQL, int resultField, int defaultField, int defaultOperator,
                                  pgStyle Style, const QString &orderField)
{
    struct Fecha
    {
        // Closes the query on each way out, a throw included. The return value is built before
        // this destructor runs, so the field is read while the query is still open.
        karvo::db::Query *q;
        ~Fecha() { q->close(); }
    } fecha{Query};
    // A shared dialog: nothing of the previous use's search stays.
    Word_Search->clear();
    {
        karvo::forms::WaitCursor espera;
        Query->close();
        Query->setRowFilter({});
        Query->setSql(karvo::forms::consultaEnvolvida(QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") T")));
        Query->open();
        // The field names are known only after the first opening, so sorting takes a second one.
        // The ORDER BY line lands after the last marker, outside the stretch comCondicao()
        // replaces, so later searches keep it.
        if (!orderField.trimmed().isEmpty()) {
            // The sort column as the result names it (the server folds unquoted names).
            const int indice = Query->fieldIndex(orderField.trimmed());
            const QString nome = indice >= 0 ? Query->fieldName(indice) : orderField.trimmed();
            Query->addSql(QStringLiteral("ORDER BY ") + karvo::forms::identificadorSql(nome));
            Query->open();
        }
    }
    if (Style == pgWordSearch) {
        botaoPesquisa()->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        preparaPainel(defaultField, defaultOperator);
    } else {
        botaoPesquisa()->hide();
        Panel1->hide();
        // With the panel hidden F3 has to be off too, or it would still start a search.
        Pesquisar1->setEnabled(false);
    }
    preparaEstilo(Style);
    // A search that failed to open can leave no active result behind, so OK alone does not prove
    // there is a row to read.
    if (exec() != karvo::forms::mrOk || !Query->isActive() || Query->isEmpty())
        return {};
    // resultField counts from 1: 2 reads index 1, while 0, or 4 on a result of three fields, gives
    // a null value.
    const int campo = resultField - 1;
    return campo >= 0 && campo < Query->fieldCount() ? Query->field(campo).value() : QVariant();
}

void TF_PesquisaColunas::preparaPainel(int defaultField, int defaultOperator)
{
    ComboBox1->clear();
    for (int i = 0; i < Query->fieldCount(); ++i)
        ComboBox1->addItem(Query->fieldName(i));
    auto escolhe = [](QComboBox *box, int posicao) {
        // Position 3 selects index 2; 0 or a position past the end falls back to the first entry.
        box->setCurrentIndex(posicao >= 1 && posicao <= box->count() ? posicao - 1 : 0);
    };
    escolhe(ComboBox1, defaultField);
    escolhe(ComboBox2, defaultOperator);
}

void TF_PesquisaColunas::aplicaCondicao()
{
    karvo::forms::WaitCursor espera;
    // Built before the statement is touched: text that is invalid for the column throws here and
    // leaves the query's statement as it was.
    const karvo::forms::Comparacao comparacao = Predicado(ComboBox2->currentText(), Word_Search->text());
    Query->setSql(karvo::forms::comCondicao(Query->sql(), {QStringLiteral("WHERE ") + comparacao.expressao}));
    karvo::forms::preparaPesquisa(*Query, *DataSource1, comparacao);
    Query->open();
}

void TF_PesquisaColunas::ordenaPorTitulo(int column)
{
    karvo::forms::WaitCursor espera;
    const QString campo = karvo::forms::columnFieldName(DBGrid1, column);
    if (campo.isEmpty())
        return;
    const QStringList linhas = Query->sql();
    Query->setSql(
        karvo::forms::orderedStatement(linhas, campo, karvo::forms::clickedSortOrder(linhas, campo)));
    try {
        Query->open();
    } catch (...) {
        // The arrow tells the sort of the statement now in the query, opened or not.
        karvo::forms::showSort(DBGrid1, karvo::forms::statementSort(Query->sql()));
        throw;
    }
}

void TF_PesquisaColunas::registraTipos()
{
    m_tipos.clear();
    for (int i = 0; i < Query->fieldCount(); ++i)
        m_tipos.insert(Query->fieldName(i).toUpper(), Query->field(i).type());
}
