// The first lookup dialog: the caller's own statement with the parameter "WordSearch", the
// value of one field and GetResults, and the title-click sort that toggles.

#include "PesquisaFixture.h"

#include "forms/DBGrid.h"
#include "forms/U_PesquisaGlobal.h"
#include "platform/db/QueryModel.h"

#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace {

// Drives the dialog from opening to result against the five rows of public.corte. A test fills the
// dialog's public members, hands duringModal the steps to perform while the dialog is open, and
// only then calls Open(), which returns the chosen value once a step has closed the dialog. The
// steps capture the form and locals by reference, so these must outlive Open(), and a second
// Open() needs steps of its own. What a search found is read from Query during the steps; what was
// chosen is read from Open() and GetResults afterwards.
class PesquisaGlobalTest : public PesquisaFixture
{
protected:
    // ResultField counts from one: with porNome, 2 is nome, so Open() hands back a name and not a
    // code.
    void prepara(TF_PesquisaGlobal &form, const QString &sql)
    {
        form.Query->setSql(sql);
        form.WordSearch = true;
        form.ResultField = 2;
    }

    // The coalesce falls back to nome only for Maminha, whose obs is null; the other rows are
    // matched on obs. Since upper() is applied to the column alone, the bound pattern must arrive
    // in capitals, and with the wildcards of the chosen mode already in it.
    const QString porNome = QStringLiteral("SELECT codigo, nome, obs FROM public.corte WHERE upper(coalesce(obs, nome))"
                                           " LIKE :WordSearch");
};

TEST_F(PesquisaGlobalTest, SearchModesReturnTheChosenRowAndCancelKeepsTheLastResults)
{
    TF_PesquisaGlobal form(nullptr);
    prepara(form, porNome);
    duringModal(&form, [&] {
        EXPECT_TRUE(form.Panel1->isVisible());
        EXPECT_TRUE(form.Word_Search->text().isEmpty());
        EXPECT_EQ(form.Query->recordCount(), 5) << "an empty text matches every value";
        struct Caso
        {
            QRadioButton *modo;
            const char *texto;
            const char *codigos;
        };
        // Picanha is matched on its obs, back\slash, so "pic" finds nothing. A lone "%" under
        // RadioButton3 finds nothing because no text ends in a percent sign; taken as a wildcard
        // it would list all five rows. The lone backslash must likewise match itself instead of
        // escaping the wildcard after it.
        for (const Caso &c : {Caso{form.RadioButton1, "50%", "1"}, Caso{form.RadioButton1, "o'b", "2"},
                              Caso{form.RadioButton2, "pic", ""}, Caso{form.RadioButton2, "mam", "5"},
                              Caso{form.RadioButton3, "_B", "4"}, Caso{form.RadioButton3, "%", ""},
                              Caso{form.RadioButton1, "\\", "3"}}) {
            SCOPED_TRACE(c.texto);
            c.modo->setChecked(true);
            form.Word_Search->setText(QString::fromUtf8(c.texto));
            form.B_Pesquisa->click();
            // Skipping empty parts turns "" into an empty list; otherwise the split gives one
            // empty string, which never equals an empty result.
            EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                      QString::fromLatin1(c.codigos).split(QLatin1Char(','), Qt::SkipEmptyParts));
        }
        form.RadioButton1->setChecked(true);
        form.Word_Search->setText(QStringLiteral("r"));
        form.B_Pesquisa->click();
        ASSERT_EQ(form.Query->recordCount(), 2);
        // Emitting the signal does not move the current cell, so the row is made current first.
        // Rows count from zero: "r" finds codes 1 and 2, and row 1 is code 2.
        form.DBGrid1->setCurrentIndex(form.DataSource1->index(1, 0));
        emit form.DBGrid1->doubleClicked(form.DataSource1->index(1, 0));
    });
    EXPECT_EQ(form.Open(), QVariant(QStringLiteral("alcatra grossa")));
    EXPECT_EQ(form.GetResults(1).toInt(), 2);
    EXPECT_EQ(form.GetResults(3), QVariant(QStringLiteral("O'Brien")));
    // The statement has three fields, so position 4 is past the end and gives an invalid value.
    EXPECT_FALSE(form.GetResults(4).isValid());
    // The query is closed by now, so GetResults has to answer from values kept apart from it.
    EXPECT_FALSE(form.Query->isActive());

    duringModal(&form, [&] {
        EXPECT_TRUE(form.Word_Search->text().isEmpty()) << "emptied on showing";
        form.B_Cancela->click();
    });
    EXPECT_FALSE(form.Open().isValid());
    EXPECT_EQ(form.GetResults(2), QVariant(QStringLiteral("alcatra grossa"))) << "kept after cancel";

    // Without the search panel the caller's statement needs no parameter.
    form.Query->setSql(QStringLiteral("SELECT codigo, nome FROM public.corte"));
    // ResultField is still 2 from prepara, which is nome in this shorter statement as well.
    form.WordSearch = false;
    duringModal(&form, [&] {
        EXPECT_FALSE(form.Panel1->isVisible());
        EXPECT_FALSE(form.Pesquisar1->isEnabled());
        form.B_OK->click();
    });
    EXPECT_EQ(form.Open(), QVariant(QStringLiteral("Alcatra")));
}

TEST_F(PesquisaGlobalTest, TitleClicksToggleTheSortAndKeepTheSearch)
{
    TF_PesquisaGlobal form(nullptr);
    prepara(form, porNome);
    duringModal(&form, [&] {
        form.Word_Search->setText(QStringLiteral("a"));
        form.B_Pesquisa->click();
        const QStringList crescente{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
        const QStringList decrescente{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1")};
        QHeaderView *titles = form.DBGrid1->horizontalHeader();
        // Qt reports section -1 while no sort indicator is set.
        EXPECT_EQ(titles->sortIndicatorSection(), -1);
        for (const QStringList &esperado : {crescente, decrescente, crescente}) {
            // Only the signal is sent, without a mouse event that would let the header flip its
            // own indicator, so the order checked below is the one the dialog sets.
            emit titles->sectionClicked(0);
            EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), esperado);
            EXPECT_EQ(titles->sortIndicatorSection(), 0);
            EXPECT_EQ(titles->sortIndicatorOrder(),
                      esperado == crescente ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        emit titles->sectionClicked(0); // descending again
        emit titles->sectionClicked(2); // another column: ascending by obs, nulls last
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("5")}));
        EXPECT_EQ(titles->sortIndicatorSection(), 2);
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
        // A search keeps the sort.
        form.Word_Search->setText(QStringLiteral("b"));
        form.B_Pesquisa->click();
        // Still by obs: O'Brien, a_b, back\slash. The capital O comes first because capitals sort
        // before small letters in byte order.
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("3")}));
        EXPECT_TRUE(dialogs->shown().isEmpty());
        EXPECT_TRUE(semCursorDeEspera());
        form.B_Cancela->click();
    });
    form.Open();
}

TEST_F(PesquisaGlobalTest, ASortTheServerRefusesRestoresThePreviousStatement)
{
    TF_PesquisaGlobal form(nullptr);
    // "where" inside a name cuts the statement in the wrong place: the server refuses the sort.
    prepara(form, QStringLiteral("SELECT codigo, nome AS somewhere FROM public.corte"
                                 " WHERE upper(nome) LIKE :WordSearch ORDER BY codigo DESC"));
    duringModal(&form, [&] {
        form.Word_Search->setText(QStringLiteral("alc"));
        form.B_Pesquisa->click();
        // Taken after the search and before the refused sort, so it holds the statement that has
        // to come back.
        const QStringList antes = form.Query->sql();
        emit form.DBGrid1->horizontalHeader()->sectionClicked(1);
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_EQ(dialogs->shown().first().text, QStringLiteral("Erro no filtro!"));
        EXPECT_EQ(dialogs->shown().first().icon, karvo::ui::Icon::Error);
        EXPECT_EQ(form.Query->sql(), antes);
        EXPECT_TRUE(form.Query->isActive());
        // Codes 2 and 1, in that order, need both the caller's ORDER BY codigo DESC and the bound
        // "alc"; equal statement text alone would not prove that the query ran again with its
        // parameter.
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), (QStringList{QStringLiteral("2"), QStringLiteral("1")}))
            << "the previous statement with its parameter";
        EXPECT_TRUE(semCursorDeEspera());
        form.B_Cancela->click();
    });
    form.Open();
}

TEST_F(PesquisaGlobalTest, ACallerStatementThatFailsIsShownWithTheCursorRestored)
{
    TF_PesquisaGlobal form(nullptr);
    prepara(form, QStringLiteral("SELECT codigo FROM public.nao_existe WHERE nome LIKE :WordSearch"));
    duringModal(&form, [&] {
        // The statement runs on showing, so the message is already recorded when the steps begin.
        // The dialog stays open after it and has to be cancelled.
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_TRUE(dialogs->shown().first().text.contains(QLatin1String("nao_existe")));
        EXPECT_TRUE(semCursorDeEspera());
        EXPECT_FALSE(form.Query->isActive());
        form.B_Cancela->click();
    });
    EXPECT_FALSE(form.Open().isValid());
}

} // namespace
