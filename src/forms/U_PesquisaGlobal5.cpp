/*
 * Builds a lookup dialog on top of TF_PesquisaColunas, adding its own search button, layout and
 * column filtering. Open hands everything to the base's abre; the overridden hooks drop ROWID from
 * the search list and the grid and set Tag, which showEvent reads to place the focus. A search
 * reapplies the condition and then acts on the row count: one row confirms, several move to the
 * first, none leaves the dialog open.
 */
#include "forms/U_PesquisaGlobal5.h"

#include "forms/DBGrid.h"
#include "forms/ToolBarStrip.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// Ignores case, so "RowId" matches too; the search list and the grid share this test and so hide
// the same column.
bool colunaRowid(const QString &fieldName)
{
    return fieldName.toUpper() == QLatin1String("ROWID");
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : TF_PesquisaColunas(parent, QStringLiteral("F_PesquisaGlobal5"),
                         {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                          QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                          QStringLiteral(">="), QStringLiteral("<>")})
{
    ToolButton2 = karvo::forms::addToolBarGap(ToolBar1, QStringLiteral("ToolButton2"), 8, true);
    B_Localiza = karvo::forms::addSpeedButton(ToolBar1, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                              QStringLiteral("Localiza um registro"),
                                              style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Enabled also on an empty box: an empty search lists every row again.
    connect(B_Localiza, &QToolButton::clicked, this, [this] { protegido([this] { B_LocalizaClick(); }); });
    Pesquisar1->setText(QStringLiteral("&Localizar"));

    auto *layout = new QGridLayout(Panel1);
    layout->addWidget(ComboBox1, 0, 0);
    layout->addWidget(ComboBox2, 0, 1);
    layout->addWidget(Word_Search, 0, 2);
    layout->addWidget(RadioMaiuscula, 1, 0);
    layout->addWidget(RadioMinuscula, 1, 1);
    layout->addWidget(RadioIdentico, 1, 2);
    layout->setColumnStretch(2, 1);

    menuDoFormulario();
    Localizar1 = itemPesquisaDaArea(QStringLiteral("Localizar1"), QStringLiteral("Localizar"), Word_Search);
    Word_Search->setFocus(); // the active control at design
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString &OrderField)
{
    return abre(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField);
}

void TF_PesquisaGlobal5::pesquisa()
{
    B_LocalizaClick();
}

void TF_PesquisaGlobal5::B_LocalizaClick()
{
    aplicaCondicao();
    if (Query->recordCount() == 1)
        B_OK->click();
    else if (Query->recordCount() > 1)
        Query->first();
}

void TF_PesquisaGlobal5::preparaPainel(int defaultField, int defaultOperator)
{
    // The base goes first: the code below reads the entry it selected.
    TF_PesquisaColunas::preparaPainel(defaultField, defaultOperator);
    // The default counts ROWID; the entry chosen stays chosen after ROWID leaves the list.
    const QString escolhida = ComboBox1->currentText();
    // Runs from the end because removeItem shifts the later entries down.
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (colunaRowid(ComboBox1->itemText(i)))
            ComboBox1->removeItem(i);
    // With ROWID, CODIGO, NOME and NOME chosen at index 2, the removal leaves NOME at 1. If ROWID
    // itself was chosen, findText gives -1 and the first entry is taken.
    const int indice = ComboBox1->findText(escolhida);
    ComboBox1->setCurrentIndex(indice >= 0 ? indice : 0);
    Tag = 1;
}

void TF_PesquisaGlobal5::preparaEstilo(pgStyle Style)
{
    // Other styles leave Tag untouched.
    if (Style == pgSingle)
        Tag = 0;
}

void TF_PesquisaGlobal5::aposAbrir()
{
    // Sets both states, so a column hidden for an earlier result reappears when another field
    // takes its position.
    for (int c = 0; c < DataSource1->columnCount(); ++c)
        DBGrid1->setColumnHidden(c, colunaRowid(Query->fieldName(c)));
}

void TF_PesquisaGlobal5::showEvent(QShowEvent *event)
{
    TF_PesquisaColunas::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored; the
    // focus then stays where the user left it.
    if (event->spontaneous())
        return;
    if (Tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}
