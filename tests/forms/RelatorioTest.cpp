// The accounting-inconsistency list and its printed report.

#include "FormsFixture.h"

#include "forms/GridFooter.h"
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"
#include "platform/io/Clock.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Seeds pending inconsistencies, calls the stored procedure on them, then checks the form built
// from the result, first as a grid and then as a PDF printed through its button. The PDF is read
// back as plain text by external tools, so the report is judged by its words and page count and
// not by its layout. Row 7 carries this long text: the grid is expected to show its start and the
// report all of it. The clock is fixed in SetUp, which makes the printed issue date predictable.
QString longDescription()
{
    QString s = QStringLiteral("Lançamento contábil recusado: a conta de contrapartida");
    int n = 0;
    // Stops at the first length of 640 or more. The running number makes every piece different, so
    // a lost or repeated stretch would break the comparison.
    while (s.size() < 640)
        s += QStringLiteral(" item%1 sem centro de custo").arg(++n);
    // The end marker lies beyond 640 characters, so text cut anywhere earlier lacks it.
    return s + QStringLiteral(" FIM-DA-DESCRICAO");
}

class RelatorioTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        QStringList values;
        for (int i = 1; i <= kRows; ++i) {
            const QString descricao = i == 7 ? longDescription() : QStringLiteral("Conta não parametrizada %1").arg(i);
            // For i = 7 this gives day 08, key 9007 and document DOC-0007. The day is 1 + i % 28,
            // which stays between 1 and 28 and so is valid in March: i = 27 gives 28, and i = 28
            // starts again at 1.
            values << QStringLiteral("(%1, 1, '2026-03-%2 10:15:00', %3, 'NF-e', 'DOC-%4', '%5')")
                          .arg(i)
                          .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                          .arg(9000 + i)
                          .arg(i, 4, 10, QLatin1Char('0'))
                          .arg(descricao);
        }
        tdb->exec(QStringLiteral("insert into karvo_fis.inconsistencia_contabil_pendente"
                                 " (id_inconsistencia, codigo_empresa, data, chave, especie, documento, descricao_erro)"
                                 " values ")
                  + values.join(QLatin1Char(',')));
        // The call comes after the insert so that the procedure finds the pending rows, and before
        // any test builds its form.
        karvo::db::Query grava;
        grava.setDatabaseName(QStringLiteral("Data_Base"));
        grava.setSql(QStringLiteral("CALL pkg_inconsistencia_contabil.grava_inconsistencia()"));
        grava.execSql();
        karvo::io::Clock::install(&clock);
    }

    void TearDown() override
    {
        // The installed clock is a member of this fixture, so it is taken out before the fixture
        // is destroyed.
        karvo::io::Clock::install(nullptr);
        FormsFixture::TearDown();
    }

    static QString pdfText(const QString &pdf)
    {
        // The final "-" sends the text to standard output, and UTF-8 keeps the accented captions
        // comparable. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static int pdfPages(const QString &pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(p.waitForFinished(30000));
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAll()));
        // Without a page count the result is -1, which fails the caller's demand for at least two
        // pages.
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // Has to fill more than one page for the report test. The footer text "Total:70" repeats the
    // number as a literal and must change with it.
    static constexpr int kRows = 70;
    karvo::io::FixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(16, 20))};
};

TEST_F(RelatorioTest, GridListsEveryRowWithTheCountAndTheShortDescription)
{
    TF_ProcessarContabilizacaoInconsistencia form(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(form.DS_Inconsistencia->rowCount(), kRows);
    EXPECT_EQ(form.cxGrid1Footer->text(0), QStringLiteral("Total:70"));
    QStringList headers;
    for (int c = 0; c < form.DS_Inconsistencia->columnCount(); ++c)
        headers << form.DS_Inconsistencia->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Empresa"), QStringLiteral("Data"), QStringLiteral("Chave"),
                                    QStringLiteral("Espécie"), QStringLiteral("Documento"), QStringLiteral("Descrição")}));
    // The row is looked up by its document number, so the test does not depend on the sort order.
    // The assert stops a failed lookup before the index is used.
    const int row = form.DS_Inconsistencia->findRow(QStringLiteral("documento"), QStringLiteral("DOC-0007"));
    ASSERT_GE(row, 0);
    const QString shown = form.DS_Inconsistencia->index(row, 5).data().toString();
    // Column 5 is the description, counting from zero in the header list above. It holds the first
    // 250 characters of a text that is over 640 long.
    EXPECT_EQ(shown, longDescription().left(250));
    EXPECT_EQ(form.sEmpresaContabil, QStringLiteral("FRIGORÍFICO DEMONSTRAÇÃO LTDA"));
    // Today's date is asked of the database, not of the fixed clock. Both ends of the period are
    // expected to be that day, whatever dates the seeded rows carry.
    const QString hoje = tdb->scalar(QStringLiteral("select to_char(current_date, 'DD/MM/YYYY')")).toString();
    EXPECT_EQ(form.sPeriodoContabil, hoje + QStringLiteral(" a ") + hoje);
}

TEST_F(RelatorioTest, PrintedReportHasHeaderEveryRowWholeAndPageFooters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("relatorio.pdf"));
    TF_ProcessarContabilizacaoInconsistencia form(nullptr);
    // Format and file name are set before the click, since printing happens inside it.
    form.printer()->setOutputFormat(QPrinter::PdfFormat);
    form.printer()->setOutputFileName(pdf);
    form.B_Imprime->click();
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].kind, QStringLiteral("QPrintDialog"));

    const QString text = pdfText(pdf);
    const int pages = pdfPages(pdf);
    // With a single page, the per-page counts below would not show that headers and footers
    // repeat.
    ASSERT_GE(pages, 2) << qPrintable(text);
    const QString hoje = tdb->scalar(QStringLiteral("select to_char(current_date, 'DD/MM/YYYY')")).toString();
    EXPECT_EQ(text.count(QStringLiteral("Relação Inconsistências Contabilização")), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Empresa: FRIGORÍFICO DEMONSTRAÇÃO LTDA")));
    EXPECT_TRUE(text.contains(QStringLiteral("Período: %1 a %1").arg(hoje)));
    // At least once per page, not exactly, because a caption can also occur elsewhere: "Empresa"
    // is in the heading line too.
    for (const char *caption : {"Empresa", "Data", "Espécie", "Documento", "Chave", "Descrição"})
        EXPECT_GE(text.count(QString::fromUtf8(caption)), pages) << caption;
    for (int i = 1; i <= kRows; ++i) {
        EXPECT_TRUE(text.contains(QStringLiteral("DOC-%1").arg(i, 4, 10, QLatin1Char('0')))) << i;
        EXPECT_TRUE(text.contains(QString::number(9000 + i))) << i;
    }
    // A long description wraps in its column, and the extracted text has line breaks at those
    // points. Removing whitespace from both sides lets the pieces join up again.
    QString flat = text;
    flat.remove(QRegularExpression(QStringLiteral("\\s")));
    QString whole = longDescription();
    whole.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(flat.contains(whole)) << "the description is printed whole";
    EXPECT_EQ(text.count(QStringLiteral("Karvo - Sistemas Corporativos - RB")), pages);
    // This date comes from the fixed clock, unlike the period above.
    EXPECT_EQ(text.count(QStringLiteral("Emissão: 04/03/2026")), pages);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(text.contains(QStringLiteral("Pag.: %1").arg(p))) << p;
    // The numbering ends with the last page: a two-page report must not contain "Pag.: 3".
    EXPECT_FALSE(text.contains(QStringLiteral("Pag.: %1").arg(pages + 1)));
}

TEST_F(RelatorioTest, CancelledPrintDialogPrintsNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("nada.pdf"));
    TF_ProcessarContabilizacaoInconsistencia form(nullptr);
    form.printer()->setOutputFormat(QPrinter::PdfFormat);
    form.printer()->setOutputFileName(pdf);
    // The answer is queued before the click because the dialog is asked for during it.
    dialogs->answer(karvo::ui::Button::Cancel);
    form.B_Imprime->click();
    // QPrinter creates its PDF when painting begins, so a missing file shows that nothing was
    // started.
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
