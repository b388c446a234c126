// Template layouts printed from their data SQL: one label per row, the station's resolution,
// and every error a layout or a parameter list can cause.

#include "LabelDbFixture.h"
#include "LoopbackPrinter.h"

#include "labels/ErroEtiqueta.h"
#include "labels/U_EtiquetaZPL.h"

#include "platform/print/CupsOutput.h"

#include <QFile>
#include <QTemporaryDir>

using karvo::db::DataType;
using karvo::test::LoopbackPrinter;

namespace {

// Gives the layout tests a database connection, two parameters and a printer that records jobs.
// Google Test builds a new object per test, so the job list starts empty each time.
class ZplTest : public karvo::test::LabelDbTest
{
protected:
    void SetUp() override
    {
        LabelDbTest::SetUp();
        db = connect();
        // The names differ in case from the :PESO and :cracha used in the SQL, so matching has to
        // ignore case.
        params.Add(QStringLiteral("peso"), DataType::Float, 12.5);
        params.Add(QStringLiteral("CRACHA"), DataType::String, QStringLiteral("0042"));
    }

    // Prints and returns the error text, or "(no error)" if nothing was thrown. Exceptions other
    // than ErroEtiqueta pass through and fail the test. Without sql and resolucao the layout's own
    // SQL and the station's resolution apply.
    QString failure(double layout, const QString &sql = {}, const QString &resolucao = {})
    {
        try {
            ImprimeEtiquetaZPL(params, printer.destination(), sql, resolucao, layout, db.get());
        } catch (const ErroEtiqueta &e) {
            return e.mensagem();
        }
        return QStringLiteral("(no error)");
    }

    QVariant lastUse(int layout) const
    {
        return tdb.scalar(QStringLiteral("select data_utilizacao from karvo_ven.layout_exp where id_layout_exp = %1").arg(layout));
    }

    std::unique_ptr<karvo::db::Database> db;
    TParametrosEtiquetaList params;
    LoopbackPrinter printer;
};

} // namespace

TEST_F(ZplTest, PrintsOneLabelPerRowAndRegistersEachUse)
{
    // Three rows give three labels. 12.5 * 1 is printed as 12,5, 12.5 * 2 as 25 without decimals
    // and 12.5 * 3 as 37,5; CRACHA stays text and keeps its leading zeros.
    addLayout(901, QStringLiteral("select g AS \"N\", :PESO * g AS \"PESO\", :cracha AS \"CRACHA\" from generate_series(1, 3) g order by g"),
              QStringLiteral("^XA^FD<<N>>:<<PESO>>:<<CRACHA>>^XZ"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 901, db.get()));
    ASSERT_TRUE(printer.waitForJobs(3, 5000));
    const auto jobs = printer.jobs();
    EXPECT_EQ(jobs.at(0), QByteArray("^XA^FD1:12,5:0042^XZ\r\n"));
    EXPECT_EQ(jobs.at(1), QByteArray("^XA^FD2:25:0042^XZ\r\n"));
    EXPECT_EQ(jobs.at(2), QByteArray("^XA^FD3:37,5:0042^XZ\r\n"));
    EXPECT_FALSE(lastUse(901).isNull());
}

TEST_F(ZplTest, NoRowIsAFailedLabelThatNamesItsParameters)
{
    // PESO is 12.5, so the condition :PESO < 0 is false and the query returns no row.
    addLayout(902, QStringLiteral("select 1 AS \"N\" where :PESO < 0 and :CRACHA <> ''"), QStringLiteral("^XA<<N>>^XZ"));
    EXPECT_EQ(failure(902), QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (902) ! Parametros: "
                                           "PESO = 12,5\rCRACHA = 0042\rTotal parametros: 2"));
    EXPECT_FALSE(printer.waitForJobs(1, 200));
    EXPECT_TRUE(lastUse(902).isNull());
}

TEST_F(ZplTest, TemplateOfTheStationsResolution)
{
    // Each resolution column holds its own prefix, so the printed text shows which template was
    // used.
    tdb.exec(QStringLiteral("INSERT INTO karvo_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta, "
                            "layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES (903, 't', 'select 1 as \"N\"', 1, "
                            "'203:<<N>>', '300:<<N>>', '600:<<N>>')"));
    ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 903, db.get()); // DEMO-DIF: code 1
    // Code 3 selects the 600 dpi template. The change falls between two calls, so the station's
    // row has to be read again for the next print.
    tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set resolucao_impressora_zebra = '3' where estacao = 'DEMO-DIF'"));
    ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 903, db.get());
    // The station still has code 3, so a 300 label proves that the argument wins.
    ImprimeEtiquetaZPL(params, printer.destination(), QString(), QStringLiteral("2"), 903, db.get()); // given: no lookup
    host.m_station = QStringLiteral("SEM-CADASTRO");
    ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 903, db.get()); // no station row: 203
    ASSERT_TRUE(printer.waitForJobs(4, 5000));
    const auto jobs = printer.jobs();
    EXPECT_EQ(jobs.at(0), QByteArray("203:1\r\n"));
    EXPECT_EQ(jobs.at(1), QByteArray("600:1\r\n"));
    EXPECT_EQ(jobs.at(2), QByteArray("300:1\r\n"));
    EXPECT_EQ(jobs.at(3), QByteArray("203:1\r\n"));
}

TEST_F(ZplTest, LayoutAndParameterErrorsNameTheLayout)
{
    // These layouts have one defect each, apart from 906, which is complete and serves for errors
    // caused by the arguments.
    addLayout(904, QStringLiteral("   "), QStringLiteral("^XA^XZ"));
    addLayout(905, QStringLiteral("select :ID_LOTE_ENTRADA AS \"L\""), QStringLiteral("^XA^XZ"));
    addLayout(906, QStringLiteral("select :PESO AS \"P\""), QStringLiteral("^XA^XZ"));
    addLayout(907, QStringLiteral("select 1 AS \"P\""), QStringLiteral(" \r\n "));
    addLayout(908, QStringLiteral("select 1 AS \"P\""), QStringLiteral("^XA^XZ"), 0);

    EXPECT_EQ(failure(999), QStringLiteral("Layout Etiqueta (999) não localizado. Por favor verifique."));
    // 908 has been added, yet it gets the same message as 999, which has not.
    EXPECT_EQ(failure(908), QStringLiteral("Layout Etiqueta (908) não localizado. Por favor verifique.")) << "an old-style layout";
    // The blank SQL is an error even though the call supplies its own, so the layout is checked
    // before the argument replaces anything.
    EXPECT_EQ(failure(904, QStringLiteral("select 1 as \"P\"")),
              QStringLiteral("O campo Comando SQL do Layout Etiqueta (904) está vazio. Por favor verifique."));
    // Spaces and line breaks count as empty. The message names the resolution in use: 203 dpi from
    // the station, 300 when "2" is passed.
    EXPECT_EQ(failure(907), QStringLiteral("O campo Código ZPL 203 dpi do Layout Etiqueta (907) está vazio. Por favor verifique."));
    EXPECT_EQ(failure(907, {}, QStringLiteral("2")),
              QStringLiteral("O campo Código ZPL 300 dpi do Layout Etiqueta (907) está vazio. Por favor verifique."));
    EXPECT_EQ(failure(905), QStringLiteral("Parâmetro (ID_LOTE_ENTRADA) informado no SQL do Layout de Etiqueta (905) não previsto na "
                                           "Rotina de Impressão"));
    // The SQL argument replaces the layout's own.
    EXPECT_EQ(failure(906, QStringLiteral("select :DATA_ABATE as \"D\"")),
              QStringLiteral("Parâmetro (DATA_ABATE) informado no SQL do Layout de Etiqueta (906) não previsto na Rotina de Impressão"));
    // An unknown resolution would print nothing while reporting success.
    EXPECT_TRUE(failure(906, {}, QStringLiteral("7")).startsWith(QStringLiteral("Resolução da impressora (7)")));

    TParametrosEtiquetaList bad;
    // The parameter is declared Float but holds a word, so binding it has to fail before anything
    // is printed.
    bad.Add(QStringLiteral("PESO"), DataType::Float, QStringLiteral("doze"));
    try {
        ImprimeEtiquetaZPL(bad, printer.destination(), QString(), QString(), 906, db.get());
        FAIL() << "bound a text as a number";
    } catch (const ErroEtiqueta &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Atenção Problemas no parâmetro PESO com valor doze e tipo de dados %1")
                                    .arg(int(DataType::Float)));
    }
    // One wait covers all the failures above, since they share this printer.
    EXPECT_FALSE(printer.waitForJobs(1, 100)) << "nothing is printed after a failure";
}

TEST_F(ZplTest, SendFailuresNameTheDestination)
{
    addLayout(909, QStringLiteral("select 1 AS \"N\""), QStringLiteral("^XA<<N>>^XZ"));
    LoopbackPrinter silent(LoopbackPrinter::Mode::NeverAnswers);
    karvo::print::setCupsServer(QStringLiteral("/nonexistent/cups.sock"));
    // The destinations fail in different ways: a network printer that does not accept, a missing
    // device node and a queue whose CUPS socket does not exist. All three must give the same
    // message with porta in it.
    for (const QString &porta : {silent.destination(), QStringLiteral("/dev/karvo-sem-impressora"), QStringLiteral("GENERIC")}) {
        try {
            ImprimeEtiquetaZPL(params, porta, QString(), QString(), 909, db.get());
            FAIL() << qPrintable(porta);
        } catch (const ErroEtiqueta &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
        }
    }
    // setCupsServer is not tied to the fixture, so the test undoes its change itself.
    karvo::print::setCupsServer(QString());
    // A file destination gets the text and a line end, replacing what it held.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("etq.zpl"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(params, file, QString(), QString(), 909, db.get()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("^XA1^XZ\r\n"));
}
