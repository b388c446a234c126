// The report lookup dialog: multiple selection kept in the local cache, the active/inactive
// filter, the single hit that confirms (also on showing), results wider than the grid's
// design, row painting, and the parameters put back to their defaults at every point.

#include "PesquisaFixture.h"

#include "forms/GradeSelecao.h"
#include "forms/U_PesquisaGlobal5Report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

// Runs the report lookup against public.corte, from its parameters to the list of strings that
// Open() returns, which is null when nothing was confirmed. A test fills parametrosPesquisa,
// registers its steps with duringModal and calls Open(). The first search may still be pending
// when the steps start, so they wait for it before reading Query or the grid. Ticks are set and
// read through the model DataSource1, while field values come from Query. Open() puts the
// parameters back to their defaults, so a dialog used again must be filled again.
class PesquisaReportTest : public PesquisaFixture
{
protected:
    // The search of the show handler has run (the base statement has five lines).
    static bool pesquisou(TF_PesquisaGlobal5Report &form) { return form.Query->sql().size() > 5; }

    // The ASSERT leaves only this helper: after a timeout the test is marked as failed, but the
    // calling steps go on.
    static void esperaPrimeiraPesquisa(TF_PesquisaGlobal5Report &form)
    {
        ASSERT_TRUE(espera([&] { return pesquisou(form); }));
    }

    // Holds for a newly built dialog and again after Open(), whether it ended by OK, by a single
    // hit, by cancel or by a failing statement.
    static void expectDefaults(const TParametrosPesquisa &p)
    {
        EXPECT_TRUE(p.Sql.isEmpty());
        EXPECT_EQ(p.ResultField.toInt(), 1);
        EXPECT_EQ(p.DefaultField.toInt(), 2);
        EXPECT_EQ(p.DefaultOperator.toInt(), 3);
        EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
        EXPECT_FALSE(p.EscondeCheckAtivoInativo);
    }

    // Opens a dialog that is expected to close by itself; hides it after 10 s otherwise.
    static std::unique_ptr<QStringList> abreSozinho(TF_PesquisaGlobal5Report &form)
    {
        // Without this a dialog that fails to confirm would keep Open() waiting for a click that
        // never comes. The form is the timer's context, so the callback cannot run once the form
        // is destroyed, and it does nothing if the dialog has already closed.
        QTimer::singleShot(10000, &form, [&form] {
            if (form.isVisible()) {
                ADD_FAILURE() << "the dialog did not confirm by itself";
                form.hide();
            }
        });
        return form.Open();
    }

    // Which way the arrow drawn in a header section points: its dark pixels' rows grow wider
    // downwards for an arrow pointing up.
    static QString setaDoTitulo(QHeaderView *titles, int section)
    {
        // Reads the painted header and not sortIndicatorOrder(), because the same order can be
        // drawn with the arrow either way up.
        const QImage image = titles->grab().toImage();
        const int left = titles->sectionViewportPosition(section);
        const int width = titles->sectionSize(section);
        const QString caption = titles->model()->headerData(section, Qt::Horizontal).toString();
        // The arrow lies right of the centred caption.
        const int from = left + (width + titles->fontMetrics().horizontalAdvance(caption)) / 2 + 2;
        // Holds the number of dark pixels for each image row that has some, from top to bottom. In
        // a section 100 wide with a caption 40 wide, the scan starts at (100 + 40) / 2 + 2 = 72
        // pixels from the section's left edge.
        QList<int> larguras;
        for (int y = 0; y < image.height(); ++y) {
            int n = 0;
            for (int x = from; x < left + width - 1; ++x)
                n += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
            // Blank rows above and below the arrow are skipped, so the first and last entries are
            // its top and bottom edges.
            if (n > 0)
                larguras << n;
        }
        // Only the two ends are compared: widths 1, 3, 5 mean "up" and 5, 3, 1 mean "down". Fewer
        // than two rows, or equal ends, count as no arrow.
        if (larguras.size() < 2 || larguras.first() == larguras.last())
            return QStringLiteral("none");
        return larguras.first() < larguras.last() ? QStringLiteral("up") : QStringLiteral("down");
    }

    // Takes a position in the current listing, not a code, so the same row number means another
    // record after a sort or a search. Column 0 is the tick column.
    static void marca(TF_PesquisaGlobal5Report &form, int row, bool on)
    {
        form.DataSource1->setData(form.DataSource1->index(row, 0), on ? Qt::Checked : Qt::Unchecked,
                                  Qt::CheckStateRole);
    }

    // Gives codes in listing order, so expectations change with the sort. Ticked rows that the
    // current search leaves out are missing here although the dialog still remembers them, and the
    // statement must have a field named codigo.
    static QStringList marcados(TF_PesquisaGlobal5Report &form)
    {
        QStringList rows;
        for (int row = 0; row < form.DataSource1->rowCount(); ++row)
            if (form.DataSource1->data(form.DataSource1->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
                rows << form.Query->valueAt(row, form.Query->fieldIndex(QStringLiteral("codigo"))).toString();
        return rows;
    }
};

TEST_F(PesquisaReportTest, MultipleSelectionWithTheActiveFilter)
{
    TF_PesquisaGlobal5Report form(nullptr);
    expectDefaults(form.parametrosPesquisa);
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT 0 AS sel, codigo, nome, ativo FROM public.corte");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        EXPECT_EQ(form.campoAtivo(), QStringLiteral("ativo")) << "the SQL mentions ATIVO";
        EXPECT_TRUE(form.pnlAtivo->isVisible());
        EXPECT_TRUE(form.pnlMultiplasSelecao->isVisible());
        EXPECT_FALSE(form.cxGrid1->isColumnHidden(0));
        EXPECT_TRUE(form.cxGrid1->isColumnHidden(form.DataSource1->columnCount() - 1)) << "grdAtivo";
        QStringList names;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            names << form.ComboBox1->itemText(i);
        EXPECT_EQ(names, (QStringList{QStringLiteral("codigo"), QStringLiteral("nome")})) << "no SEL, no ATIVO";
        // DefaultField 2 counts without sel: codigo is 1 and nome is 2. DefaultOperator 3 is
        // "Contendo" in the same way.
        EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("nome"));
        EXPECT_EQ(form.ComboBox2->currentText(), QStringLiteral("Contendo"));

        // The first search lists the active rows; the boxes search again.
        const QStringList ativos{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")};
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), ativos);
        // Only the active box is ticked at first. This click ticks the second box and lists all
        // five rows; the next one unticks the active box and leaves codes 3 and 5.
        form.chkInativos->click();
        EXPECT_EQ(form.Query->recordCount(), 5);
        form.chkAtivos->click();
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
        // Unticks the last box. With neither situation chosen the dialog shows a message and runs
        // no search.
        form.chkInativos->click();
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_EQ(dialogs->shown().first().text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        EXPECT_EQ(dialogs->shown().first().icon, karvo::ui::Icon::Information);
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), (QStringList{QStringLiteral("3"), QStringLiteral("5")}))
            << "the last result stays";
        // Back to the active rows alone, which the tick counts below rely on.
        form.chkAtivos->click();
        ASSERT_EQ(coluna(form.Query, QStringLiteral("codigo")), ativos);

        // Ticks live in the local cache; the buttons walk every row and return to the current one.
        marca(form, 0, true);
        marca(form, 2, true);
        EXPECT_EQ(marcados(form), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));
        // Makes the middle row current, so that a button that walked the rows without coming back
        // would leave recNo() at something other than 1.
        form.Query->moveTo(1);
        form.b_InverterSelecao->click();
        EXPECT_EQ(marcados(form), QStringList{QStringLiteral("2")});
        EXPECT_EQ(form.Query->recNo(), 1);
        form.b_DesmarcarTodos->click();
        EXPECT_TRUE(marcados(form).isEmpty());
        form.b_SelecionarTodos->click();
        EXPECT_EQ(marcados(form), ativos);
        EXPECT_EQ(form.Query->recNo(), 1);
        form.B_OK->click();
    });
    const std::unique_ptr<QStringList> result = form.Open();
    ASSERT_TRUE(result);
    // ResultField 1 is codigo, not sel, so the tick column is left out of this count too.
    EXPECT_EQ(*result, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
    expectDefaults(form.parametrosPesquisa);
    EXPECT_FALSE(form.Query->isActive());
}

TEST_F(PesquisaReportTest, DoubleClickTicksAndConfirmsATitleSortSurvivesASearch)
{
    TF_PesquisaGlobal5Report form(nullptr);
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT 0 AS sel, codigo, nome, ativo FROM public.corte");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    form.parametrosPesquisa.ResultField = 2; // nome
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        form.chkInativos->click();
        // Column 0 holds the ticks, so section 2 is nome. Byte order puts the small-letter
        // "alcatra grossa" after Picanha, hence code 2 comes last.
        emit form.cxGrid1->horizontalHeader()->sectionClicked(2); // nome, ascending (C collation)
        const QStringList porNome{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("3"),
                                  QStringLiteral("2")};
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), porNome);
        form.chkAtivos->click(); // only the inactive rows, still by nome
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")), (QStringList{QStringLiteral("5"), QStringLiteral("3")}));
        form.chkAtivos->click();
        // In the order by nome, row 1 is Fraldinha and row 3 is Picanha. The double click has to
        // add its own row to the tick already there, and ResultField 2 turns both into names.
        marca(form, 1, true);
        emit form.cxGrid1->doubleClicked(form.DataSource1->index(3, 1));
    });
    const std::unique_ptr<QStringList> result = form.Open();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (QStringList{QStringLiteral("Fraldinha"), QStringLiteral("Picanha")}));
}

TEST_F(PesquisaReportTest, TicksSurviveNewSearchesAndASingleHitDoesNotDropThem)
{
    TF_PesquisaGlobal5Report form(nullptr);
    // Row 3 comes ticked from the statement.
    form.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT CASE WHEN codigo = 3 THEN 1 ELSE 0 END AS sel, codigo, nome, preco, ativo FROM public.corte");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    form.parametrosPesquisa.ResultField = 1; // codigo
    // Searches with whatever field and operator the combo boxes hold at that moment.
    auto procura = [&form](const QString &texto) {
        form.Word_Search->setText(texto);
        form.B_Localiza->click();
    };
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("nome"));
        marca(form, 0, true); // 1
        marca(form, 1, true); // 2
        // Code 3 is inactive, so it is listed only now, ticked by the statement's sel, next to the
        // two ticks made by hand.
        form.chkInativos->click();
        ASSERT_EQ(form.Query->recordCount(), 5);
        EXPECT_EQ(marcados(form),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        emit form.cxGrid1->horizontalHeader()->sectionClicked(2); // by nome: 1, 4, 5, 3, 2
        EXPECT_EQ(marcados(form),
                  (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
        // Row 3 is Picanha in this order. The statement goes on delivering sel = 1 for it, so the
        // later searches show that a tick removed by hand outranks the value from the server.
        marca(form, 3, false); // the clerk unticks 3

        // One row found while others are ticked: the dialog stays, the space bar ticks it.
        procura(QStringLiteral("fral"));
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(coluna(form.Query, QStringLiteral("codigo")), QStringList{QStringLiteral("4")});
        // Codes 1 and 2 are still ticked but not listed; they are also what keeps this single hit
        // from closing the dialog.
        EXPECT_TRUE(marcados(form).isEmpty());
        form.cxGrid1->setFocus();
        QTest::keyClick(form.cxGrid1, Qt::Key_Space);
        EXPECT_EQ(marcados(form), QStringList{QStringLiteral("4")});

        // The full list again, still by nome: every tick of the clerk is there, row 3 stays unticked.
        procura(QString());
        EXPECT_EQ(form.Query->recordCount(), 5);
        EXPECT_EQ(marcados(form),
                  (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2")}));
        // The search leaves the first row current, which is Alcatra by nome, so the space bar
        // below acts on code 1.
        EXPECT_EQ(form.Query->recNo(), 0);
        form.cxGrid1->setFocus();
        QTest::keyClick(form.cxGrid1, Qt::Key_Space); // unticks 1
        EXPECT_EQ(marcados(form), (QStringList{QStringLiteral("4"), QStringLiteral("2")}));

        // A match on what the grid shows narrows to row 1 (45.9); OK hands back every ticked row.
        form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(QStringLiteral("preco")));
        procura(QStringLiteral("45,9"));
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(coluna(form.Query, QStringLiteral("codigo")), QStringList{QStringLiteral("1")});
        // The current row is code 1, which is listed but no longer ticked, while the ticked codes
        // 2 and 4 are outside the listing.
        form.B_OK->click();
    });
    std::unique_ptr<QStringList> result = form.Open();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (QStringList{QStringLiteral("2"), QStringLiteral("4")}))
        << "the ticks, not row 1's fields";

    // The next use starts without the last one's ticks.
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT 0 AS sel, codigo, nome, ativo FROM public.corte");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        EXPECT_TRUE(marcados(form).isEmpty());
        form.B_OK->click();
    });
    result = form.Open();
    ASSERT_TRUE(result);
    // OK with nothing ticked gives an empty list, which callers can tell from the null of a
    // cancel.
    EXPECT_TRUE(result->isEmpty());
}

TEST_F(PesquisaReportTest, ASingleHitConfirmsAtOnceAlsoOnShowing)
{
    TF_PesquisaGlobal5Report form(nullptr);
    // Multiple selection: a one-row result hands back every field of the row.
    form.parametrosPesquisa.Sql =
        QStringLiteral("SELECT 0 AS sel, codigo, nome, ativo FROM public.corte WHERE nome LIKE 'Fral%'");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    std::unique_ptr<QStringList> result = abreSozinho(form);
    ASSERT_TRUE(result);
    // All four fields come back as text, including sel and ativo, unlike a confirmation by ticks,
    // which gives one value per row.
    EXPECT_EQ(*result, (QStringList{QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("Fraldinha"),
                                    QStringLiteral("1")}));
    expectDefaults(form.parametrosPesquisa);

    // Single selection: a search that finds one row closes with it.
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT codigo, nome, validade FROM public.corte");
    form.parametrosPesquisa.DefaultField = 3;
    form.parametrosPesquisa.DefaultOperator = 4; // "="
    // If this text were still there on showing, the search validade = 01/01/1990 would find no
    // row.
    form.Word_Search->setText(QStringLiteral("01/01/1990")); // left by another use
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        EXPECT_TRUE(form.Word_Search->text().isEmpty());
        // Maminha has a null validade, which no comparison would let through, so an empty text
        // must add no condition at all.
        EXPECT_EQ(form.Query->recordCount(), 5) << "an empty search lists every row";
        EXPECT_FALSE(form.pnlAtivo->isVisible());
        EXPECT_FALSE(form.pnlMultiplasSelecao->isVisible());
        EXPECT_TRUE(form.cxGrid1->isColumnHidden(0));
        // Typed as day, month and year; it has to match the stored 2027-01-10. Only Picanha has
        // that date, so the Return key both searches and closes the dialog.
        form.Word_Search->setText(QStringLiteral("10/01/2027"));
        QTest::keyClick(form.Word_Search, Qt::Key_Return);
    });
    result = form.Open();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (QStringList{QStringLiteral("3"), QStringLiteral("Picanha"), QStringLiteral("2027-01-10")}));
}

TEST_F(PesquisaReportTest, TheActiveRuleNeedsTheColumnAndTheBoxesCanBeHidden)
{
    TF_PesquisaGlobal5Report form(nullptr);
    // ATIVO only inside another word of the statement, no such column: no filter, every row.
    form.parametrosPesquisa.Sql =
        QStringLiteral("SELECT codigo, nome FROM public.corte WHERE obs IS DISTINCT FROM 'INATIVO'");
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        // The name is taken from the statement's text, where INATIVO contains it. campoAtivo()
        // stays empty because the result has no such column, and that is what switches the filter
        // off.
        EXPECT_EQ(form.parametrosPesquisa.nomeCampoAtivo, QStringLiteral("ATIVO"));
        EXPECT_TRUE(form.campoAtivo().isEmpty());
        EXPECT_FALSE(form.pnlAtivo->isVisible());
        EXPECT_EQ(form.Query->recordCount(), 5);
        EXPECT_TRUE(dialogs->shown().isEmpty());
        form.B_Cancela->click();
    });
    EXPECT_FALSE(form.Open());
    expectDefaults(form.parametrosPesquisa);

    // A flag column named by the caller, a text flag, boxes hidden: the filter still applies.
    form.parametrosPesquisa.Sql =
        QStringLiteral("SELECT codigo, nome, CAST(ativo AS varchar) AS situacao FROM public.corte");
    // Written in capitals although the server returns the alias as situacao, so the column must be
    // found without regard to case.
    form.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("SITUACAO");
    form.parametrosPesquisa.EscondeCheckAtivoInativo = true;
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        EXPECT_TRUE(form.pnlAtivo->isVisible());
        EXPECT_FALSE(form.chkAtivos->isVisible());
        EXPECT_FALSE(form.chkInativos->isVisible());
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
        form.B_Cancela->click();
    });
    EXPECT_FALSE(form.Open());
}

TEST_F(PesquisaReportTest, AResultWiderThanTheDesignedGridShowsEveryColumn)
{
    TF_PesquisaGlobal5Report form(nullptr);
    QStringList campos;
    // QString::arg replaces both %1 markers, so i = 3 gives "codigo * 3 AS c3". With ativo added,
    // the statement has 13 fields.
    for (int i = 1; i <= 12; ++i)
        campos << QStringLiteral("codigo * %1 AS c%1").arg(i);
    form.parametrosPesquisa.Sql =
        QStringLiteral("SELECT %1, ativo FROM public.corte ORDER BY codigo").arg(campos.join(QStringLiteral(", ")));
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        // The twelve computed fields count as data columns; ativo does not.
        EXPECT_EQ(form.colunasDados.size(), 12);
        EXPECT_TRUE(form.findChild<karvo::forms::GridColumn *>(QStringLiteral("cxGrid1DBTableView1Column13")));
        for (int c = 1; c <= 12; ++c)
            EXPECT_FALSE(form.cxGrid1->isColumnHidden(c)) << c;
        EXPECT_EQ(form.DataSource1->headerData(12, Qt::Horizontal).toString(), QStringLiteral("c12"));
        // Inactive rows are filtered out and the rest are ordered by codigo, so row 1 is code 2
        // and c12 is 2 * 12 = 24.
        EXPECT_EQ(form.DataSource1->data(form.DataSource1->index(1, 12)).toString(), QStringLiteral("24"));
        form.cxGrid1->setCurrentIndex(form.DataSource1->index(1, 1));
        emit form.cxGrid1->doubleClicked(form.DataSource1->index(1, 1));
    });
    const std::unique_ptr<QStringList> result = form.Open();
    ASSERT_TRUE(result);
    // A single selection returns the whole record: twelve values and ativo. Position 11 is c12, as
    // the list counts from zero.
    ASSERT_EQ(result->size(), 13);
    EXPECT_EQ(result->first(), QStringLiteral("2"));
    EXPECT_EQ(result->at(11), QStringLiteral("24"));

    // Fewer fields again: the extra columns hide.
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT codigo, nome FROM public.corte");
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        // Column 0 holds the ticks and columns 1 and 2 hold codigo and nome, so from 3 on the
        // columns are left over from the wider result.
        for (int c = 3; c < form.DataSource1->columnCount(); ++c)
            EXPECT_TRUE(form.cxGrid1->isColumnHidden(c)) << c;
        form.B_Cancela->click();
    });
    form.Open();
}

TEST_F(PesquisaReportTest, AFailingStatementIsShownAndResetsTheParameters)
{
    TF_PesquisaGlobal5Report form(nullptr);
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT codigo FROM public.nao_existe");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    // Differs from the default 2, as the other two parameters differ from theirs, so the check at
    // the end can tell a reset from values never touched.
    form.parametrosPesquisa.DefaultField = 1;
    // No steps are registered: the statement fails before the dialog is shown, so Open() has to
    // return by itself.
    EXPECT_FALSE(form.Open());
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_TRUE(dialogs->shown().first().text.contains(QLatin1String("nao_existe")));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(semCursorDeEspera());
    expectDefaults(form.parametrosPesquisa);
}

TEST_F(PesquisaReportTest, TheActiveFlagIsReadAsATruthValueOfItsType)
{
    TF_PesquisaGlobal5Report form(nullptr);
    // The same flag as numeric, boolean, text and floating point. The filter and the red colour
    // must both read it correctly, since one works on the search and the other on the listed row.
    for (const char *flag : {"ativo", "ativo = 1", "CAST(ativo AS varchar)", "CAST(ativo AS float8)"}) {
        SCOPED_TRACE(flag);
        form.parametrosPesquisa.Sql =
            QStringLiteral("SELECT codigo, nome, %1 AS ativo FROM public.corte ORDER BY codigo")
                .arg(QLatin1String(flag));
        duringModal(&form, [&] {
            esperaPrimeiraPesquisa(form);
            EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                      (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));
            form.chkInativos->click();
            ASSERT_EQ(form.Query->recordCount(), 5);
            QStringList vermelhas;
            // Asks the model for its text colour, without painting. Codes 3 and 5 are the rows
            // whose ativo is 0.
            for (int row = 0; row < 5; ++row)
                if (form.DataSource1->index(row, 1).data(Qt::ForegroundRole).value<QColor>() ==
                    QColor(Qt::red))
                    vermelhas << form.DataSource1->index(row, 1).data().toString();
            EXPECT_EQ(vermelhas, (QStringList{QStringLiteral("3"), QStringLiteral("5")}));
            form.B_Cancela->click();
        });
        form.Open();
    }
}

TEST_F(PesquisaReportTest, TitleClicksSortBothWaysUnderAnArrowThatSearchesKeep)
{
    TF_PesquisaGlobal5Report form(nullptr);
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT codigo, nome, ativo FROM public.corte");
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        QHeaderView *titles = form.cxGrid1->horizontalHeader();
        EXPECT_EQ(titles->sortIndicatorSection(), -1);
        emit titles->sectionClicked(2); // nome
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2")}));
        EXPECT_EQ(titles->sortIndicatorSection(), 2);
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
        // Checks the drawn arrow as well as the order, since the two could disagree.
        EXPECT_EQ(setaDoTitulo(titles, 2), QStringLiteral("up")) << "ascending, as the plant's grids draw it";
        emit titles->sectionClicked(2);
        EXPECT_EQ(setaDoTitulo(titles, 2), QStringLiteral("down"));
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1")}));
        // The search adds the inactive rows and must keep the descending order: alcatra grossa,
        // Picanha, Maminha, Fraldinha, Alcatra.
        form.chkInativos->click();
        EXPECT_EQ(coluna(form.Query, QStringLiteral("codigo")),
                  (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5"),
                               QStringLiteral("4"), QStringLiteral("1")}));
        EXPECT_EQ(titles->sortIndicatorSection(), 2);
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::DescendingOrder);
        form.B_Cancela->click();
    });
    form.Open();
}

TEST_F(PesquisaReportTest, InactiveRowsAreRedAndTheSelectedRowWhiteOnBlue)
{
    TF_PesquisaGlobal5Report form(nullptr);
    form.parametrosPesquisa.Sql = QStringLiteral("SELECT codigo, nome, ativo FROM public.corte ORDER BY codigo");
    duringModal(&form, [&] {
        esperaPrimeiraPesquisa(form);
        form.chkInativos->click();
        ASSERT_EQ(form.Query->recordCount(), 5);
        form.cxGrid1->selectRow(0);
        // Grabbed after the row is selected, so the highlight is in the picture. The viewport is
        // taken and not the whole grid because visualRect() gives viewport coordinates.
        const QImage image = form.cxGrid1->viewport()->grab().toImage();
        // Counts matching pixels over the cells of codigo and nome in one row. The colour test is
        // passed in, so the same scan serves for text and background.
        auto pixels = [&](int row, auto near) {
            const QRect rect = form.cxGrid1->visualRect(form.DataSource1->index(row, 1))
                                   .united(form.cxGrid1->visualRect(form.DataSource1->index(row, 2)));
            int n = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    n += near(image.pixelColor(x, y)) ? 1 : 0;
            return n;
        };
        // Limits and not an exact colour, because smoothed letter edges blend red with the
        // background.
        auto red = [](const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
        auto selectedBlue = [](const QColor &c) {
            return std::abs(c.red() - 10) < 12 && std::abs(c.green() - 36) < 12 && std::abs(c.blue() - 106) < 12;
        };
        // A filled background covers many pixels, hence the limit of 200, while thin letters give
        // few, hence 10. Row 2 is the inactive code 3; row 1 is the active code 2 and must show no
        // red at all.
        EXPECT_GT(pixels(0, selectedBlue), 200) << "selected row background";
        EXPECT_GT(pixels(2, red), 10) << "inactive row text";
        EXPECT_EQ(pixels(1, red), 0) << "active row text";
        form.B_Cancela->click();
    });
    form.Open();
}

} // namespace
