// The lookup dialogs that wrap a caller's SELECT: searches by column, operator and case option
// on every column type, typed text that stays text, title-click sorts, the single-hit
// confirmation and the hidden ROWID of the fifth dialog.

#include "PesquisaFixture.h"
#include "platform/db/LocalTimeTesting.h"

#include "forms/DBGrid.h"
#include "platform/db/QueryModel.h"
#include "forms/PesquisaSql.h"
#include "forms/U_PesquisaGlobal2.h"
#include "forms/U_PesquisaGlobal5.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace {

using karvo::forms::OpcaoCaixa;

// The column order matters. Open() counts fields from 1, so 2 is nome, while header sections count
// from 0, so section 2 is preco.
const QString kCortes = QStringLiteral("SELECT codigo, nome, preco, validade, cadastro, ativo, obs FROM public.corte");

// One search and the rows it must list. texto is read as UTF-8 but the other strings as Latin-1,
// so those should stay plain ASCII.
struct Caso
{
    const char *coluna;
    OpcaoCaixa caixa;
    const char *operador;
    const char *texto;
    const char *codigos; // listed, in the table's order, separated by commas
};

// Drives the search panel of the lookup dialogs as an operator would. pesquisa() takes the button
// as a parameter because the second dialog searches with B_Pesquisa and the fifth with B_Localiza;
// confere() runs a table of cases on one open dialog.
class PesquisaColunasTest : public PesquisaFixture
{
protected:
    // Chooses the column, case option, operator and text on the panel and searches.
    static void pesquisa(TF_PesquisaColunas &form, QToolButton *botao, const QString &column, OpcaoCaixa caixa,
                         const QString &op, const QString &text)
    {
        // findText() gives -1 for a name that is not listed, and that clears the selection, so the
        // check after it catches a misspelt column instead of searching the previous one.
        form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(column));
        ASSERT_GE(form.ComboBox1->currentIndex(), 0) << qPrintable(column);
        form.ComboBox2->setCurrentIndex(form.ComboBox2->findText(op));
        ASSERT_GE(form.ComboBox2->currentIndex(), 0) << qPrintable(op);
        (caixa == OpcaoCaixa::Maiusculas  ? form.RadioMaiuscula
         : caixa == OpcaoCaixa::Minusculas ? form.RadioMinuscula
                                           : form.RadioIdentico)
            ->setChecked(true);
        form.Word_Search->setText(text);
        // Last, once the whole panel is set. A disabled button ignores click(), and the grid would
        // then keep the rows of the search before.
        botao->click();
    }

    // Each search of the table lists its rows, with no message.
    void confere(TF_PesquisaGlobal2 &form, const QList<Caso> &casos)
    {
        // The dialog stays open between cases, so each search must also replace the one before it
        // and not narrow it further.
        for (const Caso &c : casos) {
            SCOPED_TRACE(QStringLiteral("%1 %2 '%3'")
                             .arg(QLatin1String(c.coluna), QLatin1String(c.operador), QString::fromUtf8(c.texto))
                             .toStdString());
            pesquisa(form, form.B_Pesquisa, QLatin1String(c.coluna), c.caixa, QLatin1String(c.operador),
                     QString::fromUtf8(c.texto));
            // Without SkipEmptyParts an empty codigos would split into one empty string and never
            // equal the empty list of a search without hits.
            EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                      QString::fromLatin1(c.codigos).split(QLatin1Char(','), Qt::SkipEmptyParts));
            EXPECT_TRUE(dialogs->shown().isEmpty()) << qPrintable(dialogs->texts().join(QLatin1Char('\n')));
            // The record would otherwise grow, and one case's message would fail the cases after
            // it.
            dialogs->clear();
        }
    }
};


TEST_F(PesquisaColunasTest, EachOperatorAndCaseOptionOnEveryColumnType)
{
    using enum OpcaoCaixa;
    // Maiusculas and Minusculas both ignore case, Identico does not: "alcatra" lists 1,2 with the
    // first but 2 with the last, and "ALC" with Minusculas still finds 1,2. For time stamps the
    // typed form decides: "= 15/12/2026" takes the whole day, rows 2 and 3, while "> 15/12/2026
    // 09:15:00" compares the moment and leaves row 2.
    const QList<Caso> casos = {
        // texts
        {"nome", Maiusculas, "Contendo", "alcatra", "1,2"},
        {"nome", Identico, "Contendo", "alcatra", "2"},
        {"nome", Minusculas, "Iniciado", "ALC", "1,2"},
        {"nome", Maiusculas, "Finalizado", "nha", "3,4,5"},
        {"nome", Identico, "=", "Picanha", "3"},
        {"nome", Maiusculas, "<", "B", "1,2"},
        {"nome", Identico, "<>", "Picanha", "1,2,4,5"},
        {"nome", Maiusculas, "Contendo", "", "1,2,3,4,5"},
        {"preco", Identico, "Finalizado", "  ", "1,2,3,4,5"}, // an empty text lists every row, nulls too
        // integers: compared as numbers (as texts "5" > "10")
        {"codigo", Maiusculas, "Contendo", "3", "3"},
        {"codigo", Maiusculas, "<", "10", "1,2,3,4,5"},
        {"codigo", Minusculas, ">=", "4", "4,5"},
        {"codigo", Identico, "=", " 2 ", "2"},
        {"codigo", Maiusculas, "=", "", "1,2,3,4,5"},
        // numerics, as the grid shows them; decimal comma or point typed
        {"preco", Maiusculas, "Contendo", "45.9", "1"},
        {"preco", Maiusculas, "Contendo", "45,9", "1"},
        {"preco", Identico, "Iniciado", "3", "2,4"},
        {"preco", Identico, "Finalizado", ",75", "4"},
        {"preco", Identico, "Contendo", "45.90", ""}, // the grid shows 45.9
        {"preco", Maiusculas, ">", "40,5", "1,3"},
        {"preco", Minusculas, "<=", "39.5", "2,4"},
        // dates, as dd/mm/yyyy
        {"validade", Maiusculas, "Contendo", "/12/2026", "1,2"},
        {"validade", Maiusculas, "=", "15/12/2026", "2"},
        {"validade", Identico, "<", "2026-12-01", "4"},
        // time stamps: a day typed compares the day
        {"cadastro", Maiusculas, "Contendo", "14:00", "2"},
        {"cadastro", Maiusculas, "=", "15/12/2026", "2,3"},
        {"cadastro", Identico, ">", "15/12/2026 09:15:00", "2"},
        // typed text is text: quotes, wildcards, backslashes and SQL find what they say
        {"obs", Identico, "Contendo", "50%", "1"},
        {"obs", Identico, "Contendo", "%", "1"},
        {"obs", Maiusculas, "Contendo", "o'b", "2"},
        {"obs", Identico, "Contendo", "\\", "3"},
        {"obs", Identico, "Contendo", "_", "4"},
        {"obs", Identico, "=", "x' OR '1'='1", ""},
        {"nome", Maiusculas, "Contendo", "'); DELETE FROM public.corte; --", ""},
    };

    TF_PesquisaGlobal2 form(nullptr);
    // Queued before Open(), which does not return until the dialog closes; the lambda runs inside
    // its modal loop.
    duringModal(&form, [&] {
        confere(form, casos);
        form.B_Cancela->click();
    });
    // Cancelling gives an invalid QVariant, which callers can tell apart from a chosen value.
    EXPECT_FALSE(form.Open(kCortes, 1, 1, 1, pgWordSearch).isValid());
    // The last case typed a DELETE as search text; five rows here show it was only compared, not
    // run.
    EXPECT_EQ(tdb->scalar(QStringLiteral("SELECT count(*) FROM public.corte")).toString(), QStringLiteral("5"));
    // The typed text never reaches the statement.
    for (const QString &line : form.Query->sql())
        EXPECT_FALSE(line.contains(QLatin1String("DELETE"))) << qPrintable(line);
}

TEST_F(PesquisaColunasTest, LikeOperatorsFindTheTextTheGridShowsInEveryColumnType)
{
    // The workstation three hours behind UTC, the server's session on UTC: a time stamp with
    // time zone shows the workstation's time.
    const ScopedTimeZone zona("<-03>3");
    // Runs on the fixture's connection, the one whose session the dialog's query uses, so server
    // and workstation really differ.
    karvo::db::Query(db.get(), QStringLiteral("SET TIME ZONE 'UTC'")).execSql();
    // Builds columns whose grid text differs from the server's: 45.9 * 1e20 shows with an
    // exponent, instante is a time stamp with time zone, ligado is a boolean, rotulo is padded
    // with blanks to 16 characters and pequeno is a smallint.
    const QString sql = QStringLiteral(
        "SELECT codigo, preco, preco * 1e20 AS grande, cadastro AT TIME ZONE 'UTC' AS instante, ativo = 1 AS "
        "ligado,"
        " CAST(nome AS char(16)) AS rotulo, CAST(codigo AS smallint) AS pequeno FROM public.corte");
    using enum OpcaoCaixa;
    // These operators must match what the operator sees. Row 1's grande is found by "4,59" and
    // "e+21" but not by "4590000", and its 08:30 UTC is found as "05:30" but not as "08:30". Row 5
    // has no price, so its grande is null and never matches.
    const QList<Caso> casos = {
        {"grande", Maiusculas, "Contendo", "e+21", "1,2,3,4"},
        {"grande", Identico, "Iniciado", "4,59", "1"},
        {"grande", Maiusculas, "Contendo", "4590000", ""},  // the grid does not show this text
        {"instante", Maiusculas, "Contendo", "05:30", "1"}, // 08:30 UTC
        {"instante", Maiusculas, "Iniciado", "01/12/2026 05", "1"},
        {"instante", Maiusculas, "Contendo", "08:30", ""},
        {"instante", Maiusculas, "Finalizado", "20:59:59", "4"},
        {"ligado", Maiusculas, "Contendo", "tru", "1,2,4"},
        {"ligado", Identico, "Iniciado", "f", "3,5"},
        {"rotulo", Maiusculas, "Iniciado", "pica", "3"},
        {"pequeno", Maiusculas, "Finalizado", "4", "4"},
    };
    TF_PesquisaGlobal2 form(nullptr);
    duringModal(&form, [&] {
        const int instante = form.Query->fieldIndex(QStringLiteral("instante"));
        // Fixes the displayed text first, since the expectations for instante below rest on it.
        EXPECT_EQ(form.DataSource1->index(0, instante).data().toString(),
                  QStringLiteral("01/12/2026 05:30:00"));
        confere(form, casos);
        // The match stays through a sort, and a search of another kind drops it.
        pesquisa(form, form.B_Pesquisa, QStringLiteral("grande"), Maiusculas, QStringLiteral("Contendo"),
                 QStringLiteral("e+21"));
        // Section 1 is preco. The order 4, 2, 1, 3 is by rising price, and row 5 stays out because
        // the e+21 search still holds.
        emit form.DBGrid1->horizontalHeader()->sectionClicked(1);
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1"),
                               QStringLiteral("3")}));
        pesquisa(form, form.B_Pesquisa, QStringLiteral("codigo"), Maiusculas, QStringLiteral(">"),
                 QStringLiteral("2"));
        // Row 5 is back, so the earlier match is gone, and it comes last because the sort by preco
        // remains and its price is null.
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5")}));
        form.B_Cancela->click();
    });
    form.Open(sql, 1, 1, 1, pgWordSearch);
}

TEST_F(PesquisaColunasTest, TextThatIsNotAValueOfTheColumnIsReportedAndTheDialogGoesOn)
{
    TF_PesquisaGlobal2 form(nullptr);
    duringModal(&form, [&] {
        // Each text fails in its own way: a word for a number, a day February does not have, a
        // word for a time stamp, and a number with two commas.
        for (const auto &[column, text] : {std::pair{"codigo", "dez"}, std::pair{"validade", "31/02/2026"},
                                           std::pair{"cadastro", "ontem"}, std::pair{"preco", "1,2,3"}}) {
            pesquisa(form, form.B_Pesquisa, QLatin1String(column), OpcaoCaixa::Maiusculas, QStringLiteral("="),
                     QLatin1String(text));
            // A failed ASSERT leaves only this lambda and the dialog stays open; the time limit in
            // duringModal() then hides it so that Open() can return.
            ASSERT_EQ(dialogs->shown().size(), 1) << column;
            const QString shown = dialogs->shown().first().text;
            EXPECT_TRUE(shown.contains(QStringLiteral("inválido"))) << column;
            // A date says which form it expects.
            const bool data = QLatin1String(column) == QLatin1String("validade") ||
                              QLatin1String(column) == QLatin1String("cadastro");
            EXPECT_EQ(shown.contains(QLatin1String("dd/mm/aaaa")), data) << qPrintable(shown);
            // The wait cursor must be taken back on the failing path too, or it would stay over
            // the message and the dialog.
            EXPECT_TRUE(semCursorDeEspera());
            dialogs->clear();
        }
        // The grid still lists the rows and the next search works.
        EXPECT_EQ(form.Query->recordCount(), 5);
        pesquisa(form, form.B_Pesquisa, QStringLiteral("codigo"), OpcaoCaixa::Maiusculas, QStringLiteral("="),
                 QStringLiteral("4"));
        EXPECT_EQ(coluna(form.Query, QStringLiteral("nome")), QStringList{QStringLiteral("Fraldinha")});
        form.B_OK->click();
    });
    // The first number is the result field, so OK on row 4 returns its nome and not its codigo.
    EXPECT_EQ(form.Open(kCortes, 2, 1, 1, pgWordSearch), QVariant(QStringLiteral("Fraldinha")));
}

TEST_F(PesquisaColunasTest, CancelReturnsNullAndOkTheResultFieldOfTheChosenRow)
{
    TF_PesquisaGlobal2 form(nullptr);
    duringModal(&form, [&] {
        EXPECT_TRUE(form.Panel1->isVisible());
        EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("nome"));   // DefaultField 2
        EXPECT_EQ(form.ComboBox2->currentText(), QStringLiteral("Iniciado")); // DefaultOperator 2
        // Emitting doubleClicked() by hand does not move the current row as a real mouse would, so
        // the row is chosen first. Row 2 counts from 0 and is the third, Picanha.
        form.DBGrid1->setCurrentIndex(form.DataSource1->index(2, 1));
        emit form.DBGrid1->doubleClicked(form.DataSource1->index(2, 1));
    });
    EXPECT_EQ(form.Open(kCortes, 2, 2, 2, pgWordSearch), QVariant(QStringLiteral("Picanha")));
    // Open() must close its query on the way out, also when a row was confirmed.
    EXPECT_FALSE(form.Query->isActive());

    // The same form is opened again, now with pgSingle, so the panel shown by the first use must
    // be hidden this time.
    duringModal(&form, [&] {
        EXPECT_FALSE(form.Panel1->isVisible());
        EXPECT_FALSE(form.Pesquisar1->isEnabled());
        form.B_Cancela->click();
    });
    EXPECT_FALSE(form.Open(kCortes, 2, 2, 2, pgSingle).isValid());
}

TEST_F(PesquisaColunasTest, TitleClicksSortBothWaysUnderAnArrowAndKeepTheSearch)
{
    TF_PesquisaGlobal2 form(nullptr);
    duringModal(&form, [&] {
        QHeaderView *titles = form.DBGrid1->horizontalHeader();
        // Gives the arrow's column and direction together, so one comparison checks both.
        auto seta = [titles] {
            return std::pair{titles->sortIndicatorSection(), titles->sortIndicatorOrder()};
        };
        EXPECT_TRUE(titles->isSortIndicatorShown());
        EXPECT_EQ(seta().first, -1) << "not sorted yet";
        // Row 5 has a null price. PostgreSQL puts nulls last when ascending and first when
        // descending, so the second list is exactly the first reversed.
        const QStringList porPreco{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"),
                                   QStringLiteral("5")};
        const QStringList porPrecoDesc{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("1"),
                                       QStringLiteral("2"),
                                       QStringLiteral("4")}; // nulls first, as the server sorts
        // Emitting the header's signal stands in for a mouse click on the title. The first click
        // sorts ascending, and another on the same column reverses it.
        emit titles->sectionClicked(2); // preco
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), porPreco);
        EXPECT_EQ(seta(), std::pair(2, Qt::AscendingOrder));
        emit titles->sectionClicked(2);
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), porPrecoDesc);
        EXPECT_EQ(seta(), std::pair(2, Qt::DescendingOrder));
        // A search keeps the sort and its arrow...
        pesquisa(form, form.B_Pesquisa, QStringLiteral("nome"), OpcaoCaixa::Maiusculas, QStringLiteral("Contendo"),
                 QStringLiteral("al"));
        // "al" is also inside Fraldinha, so row 4 belongs here. The order 1, 2, 4 is by falling
        // price, which shows that the new search kept the sort.
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
        EXPECT_EQ(seta(), std::pair(2, Qt::DescendingOrder));
        emit titles->sectionClicked(2);
        // The third click turns the order back to ascending, still over the three rows found.
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1")}));
        // ...and a sort keeps the search; another column sorts ascending.
        emit titles->sectionClicked(0); // codigo
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
        // The direction belongs to the column: a new one starts ascending whatever the last one
        // had.
        EXPECT_EQ(seta(), std::pair(0, Qt::AscendingOrder));
        form.B_Cancela->click();
    });
    form.Open(kCortes, 1, 1, 1, pgWordSearch);

    // The fifth dialog: the initial sort shows its arrow and a click on it turns it round.
    TF_PesquisaGlobal5 quinto(nullptr);
    duringModal(&quinto, [&] {
        QHeaderView *titles = quinto.DBGrid1->horizontalHeader();
        // The order field passed to Open() is nome, section 1, so the arrow is there before any
        // click, unlike in the second dialog.
        EXPECT_EQ(titles->sortIndicatorSection(), 1);
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
        emit titles->sectionClicked(1);
        // The click reverses the initial sort instead of starting it again. Row 2 comes first
        // because its lower-case "alcatra" sorts after the capitals.
        EXPECT_EQ(coluna(quinto.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5"),
                               QStringLiteral("4"), QStringLiteral("1")}));
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
        quinto.B_Cancela->click();
    });
    quinto.Open(kCortes, 1, 2, 3, pgWordSearch, QStringLiteral("nome"));
}

TEST_F(PesquisaColunasTest, QuotedColumnNamesAndCallerStatementsThatFail)
{
    TF_PesquisaGlobal2 form(nullptr);
    // The alias contains quotes, doubled as SQL requires, and the statement ends in a semicolon.
    // Both have to be dealt with when the dialog wraps it: the name must be quoted again, and a
    // semicolon inside a subquery is a syntax error.
    const QString sql = QStringLiteral("SELECT codigo, obs AS \"nota \"\"livre\"\"\" FROM public.corte;");
    duringModal(&form, [&] {
        // The list offers the name with single quotes marks undoubled, as the result reports it.
        // The text typed is a lone apostrophe, which must reach the server as data.
        pesquisa(form, form.B_Pesquisa, QStringLiteral("nota \"livre\""), OpcaoCaixa::Identico,
                 QStringLiteral("Contendo"), QStringLiteral("'"));
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), QStringList{QStringLiteral("2")});
        // A sort uses the quoted name too; an error there would leave a message or a closed query.
        emit form.DBGrid1->horizontalHeader()->sectionClicked(1);
        EXPECT_TRUE(form.Query->isActive());
        EXPECT_TRUE(dialogs->shown().isEmpty());
        form.B_Cancela->click();
    });
    form.Open(sql, 1, 1, 1, pgWordSearch);

    // Needs no duringModal(): the statement fails before the dialog is shown, so the exception
    // reaches the caller without a modal loop.
    EXPECT_ANY_THROW(form.Open(QStringLiteral("SELECT codigo FROM public.nao_existe"), 1, 1, 1, pgWordSearch));
    // Leaving by exception must still restore the cursor and must not leave a half-opened form on
    // the screen.
    EXPECT_TRUE(semCursorDeEspera());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PesquisaColunasTest, FifthDialogConfirmsASingleHitAtOnceAndStaysOnNone)
{
    TF_PesquisaGlobal5 form(nullptr);
    duringModal(&form, [&] {
        EXPECT_EQ(form.ComboBox2->currentText(), QStringLiteral("Contendo")); // operator 3 of this order
        EXPECT_TRUE(form.Word_Search->text().isEmpty()) << "the previous use's text is gone";
        pesquisa(form, form.B_Localiza, QStringLiteral("nome"), OpcaoCaixa::Maiusculas, QStringLiteral("Contendo"),
                 QStringLiteral("zzz"));
        // No hits must not close the dialog, or the operator would lose the chance to correct the
        // text.
        EXPECT_EQ(form.Query->recordCount(), 0);
        EXPECT_TRUE(form.isVisible());
        // An empty box searches too, and lists every row again (a null price included).
        form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(QStringLiteral("preco")));
        // preco holds a null, so a filter that merely matched anything would drop row 5; an empty
        // text must apply no filter at all.
        form.Word_Search->clear();
        EXPECT_TRUE(form.B_Localiza->isEnabled());
        QTest::keyClick(form.Word_Search, Qt::Key_Return);
        EXPECT_EQ(form.Query->recordCount(), 5);
        pesquisa(form, form.B_Localiza, QStringLiteral("nome"), OpcaoCaixa::Maiusculas, QStringLiteral("Contendo"),
                 QStringLiteral("a"));
        // Every name contains an "a" in one case or the other, so five rows remain. With more than
        // one hit the dialog must not choose for the operator, and it stays open on the first row.
        EXPECT_EQ(form.Query->recordCount(), 5);
        EXPECT_EQ(form.Query->recNo(), 0);
        EXPECT_TRUE(form.isVisible());
        // Enter in the search box searches; a single row closes the dialog with it.
        form.Word_Search->setFocus();
        // Matches Fraldinha alone, as Maiusculas is still checked from the search before. This
        // must be the last step, because the single hit closes the dialog.
        form.Word_Search->setText(QStringLiteral("fral"));
        QTest::keyClick(form.Word_Search, Qt::Key_Return);
    });
    // Set before Open(), to show that the text of an earlier use is cleared and does not filter
    // the new list.
    form.Word_Search->setText(QStringLiteral("left by another screen"));
    EXPECT_EQ(form.Open(kCortes, 1, 2, 3, pgWordSearch, QString()).toInt(), 4);

    // A statement of one row is listed without confirming: only a search confirms.
    duringModal(&form, [&] {
        // One row again, but it comes from the statement itself, so the dialog must wait for the
        // operator.
        EXPECT_EQ(form.Query->recordCount(), 1);
        EXPECT_TRUE(form.isVisible());
        form.B_Cancela->click();
    });
    EXPECT_FALSE(form.Open(kCortes + QStringLiteral(" WHERE codigo = 3"), 1, 2, 3, pgWordSearch, QString()).isValid());
}

TEST_F(PesquisaColunasTest, FifthDialogNeverShowsRowid)
{
    TF_PesquisaGlobal5 form(nullptr);
    // PostgreSQL folds the unquoted alias to lower case and keeps the quoted one as written, so
    // hiding the column must not depend on the case of its name.
    for (const QString &alias : {QStringLiteral("rowid"), QStringLiteral("\"RowId\"")}) {
        SCOPED_TRACE(alias.toStdString());
        duringModal(&form, [&] {
            QStringList names;
            for (int i = 0; i < form.ComboBox1->count(); ++i)
                names << form.ComboBox1->itemText(i);
            // The statement has four columns but the search list offers three, so positions in the
            // two differ by one.
            EXPECT_EQ(names, (QStringList{QStringLiteral("codigo"), QStringLiteral("nome"), QStringLiteral("preco")}));
            // The number given to Open() counts the statement's columns: 3 is nome there, although
            // nome is second in the list.
            EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("nome")) << "DefaultField 3 counts ROWID";
            // Looks the column up by name and answers false when there is none, so a ROWID missing
            // from the result would also fail the test.
            auto rowidHidden = [&] {
                for (int c = 0; c < form.DataSource1->columnCount(); ++c)
                    if (form.Query->fieldName(c).toUpper() == QLatin1String("ROWID"))
                        return form.DBGrid1->isColumnHidden(c);
                return false;
            };
            EXPECT_TRUE(rowidHidden());
            EXPECT_FALSE(form.DBGrid1->isColumnHidden(1));
            // Hidden sections keep their number, so preco is section 3 here and not 2.
            emit form.DBGrid1->horizontalHeader()->sectionClicked(3); // preco
            EXPECT_TRUE(rowidHidden()) << "after a sort";
            pesquisa(form, form.B_Localiza, QStringLiteral("nome"), OpcaoCaixa::Maiusculas,
                     QStringLiteral("Contendo"), QStringLiteral("a"));
            EXPECT_TRUE(rowidHidden()) << "after a search";
            // The order is by rising price with row 5's null last, although the search was on
            // nome.
            EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                      (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"),
                                   QStringLiteral("5")}))
                << "the search kept the sort by preco";
            form.B_Cancela->click();
        });
        form.Open(QStringLiteral("SELECT ctid AS %1, codigo, nome, preco FROM public.corte").arg(alias), 2, 3, 3,
                  pgWordSearch, QString());
    }
}

TEST_F(PesquisaColunasTest, FifthDialogSortsFirstByTheOrderFieldAsTheResultNamesIt)
{
    TF_PesquisaGlobal5 form(nullptr);
    duringModal(&form, [&] {
        // The statement itself says ORDER BY codigo, which would give 1 to 5. The order field must
        // win over it, and " VALIDADE " must find the column validade despite its blanks and
        // capitals.
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("5")}))
            << "nulls last";
        EXPECT_FALSE(form.Panel1->isVisible());
        EXPECT_EQ(form.Tag, 0);
        form.B_Cancela->click();
    });
    form.Open(QStringLiteral("SELECT codigo, validade FROM public.corte ORDER BY codigo"), 1, 1, 1, pgSingle,
              QStringLiteral(" VALIDADE "));
}

TEST_F(PesquisaColunasTest, EnterSearchesInThePanelAndConfirmsInTheGridEscCancels)
{
    TF_PesquisaGlobal2 form(nullptr);
    duringModal(&form, [&] {
        form.Word_Search->setFocus();
        form.Word_Search->setText(QStringLiteral("alcatra"));
        // Enter depends on the focus: in the search box it searches and moves on to the grid,
        // where a second Enter confirms the current row.
        QTest::keyClick(form.Word_Search, Qt::Key_Return);
        EXPECT_EQ(form.Query->recordCount(), 2);
        EXPECT_TRUE(form.DBGrid1->hasFocus()) << "the search moves to the grid";
        EXPECT_TRUE(form.isVisible());
        // Moves to the second of the two hits, so the value returned proves that the chosen row is
        // used and not the first.
        form.DBGrid1->setCurrentIndex(form.DataSource1->index(1, 1));
        QTest::keyClick(form.DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(form.Open(kCortes, 2, 2, 1, pgWordSearch), QVariant(QStringLiteral("alcatra grossa")));

    duringModal(&form, [&] {
        form.Word_Search->setText(QStringLiteral("picanha"));
        QTest::keyClick(form.Word_Search, Qt::Key_F3);
        EXPECT_EQ(form.Query->recordCount(), 1) << "F3 searches from anywhere; one row does not confirm here";
        // Escape must cancel even with a single row found, so Open() returns an invalid value and
        // not Picanha.
        QTest::keyClick(form.Word_Search, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Open(kCortes, 2, 2, 1, pgWordSearch).isValid());
}

} // namespace
