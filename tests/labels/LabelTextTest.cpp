// Label text without a database: template placeholders, old-style expressions and lines,
// number masks, the parameter list and the temporary file's name.

#include "labels/ArquivoEtiqueta.h"
#include "labels/LayoutAntigo.h"
#include "labels/TextoValor.h"
#include "labels/U_EtiquetaZPL.h"

#include "platform/io/Clock.h"

#include "support/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using karvo::db::DataType;

namespace {

struct Column
{
    const char *name;
    QVariant value;
};

// One template with the columns applied to it, in the order listed. The flag unicode is true when
// a <<UNICODE ...>> placeholder is expected to be filled, and what names the case in a failure.
struct FillCase
{
    const char *what;
    const char *templ;
    std::vector<Column> columns;
    const char *expected;
    bool unicode;
};

// Fills the columns into one text one after the other, so a later column also sees what an earlier
// one put in. With A = "<<B>>" and B = "b", "<<A>>" becomes "<<B>>" and then "b"; with the two
// columns in the other order "<<B>>" would stay.
QString fill(const FillCase &c, bool *unicode)
{
    QString text = QString::fromUtf8(c.templ);
    *unicode = false;
    // The call stands on the left of || on purpose: it runs for every column. With the flag on the
    // left, the first unicode column would short-circuit the rest and leave their placeholders
    // unfilled.
    for (const Column &col : c.columns)
        *unicode = PreencheCampoEtiqueta(text, QString::fromUtf8(col.name), col.value) || *unicode;
    return text;
}

} // namespace

TEST(LabelTemplate, FillsPlaceholdersByColumn)
{
    // "Açaí" as UTF-16 little-endian hexadecimal.
    const QString acai = QStringLiteral("41 00 e7 00 61 00 ed 00").remove(QLatin1Char(' '));
    // The hexadecimal holds four UTF-16 units, low byte first: 4100 is U+0041 (A) and e700 is
    // U+00E7 (ç). A <<UNICODE PRODUTO>> placeholder takes the decoded text, while <<PRODUTO>>
    // takes the same value as its sixteen bare digits.
    const FillCase cases[] = {
        {"one placeholder", "^FD<<NOME>>^FS", {{"NOME", QStringLiteral("ABC")}}, "^FDABC^FS", false},
        {"every occurrence", "<<NOME>>-<<NOME>>", {{"NOME", QStringLiteral("x")}}, "x-x", false},
        {"written only in lower case: untouched", "^FD<<nome>>^FS", {{"NOME", QStringLiteral("ABC")}}, "^FD<<nome>>^FS", false},
        {"upper and lower case once each: both", "<<NOME>>/<<nome>>", {{"NOME", QStringLiteral("ABC")}}, "ABC/ABC", false},
        {"a lower-case column name needs its exact placeholder", "<<NOME>>", {{"nome", QStringLiteral("ABC")}}, "<<NOME>>", false},
        {"null is empty", "[<<NOME>>]", {{"NOME", QVariant()}}, "[]", false},
        {"numbers with a decimal comma", "<<PESO>> kg", {{"PESO", 123.5}}, "123,5 kg", false},
        {"no column for a placeholder: stays", "<<OUTRO>>", {{"NOME", QStringLiteral("a")}}, "<<OUTRO>>", false},
        {"unicode column", "^FD<<UNICODE PRODUTO>>^FS", {{"PRODUTO", acai}}, "^FDAçaí^FS", true},
        {"unicode placeholder matched ignoring case once present", "<<UNICODE PRODUTO>><<unicode produto>>",
         {{"PRODUTO", acai}}, "AçaíAçaí", true},
        {"plain and unicode of one column", "<<PRODUTO>>|<<UNICODE PRODUTO>>", {{"PRODUTO", acai}},
         "4100e7006100ed00|Açaí", true},
        {"a value holding a later column's placeholder is filled again", "<<A>>", {{"A", QStringLiteral("<<B>>")}, {"B", QStringLiteral("b")}},
         "b", false},
    };
    for (const FillCase &c : cases) {
        bool unicode = false;
        EXPECT_EQ(fill(c, &unicode), QString::fromUtf8(c.expected)) << c.what;
        EXPECT_EQ(unicode, c.unicode) << c.what;
    }
}

TEST(LabelParameters, LookupIgnoresCaseAndReturnsTheFirstMatch)
{
    TParametrosEtiquetaList list;
    // Add returns the position of the new entry, counted from 0. A name that differs only in case
    // is still added as an entry of its own, which is why the count below is 3 and the 99.0 is
    // present but not reachable by name.
    EXPECT_EQ(list.Add(QStringLiteral("peso"), DataType::Float, 12.5), 0);
    EXPECT_EQ(list.Add(QStringLiteral("PESO"), DataType::Float, 99.0), 1);
    list.Add(QStringLiteral("Cracha"), DataType::String, QStringLiteral("0042"));
    ASSERT_NE(list.GetParam(QStringLiteral("PESO")), nullptr);
    EXPECT_EQ(list.GetParam(QStringLiteral("PESO"))->valor.toDouble(), 12.5);
    EXPECT_EQ(list.GetParam(QStringLiteral("cRACHA"))->valor.toString(), QStringLiteral("0042"));
    EXPECT_EQ(list.GetParam(QStringLiteral("ID_LOTE_ENTRADA")), nullptr);
    EXPECT_EQ(list.Count(), 3);
}

TEST(NumberMask, FollowsTheNumberFormatRules)
{
    struct Case
    {
        double valor;
        const char *mascara;
        const char *texto;
    };
    // Rounding works on the decimal digits, not on the binary value: 1.005 is stored slightly
    // below 1.005 and would give 1,00, but 1,01 is expected. The section is picked after rounding,
    // so 0.001 under 0.00 counts as zero, and -0.001 loses its sign. An empty section falls back
    // to the first one: -5 with "0.00;;'zero'" gives -5,00 with a minus sign, and 0 with an empty
    // third section gives 0,00.
    const Case cases[] = {
        // digit places
        {123, "00000000", "00000123"},
        {7, "000", "007"},
        {1234, "000", "1234"},
        {45, "#####0", "45"},
        {0, "#####", ""},
        {0, "#0", "0"},
        // decimals, grouping, rounding half away from zero on the decimal digits
        {1234567.891, "#,##0.00", "1.234.567,89"},
        {999.5, "#,##0", "1.000"},
        {2.5, "0.##", "2,5"},
        {2, "0.##", "2"},
        {0.125, "0.00", "0,13"},
        {1.005, "0.00", "1,01"},
        {0.5, "#", "1"},
        {-3, "000", "-003"},
        {-0.001, "0.00", "0,00"},
        // literal characters stay where they stand; extra digits go before the first place
        {123456, "000-000", "123-456"},
        {12, "000-000", "000-012"},
        {1234567, "000-000", "1234-567"},
        {12, "###-###", "-12"},
        {5, "CX 000", "CX 005"},
        {12.5, "0.0 kg", "12,5 kg"},
        // quoted text, with the mask's special characters inside
        {42, "\"Nº #;0.\" 0", "Nº #;0. 42"},
        {3, "'caixa' 00", "caixa 03"},
        // sections: positive; negative; zero
        {5, "0.00;(0.00);'zero'", "5,00"},
        {-5, "0.00;(0.00);'zero'", "(5,00)"},
        {0, "0.00;(0.00);'zero'", "zero"},
        {0.001, "0.00;(0.00);'zero'", "zero"},
        {-5, "0.00;;'zero'", "-5,00"},
        {0, "0.00;(0.00)", "0,00"},
        {0, "0.00;(0.00);", "0,00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormataNumero(c.valor, QString::fromUtf8(c.mascara)), QString::fromUtf8(c.texto))
            << c.valor << " with " << c.mascara;
}

TEST(OldStyleLayout, FieldExpressionsByWidthKindAndColumnType)
{
    // The names are written as the query returns them. Fields look them up ignoring case, but the
    // expression must quote the column's own spelling: DATA_ABATE becomes "data_abate", because a
    // quoted name is case-sensitive in SQL.
    const std::vector<ColunaDados> colunas{{QStringLiteral("NOME"), DataType::String},
                                           {QStringLiteral("PESO"), DataType::Float},
                                           {QStringLiteral("data_abate"), DataType::DateTime},
                                           {QStringLiteral("FOTO"), DataType::Bytes}};
    struct Case
    {
        bool fixo;
        const char *tipo;
        const char *conteudo;
        const char *formato;
        int tamanho;
        bool trim;
        const char *expected;
    };
    // Trimming wins over the fixed width: ABC with width 5 and trim gives TRIM without RPAD. In
    // number formats D and G are written as '.' and ',', and TRANSLATE then swaps the two in the
    // result, so the text has a decimal comma whatever the server's locale. A Bytes column or an
    // unknown name yields an empty expression instead of an error.
    const Case cases[] = {
        {true, "C", "AB'C", "", 5, false, " RPAD(NULLIF('AB''C', ''), 5) AS X1"},
        {true, "C", "ABC", "", 5, true, " TRIM('ABC') AS X1"},
        {false, "C", "ABC", "", 5, false, "'ABC' AS X1"},
        {true, "V", "nome", "", 10, false, " RPAD(NULLIF(\"NOME\", ''), 10) AS X1"},
        {false, "V", "NOME", "", 0, true, " TRIM(\"NOME\") AS X1"},
        {true, "V", "PESO", "FM990D00", 8, false,
         " RPAD(NULLIF(TRIM(TRANSLATE(TO_CHAR(\"PESO\", 'FM990.00'), '.,', ',.')), ''), 8) AS X1"},
        {false, "U", "PESO", "9G990", 0, false, " TRANSLATE(TO_CHAR(\"PESO\", '9,990'), '.,', ',.') AS X1UNICODE"},
        {false, "V", "DATA_ABATE", "DD/MM/YYYY", 0, false, " TO_CHAR(\"data_abate\" , 'DD/MM/YYYY') AS X1"},
        {false, "V", "FOTO", "", 0, false, ""},
        {false, "V", "NAO_EXISTE", "", 0, false, ""},
    };
    for (const Case &c : cases) {
        CampoLayout campo;
        campo.ordemRegistro = 1;
        campo.fixo = c.fixo;
        campo.tipo = QString::fromUtf8(c.tipo);
        campo.conteudo = QString::fromUtf8(c.conteudo);
        campo.formato = QString::fromUtf8(c.formato);
        campo.tamanho = c.tamanho;
        campo.eliminaEspaco = c.trim;
        bool unicode = false;
        EXPECT_EQ(montaCampoLayout(campo, colunas, &unicode), QString::fromUtf8(c.expected)) << c.conteudo << " " << c.tipo;
        // The flag follows the field's kind alone: it is true for "U" and stays false for the
        // others, also when the expression comes back empty.
        EXPECT_EQ(unicode, std::string(c.tipo) == "U") << c.conteudo;
    }
}

TEST(OldStyleLayout, StatementAndLines)
{
    // Without fields the statement still selects one column, LINHA. The line break before the
    // closing parenthesis matters: without it the trailing "-- x" comment of the inner query would
    // swallow the parenthesis and the alias.
    EXPECT_EQ(MontaSqlLayoutAntigo({}, QStringLiteral("select 1 a -- x")),
              QStringLiteral("SELECT NULL LINHA FROM (select 1 a -- x\n) LAYOUT_DADOS"));
    EXPECT_EQ(MontaSqlLayoutAntigo({QStringLiteral("'A' AS X1"), QStringLiteral(" 'B' AS X2")}, QStringLiteral("select 1")),
              QStringLiteral("SELECT 'A' AS X1, \r 'B' AS X2   FROM (select 1\n) LAYOUT_DADOS"));

    // Record 1: constant ABC of width 5, then NOME of width 10; record 2: one field.
    const std::vector<LinhaCompilada> linha{{{QStringLiteral("x1"), QStringLiteral("ABC  ")},
                                             {QStringLiteral("x1_1"), QStringLiteral("Maria     ")},
                                             {QStringLiteral("x2"), QStringLiteral("  fim ")}}};
    // x1 and x1_1 both belong to record 1 and are joined into one line, x2 starts the next. Only
    // the ends of a finished line are trimmed, so the padding between ABC and Maria survives while
    // the padding after Maria goes.
    EXPECT_EQ(LinhasLayoutAntigo(linha), (QStringList{QStringLiteral("ABC  Maria"), QStringLiteral("fim")}));

    const QString hex = QStringLiteral("e700e300"); // "çã"
    // Only the column whose name ends in unicode is decoded from hexadecimal; its neighbours pass
    // through as they are, and the fields join into one text in column order.
    const std::vector<LinhaCompilada> unicode{{{QStringLiteral("x1"), QStringLiteral("^FD")},
                                               {QStringLiteral("x1unicode"), hex},
                                               {QStringLiteral("x1_1"), QStringLiteral("^FS")}}};
    EXPECT_EQ(TextoLayoutUnicode(unicode), QStringLiteral("^FDçã^FS"));
}

TEST(LabelFile, NameClashesTakeTheTimeAndTwelveClashesGiveUp)
{
    QTemporaryDir temp;
    // The folder of the label files is derived from this variable, so the test writes below its
    // own temporary directory and starts without any existing label file.
    qputenv("XDG_RUNTIME_DIR", temp.path().toLocal8Bit());
    karvo::io::FixedClock clock(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
    karvo::io::Clock::install(&clock);

    const NomeArquivoEtiqueta livre = EscolheArquivoEtiqueta(QStringLiteral("123"));
    EXPECT_TRUE(livre.livre);
    EXPECT_EQ(livre.caminho, temp.path() + QStringLiteral("/karvo/KARVO/etiqueta_123"));
    EXPECT_TRUE(livre.reservado && QFileInfo::exists(livre.caminho)) << "the chosen name is taken at once";

    // The first print still holds its file.
    const NomeArquivoEtiqueta comHora = EscolheArquivoEtiqueta(QStringLiteral("123"));
    EXPECT_TRUE(comHora.livre);
    // The suffix is the installed clock's time as day, month, two-digit year, hour, minute and
    // second: 9 March 2024, 14:05:07 gives 090324_14_05_07.
    EXPECT_EQ(comHora.caminho, livre.caminho + QStringLiteral("090324_14_05_07"));

    // The clock stands still: every timed name exists.
    int esperas = 0;
    // The callback is run for each wait between tries; here it only counts, and since the clock
    // does not move, no wait can produce a new name.
    const NomeArquivoEtiqueta ocupado = EscolheArquivoEtiqueta(QStringLiteral("123"), [&] { ++esperas; });
    EXPECT_FALSE(ocupado.livre);
    EXPECT_EQ(esperas, 10);

    // A box number never leads out of the folder.
    EXPECT_EQ(EscolheArquivoEtiqueta(QStringLiteral("../../etc/x")).caminho,
              temp.path() + QStringLiteral("/karvo/KARVO/etiqueta_______etc_x"));

    // The installed clock is a local object, so it has to be taken out before it goes out of
    // scope. The checks above are EXPECT, not ASSERT, so a failed one still reaches these two
    // lines.
    karvo::io::Clock::install(nullptr);
    qunsetenv("XDG_RUNTIME_DIR");
}

// Prints of one box number at the same moment (label threads of a station, stations sharing a
// computer) never get the same file.
TEST(LabelFile, PrintsAtTheSameMomentNeverShareAName)
{
    QTemporaryDir temp;
    qputenv("XDG_RUNTIME_DIR", temp.path().toLocal8Bit());
    karvo::io::FixedClock clock(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
    karvo::io::Clock::install(&clock);

    constexpr int kPrints = 8;
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<NomeArquivoEtiqueta> nomes(kPrints);
    std::atomic<int> prontos{0};
    std::vector<std::thread> prints;
    for (int i = 0; i < kPrints; ++i)
        prints.emplace_back([&, i] {
            // A starting gate: each thread counts itself in and spins until all eight are there,
            // so that the calls really overlap. i is captured by value because the loop goes on
            // changing it.
            ++prontos;
            while (prontos < kPrints) {
            }
            nomes[i] = EscolheArquivoEtiqueta(QStringLiteral("777"));
        });
    // All threads must be joined before nomes is read, and before the clock they use is taken out.
    for (std::thread &t : prints)
        t.join();
    QStringList livres;
    for (const NomeArquivoEtiqueta &n : nomes)
        if (n.livre)
            livres << n.caminho;
    // The box's own name and its one timed name (the clock stands still): two prints get a file.
    EXPECT_EQ(livres.size(), 2) << livres.join(QLatin1Char(' ')).toStdString();
    // A set drops duplicates, so equal sizes mean that no path was handed out twice.
    EXPECT_EQ(QSet<QString>(livres.begin(), livres.end()).size(), livres.size());

    karvo::io::Clock::install(nullptr);
    qunsetenv("XDG_RUNTIME_DIR");
}
