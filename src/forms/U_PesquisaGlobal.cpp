/*
 * Lets the operator pick one row of a query and hands its values back. Open runs the dialog
 * modally, copies the fields into Results and closes the query. Each show reopens Query; with
 * WordSearch set, the search pattern is bound before that, and B_PesquisaClick does the same for
 * newly typed text. A click on a column title rewrites the statement's sort and reopens it, and
 * the afterOpen hook then sets the arrow.
 */
#include "forms/U_PesquisaGlobal.h"

#include "forms/CliqueTitulo.h"
#include "forms/DBGrid.h"
#include "forms/FormTypes.h"
#include "forms/PesquisaSql.h"
#include "forms/ToolBarStrip.h"
#include "forms/WaitCursor.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent) : TF_PesquisaBase(parent, QStringLiteral("F_PesquisaGlobal"))
{
    auto *layout = new QGridLayout(Panel1);
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1, 0, 0);
    auto radio = [this, layout](const QString &name, const QString &caption, const QString &hint, int column) {
        auto *r = new QRadioButton(caption, Panel1);
        r->setObjectName(name);
        r->setToolTip(hint);
        layout->addWidget(r, 0, column);
        return r;
    };
    RadioButton1 = radio(QStringLiteral("RadioButton1"), QStringLiteral("Conteúdo"),
                         QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"), 1);
    RadioButton2 = radio(QStringLiteral("RadioButton2"), QStringLiteral("Iniciado por"),
                         QStringLiteral("Considera o início do campo para executar a pesquisa"), 2);
    RadioButton3 = radio(QStringLiteral("RadioButton3"), QStringLiteral("Finalizado por"),
                         QStringLiteral("Considera o final do campo para executar a pesquisa"), 3);
    RadioButton1->setChecked(true);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    layout->addWidget(Word_Search, 1, 0, 1, 4);
    B_Pesquisa = new QToolButton(Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setText(QStringLiteral("&Pesquisar"));
    B_Pesquisa->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    B_Pesquisa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    B_Pesquisa->setAutoRaise(true);
    layout->addWidget(B_Pesquisa, 1, 4);
    connect(B_Pesquisa, &QToolButton::clicked, this, [this] { protegido([this] { B_PesquisaClick(); }); });

    Pesquisar2 = itemPesquisaDaArea(QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar"), Panel1);
    // The arrow is read from the statement that was opened, so after a failed sort it goes back
    // with the old statement.
    Query->afterOpen = [this](karvo::db::Query &q) {
        karvo::forms::showSort(DBGrid1, karvo::forms::ordenacaoAlternadaDe(q.statementText()));
    };
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { protegido([this, column] { OrdenaGridPorColuna(DBGrid1, column); }); });
}

QVariant TF_PesquisaGlobal::Open()
{
    // Declared before exec, so the query is closed on every way out, exceptions included. What is
    // returned has been copied by then.
    struct Fecha
    {
        karvo::db::Query *q;
        ~Fecha() { q->close(); }
    } fecha{Query};
    if (exec() != karvo::forms::mrOk || !Query->isActive() || Query->isEmpty())
        return {};
    // The whole row is kept, not just ResultField, so that GetResults can serve the other columns
    // after the query has closed.
    QVariantList campos;
    for (int i = 0; i < Query->fieldCount(); ++i)
        campos << Query->field(i).value();
    Results = campos;
    // ResultField counts from 1: a value of 1 reads campos[0]. A position outside the row gives an
    // invalid QVariant.
    return Results.value(ResultField - 1);
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    return Results.value(index - 1);
}

void TF_PesquisaGlobal::showEvent(QShowEvent *event)
{
    TF_PesquisaBase::showEvent(event);
    // Only a show asked for by the program starts over; a restored window keeps its rows and typed
    // text.
    if (!event->spontaneous())
        protegido([this] { FormShow(); });
}

// The dialog is reused, so each show drops the previous text and rows. With WordSearch off, the
// search panel is hidden and no parameter is bound.
void TF_PesquisaGlobal::FormShow()
{
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->show();
        Word_Search->setFocus();
        // Bound before the open below; the box is empty here, so the pattern is just wildcards and
        // matches every text that is not null.
        defineParametroPesquisa();
    } else {
        Panel1->hide();
    }
    karvo::forms::WaitCursor espera;
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_PesquisaClick()
{
    karvo::forms::WaitCursor espera;
    defineParametroPesquisa();
    Query->close();
    Query->open();
}

// Typed "ana " becomes ANA, then %ANA% for content, ANA% for a beginning or %ANA for an ending.
// Escaping comes before the outer wildcards are added, so a typed % is searched as a character
// while the added ones still work. The pattern is upper case, so the statement has to compare an
// upper-case expression.
void TF_PesquisaGlobal::defineParametroPesquisa()
{
    const QString texto = karvo::forms::textoLiteralLike(Word_Search->text().toUpper().trimmed());
    QString padrao = QLatin1Char('%') + texto + QLatin1Char('%');
    if (RadioButton2->isChecked())
        padrao = texto + QLatin1Char('%');
    else if (RadioButton3->isChecked())
        padrao = QLatin1Char('%') + texto;
    Query->paramByName(karvo::forms::kParametroPesquisa).setAsString(padrao);
}

// Does nothing when the grid has no query or the column no field. A second click on the same title
// turns ascending into descending, since the current sort is read from the statement itself.
void OrdenaGridPorColuna(karvo::forms::DBGrid *grid, int column)
{
    karvo::forms::WaitCursor espera;
    karvo::db::Query *query = grid ? grid->query() : nullptr;
    const QString campo = karvo::forms::columnFieldName(grid, column);
    if (!query || campo.isEmpty())
        return;
    // Kept as the list of lines it was, for the way back if the new sort fails.
    const QStringList anterior = query->sql();
    const QString texto = anterior.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Parameter values stay bound to their names across the new statement.
    query->setSql(QStringList{karvo::forms::ordenacaoAlternada(texto, campo)});
    try {
        query->close();
        query->open();
    } catch (const std::exception &) {
        karvo::ui::Dialogs::current().message(
            {QString(), QStringLiteral("Erro no filtro!"), karvo::ui::Icon::Error, int(karvo::ui::Button::Ok), karvo::ui::Button::Ok, QString()});
        // The database refused the new sort, so the former statement is put back and opened and
        // the grid has rows again; an error from this second open goes to the caller.
        query->setSql(anterior);
        query->close();
        query->open();
    }
}
