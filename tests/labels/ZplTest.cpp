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

// Prints label layouts stored in a test database and compares the exact bytes a loopback printer
// receives, or the exact text of the error. A test adds its layout, calls ImprimeEtiquetaZPL with
// the fixture's connection and parameter list, then either waits for the jobs or takes the message
// from failure(). SetUp gives each test its own connection and two parameters, which the layouts'
// SQL refers to by name. ValorNoModelo runs on the same fixture once per row of kValores, with a
// parameter list of its own, to pin how a value is escaped or refused.
class ZplTest : public karvo::test::LabelDbTest
{
protected:
    void SetUp() override
    {
        LabelDbTest::SetUp();
        db = connect();
        // One name is in lower case and the other in upper case on purpose: the first test's SQL
        // asks for :PESO and :cracha, so it passes only if names match regardless of case.
        params.Add(QStringLiteral("peso"), DataType::Float, 12.5);
        params.Add(QStringLiteral("CRACHA"), DataType::String, QStringLiteral("0042"));
    }

    // Gives the message of a failed print so that a test can compare it in one line. Only
    // ErroEtiqueta is caught, so another exception type still fails the test, and a print that
    // succeeds gives a text that matches no expected message. Left empty, sql means the layout's
    // own SQL and resolucao means the station's resolution.
    QString failure(double layout, const QString &sql = {}, const QString &resolucao = {})
    {
        try {
            ImprimeEtiquetaZPL(params, printer.destination(), sql, resolucao, layout, db.get());
        } catch (const ErroEtiqueta &e) {
            return e.mensagem();
        }
        return QStringLiteral("(no error)");
    }

    // A null result means that no print of this layout has been registered.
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
    // The order by fixes the order of the jobs, which are compared by position below. With PESO =
    // 12.5 the rows give 12.5, 25 and 37.5.
    addLayout(901, QStringLiteral("select g AS \"N\", :PESO * g AS \"PESO\", :cracha AS \"CRACHA\" from generate_series(1, 3) g order by g"),
              QStringLiteral("^XA^FD<<N>>:<<PESO>>:<<CRACHA>>^XZ"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 901, db.get()));
    // Must be an ASSERT: the at() calls below need three jobs to be there.
    ASSERT_TRUE(printer.waitForJobs(3, 5000));
    const auto jobs = printer.jobs();
    // The number takes a decimal comma, and a whole result such as 2 * 12.5 is printed as 25,
    // without decimals. CR LF follows each label.
    EXPECT_EQ(jobs.at(0), QByteArray("^XA^FD1:12,5:0042^XZ\r\n"));
    EXPECT_EQ(jobs.at(1), QByteArray("^XA^FD2:25:0042^XZ\r\n"));
    EXPECT_EQ(jobs.at(2), QByteArray("^XA^FD3:37,5:0042^XZ\r\n"));
    EXPECT_FALSE(lastUse(901).isNull());
}

TEST_F(ZplTest, NoRowIsAFailedLabelThatNamesItsParameters)
{
    // 12.5 < 0 is false, so the query runs correctly and gives no row. It still uses both
    // parameters, so the failure is about the missing row and not about the list.
    addLayout(902, QStringLiteral("select 1 AS \"N\" where :PESO < 0 and :CRACHA <> ''"), QStringLiteral("^XA<<N>>^XZ"));
    EXPECT_EQ(failure(902), QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (902) ! Parametros: "
                                           "PESO = 12,5\rCRACHA = 0042\rTotal parametros: 2"));
    // A check that nothing arrives has to wait out its whole time, so it is kept short.
    EXPECT_FALSE(printer.waitForJobs(1, 200));
    // A print without a label must not count as a use of the layout.
    EXPECT_TRUE(lastUse(902).isNull());
}

TEST_F(ZplTest, TemplateOfTheStationsResolution)
{
    // Each template starts with its own resolution, so the printed bytes tell which column was
    // taken.
    tdb.exec(QStringLiteral("INSERT INTO karvo_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta, "
                            "layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES (903, 't', 'select 1 as \"N\"', 1, "
                            "'203:<<N>>', '300:<<N>>', '600:<<N>>')"));
    ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 903, db.get()); // DEMO-DIF: code 1
    // Code 3 selects the 600 dpi template on the next print, so the station's row is read again
    // for each call and not kept from the first one.
    tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set resolucao_impressora_zebra = '3' where estacao = 'DEMO-DIF'"));
    ImprimeEtiquetaZPL(params, printer.destination(), QString(), QString(), 903, db.get());
    // The station still says 3 here, so a 300 dpi label proves that the argument wins over the
    // row.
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
    // Spaces alone count as an empty SQL, just as the blanks and line ends of layout 907 count as
    // an empty template.
    addLayout(904, QStringLiteral("   "), QStringLiteral("^XA^XZ"));
    addLayout(905, QStringLiteral("select :ID_LOTE_ENTRADA AS \"L\""), QStringLiteral("^XA^XZ"));
    addLayout(906, QStringLiteral("select :PESO AS \"P\""), QStringLiteral("^XA^XZ"));
    addLayout(907, QStringLiteral("select 1 AS \"P\""), QStringLiteral(" \r\n "));
    // The last argument makes this the old-style layout, which has to be reported as if it did not
    // exist.
    addLayout(908, QStringLiteral("select 1 AS \"P\""), QStringLiteral("^XA^XZ"), 0);

    EXPECT_EQ(failure(999), QStringLiteral("Layout Etiqueta (999) não localizado. Por favor verifique."));
    EXPECT_EQ(failure(908), QStringLiteral("Layout Etiqueta (908) não localizado. Por favor verifique.")) << "an old-style layout";
    // The layout's own SQL is checked even when the caller passes another one, so a valid argument
    // does not rescue a layout whose SQL is blank.
    EXPECT_EQ(failure(904, QStringLiteral("select 1 as \"P\"")),
              QStringLiteral("O campo Comando SQL do Layout Etiqueta (904) está vazio. Por favor verifique."));
    EXPECT_EQ(failure(907), QStringLiteral("O campo Código ZPL 203 dpi do Layout Etiqueta (907) está vazio. Por favor verifique."));
    // Same layout, other resolution: the message names the template that would have been printed,
    // here the 300 dpi one.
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
    // Add() takes the text without complaint; the mismatch with Float shows up only when the print
    // uses the parameter.
    bad.Add(QStringLiteral("PESO"), DataType::Float, QStringLiteral("doze"));
    try {
        ImprimeEtiquetaZPL(bad, printer.destination(), QString(), QString(), 906, db.get());
        FAIL() << "bound a text as a number";
    } catch (const ErroEtiqueta &e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Atenção Problemas no parâmetro PESO com valor doze e tipo de dados %1")
                                    .arg(int(DataType::Float)));
    }
    // Covers all the failures above at once, since they share this printer.
    EXPECT_FALSE(printer.waitForJobs(1, 100)) << "nothing is printed after a failure";
}

TEST_F(ZplTest, SendFailuresNameTheDestination)
{
    addLayout(909, QStringLiteral("select 1 AS \"N\""), QStringLiteral("^XA<<N>>^XZ"));
    // Accepts the job's connection but never answers, so the send has to give up by itself.
    LoopbackPrinter silent(LoopbackPrinter::Mode::NeverAnswers);
    // With no print server behind this socket, the queue name GENERIC in the list below cannot be
    // reached.
    karvo::print::setCupsServer(QStringLiteral("/nonexistent/cups.sock"));
    // One destination of each kind: a network printer, a device path and a queue name. All three
    // must end in the same message, with the destination as the caller wrote it.
    for (const QString &porta : {silent.destination(), QStringLiteral("/dev/karvo-sem-impressora"), QStringLiteral("GENERIC")}) {
        try {
            ImprimeEtiquetaZPL(params, porta, QString(), QString(), 909, db.get());
            FAIL() << qPrintable(porta);
        } catch (const ErroEtiqueta &e) {
            EXPECT_EQ(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"));
        }
    }
    // The server setting does not belong to the fixture, so it is undone here and not left to
    // later tests.
    karvo::print::setCupsServer(QString());
    // A file destination gets the text and a line end, replacing what it held.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("etq.zpl"));
    EXPECT_TRUE(ImprimeEtiquetaZPL(params, file, QString(), QString(), 909, db.get()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("^XA1^XZ\r\n"));
}

namespace {

// One case of the value tests. The name becomes part of the test's name, so it must be unique and
// made of characters that GoogleTest accepts there.
struct ValorCaso
{
    const char *nome;
    const char *modelo; // the template, with the placeholder <<V>> (or <<UNICODE V>>)
    const char *valor;  // what the data SQL returns for V
    const char *impresso; // the bytes sent (UTF-8 text announced with ^CI28), CR LF left out; "" = refused
};

// "Açaí^FS" as UTF-16 little-endian hexadecimal.
const char *const kUnicodeComComando = "4100e7006100ed005e0046005300";

// A command character in a value is replaced by the hex indicator and its code, and ^FH goes in
// front of the field's data command. In 12~JA34 the tilde is 7E, so ^FD<<V>> becomes
// ^FH_^FD12_7EJA34. A field that needs no escape gets no ^FH, and a value with non-ASCII letters
// adds ^CI28 right after ^XA.
const ValorCaso kValores[] = {
    {"TextFieldGetsHexEscapes", "^XA^FO30,25^A0N,40,40^FD<<V>>^FS^XZ", "Açaí^FS^XZ^XA^FO0,0^FDINJ",
     "^XA^CI28^FO30,25^A0N,40,40^FH_^FDAçaí_5EFS_5EXZ_5EXA_5EFO0,0_5EFDINJ^FS^XZ"},
    {"BarcodeFieldGetsHexEscapes", "^XA^FO90,215^BY3^BCN,120,Y,N,N^FD<<V>>^FS^XZ", "12~JA34",
     "^XA^FO90,215^BY3^BCN,120,Y,N,N^FH_^FD12_7EJA34^FS^XZ"},
    {"QrCodeFieldGetsHexEscapes", "^XA^FO10,10^BQN,2,5^FDQA,<<V>>^FS^XZ", "http://x/?a=1^XZ",
     "^XA^FO10,10^BQN,2,5^FH_^FDQA,http://x/?a=1_5EXZ^FS^XZ"},
    {"VariableFieldGetsHexEscapes", "^XA^FO0,0^FV<<V>>^FS^XZ", "a^b", "^XA^FO0,0^FH_^FVa_5Eb^FS^XZ"},
    // The field's own text uses the default indicator: another one is taken.
    {"FieldTextWithUnderscoreTakesAnotherIndicator", "^XA^FO0,0^FDLote_<<V>>^FS^XZ", "A^B", "^XA^FO0,0^FH\\^FDLote_A\\5EB^FS^XZ"},
    // A field with ^FH of its own keeps it; the indicator of the value is escaped too.
    {"FieldWithItsOwnHexIndicator", "^XA^FO0,0^FH^FDa_5Fb <<V>>^FS^XZ", "_^", "^XA^FO0,0^FH^FDa_5Fb _5F_5E^FS^XZ"},
    {"FieldWithItsOwnOtherHexIndicator", "^XA^FO0,0^FH\\^FD<<V>>^FS^XZ", "a\\b~", "^XA^FO0,0^FH\\^FDa\\5Cb\\7E^FS^XZ"},
    // The ^FH of a field ends with it.
    {"HexIndicatorOfTheFieldBefore", "^XA^FO0,0^FH^FDx^FS^FO0,9^FD<<V>>_^FS^XZ", "^", "^XA^FO0,0^FH^FDx^FS^FO0,9^FH\\^FD\\5E_^FS^XZ"},
    // A template that moved the command prefix: the new one is escaped, the old one is text.
    {"TemplateWithAnotherCommandPrefix", "^XA^CC++FO0,0+FD<<V>>+FS+XZ", "a+b^c", "^XA^CC++FO0,0+FH_+FDa_2Bb^c+FS+XZ"},
    {"UnicodeFieldGetsHexEscapes", "^XA^FO0,0^FD<<UNICODE V>>^FS^XZ", kUnicodeComComando, "^XA^CI28^FO0,0^FH_^FDAçaí_5EFS^FS^XZ"},
    // Values without command characters are placed as they stand, wherever they are.
    {"PlainValueInAField", "^XA^FO0,0^FD<<V>>^FS^XZ", "PICANHA 1_2 <x>", "^XA^FO0,0^FDPICANHA 1_2 <x>^FS^XZ"},
    {"PlainValueInACommandParameter", "^XA^PQ<<V>>^XZ", "2", "^XA^PQ2^XZ"},
    // Outside a field's data nothing can be escaped: the label is refused.
    {"CommandInACommandParameter", "^XA^PQ<<V>>^XZ", "1^XZ^XA^FDINJ", ""},
    {"CommandInAComment", "^XA^FX<<V>>^FO0,0^FDok^FS^XZ", "~JA", ""},
};

// GoogleTest finds this through the namespace of ValorCaso and shows the case's name instead of
// the struct's raw bytes.
void PrintTo(const ValorCaso &c, std::ostream *os)
{
    *os << c.nome;
}

class ValorNoModelo : public ZplTest, public ::testing::WithParamInterface<ValorCaso>
{
};

} // namespace

TEST_P(ValorNoModelo, ValuesNeverChangeTheLabelsCommands)
{
    const ValorCaso &caso = GetParam();
    // The value takes the whole way through the database: bound as CRACHA, returned as column V,
    // then placed in the template.
    addLayout(950, QStringLiteral("select CAST(:CRACHA AS text) AS \"V\""), QString::fromUtf8(caso.modelo));
    TParametrosEtiquetaList valor;
    valor.Add(QStringLiteral("CRACHA"), DataType::String, QString::fromUtf8(caso.valor));
    // A case with expected bytes must print; one without must be refused, which is the part after
    // the return.
    if (*caso.impresso) {
        EXPECT_TRUE(ImprimeEtiquetaZPL(valor, printer.destination(), QString(), QString(), 950, db.get()));
        ASSERT_TRUE(printer.waitForJobs(1, 5000));
        EXPECT_EQ(printer.jobs().at(0), QByteArray(caso.impresso) + "\r\n");
        return;
    }
    try {
        ImprimeEtiquetaZPL(valor, printer.destination(), QString(), QString(), 950, db.get());
        // ADD_FAILURE does not leave the test, so the check for a stray job at the end still runs.
        ADD_FAILURE() << "printed";
    } catch (const ErroEtiqueta &e) {
        // The message names the column and the layout, the two places where the operator can
        // correct it.
        EXPECT_EQ(e.mensagem(), QStringLiteral("O valor da coluna V contém caracteres de comando da impressora fora de um campo de "
                                               "dados do Layout Etiqueta (950). Por favor verifique."));
    }
    EXPECT_FALSE(printer.waitForJobs(1, 200));
}

INSTANTIATE_TEST_SUITE_P(Casos, ValorNoModelo, ::testing::ValuesIn(kValores),
                         [](const auto &caso) { return std::string(caso.param.nome); });
