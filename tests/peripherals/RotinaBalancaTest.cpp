// Reading streams against the (weight, stable, processed) sequence the scale routine must give.

#include "peripherals/RotinaBalanca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using karvo::peripherals::TBalanca;

namespace {

// Runs tables of scale readings through TBalanca and checks the weight, the stable flag and the
// processed flag after each one. A StreamCase pairs a Config, which configure() copies into a new
// TBalanca, with readings that must run in order, because a refused reading keeps the earlier
// weight and equal readings are counted. A FrameCase tests the step before that, where
// geraStringLeitura cuts fixed-length frames out of raw chunks. Positions in Config count from 1,
// and outside the bracketed protocol the weight field is scaled down by casas decimal places.
// Single tests cover the moving weight field, extreme decimal counts and the saturating counter.
struct Config
{
    int16_t posEstab = 0;
    std::string carEstavel;
    int16_t posPeso = 0;
    int16_t tamPeso = 0;
    int16_t casas = 0;
    // 1 goes by the stability character and 0 by repetition. Another value, such as 2, never
    // reports a stable weight in the case below that sets it.
    int16_t utilizaEstab = 0;
    int16_t qtdVerif = 0;
    int16_t formaEnvio = 0;
    int16_t posIndicador = 0;
    // For a whole reading this is the length required: shorter ones are refused and longer ones
    // cut, while 0 turns the check off. For framing, 0 means the default of 25 characters.
    int16_t tamanhoBuffer = 0;
    int16_t protocolo = 0;
    bool prt1 = false;
    char separator = '.';
    // 0 means the layout has no separate sign position; a sign may still stand inside the weight
    // field.
    int16_t posSinal = 0;
    std::string negativos;
};

// One reading and the state expected right after it. When processada is false the weight is still
// compared, and must be the one kept from earlier readings.
struct Step
{
    std::string reading;
    double peso;
    bool estavel;
    bool processada;
};

struct StreamCase
{
    // Also becomes the test's name, so it must be unique in its table and made of characters
    // GoogleTest accepts in names.
    const char *name;
    Config cfg;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it, a failure would
// show the struct as raw bytes.
void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

// Passes on every field of Config, zeros included, so no case depends on the values TBalanca
// starts with. A field added to Config needs its setter here, or the cases that set it test
// nothing.
void configure(TBalanca &b, const Config &c)
{
    b.setPosicaoCaracterEstabilizacao(c.posEstab);
    b.setCaracterPesoEstavel(c.carEstavel);
    b.setPosicaoInicioPeso(c.posPeso);
    b.setTamanhoPeso(c.tamPeso);
    b.setCasasDecimaisPeso(c.casas);
    b.setUtilizaEstabilizacaoBalanca(c.utilizaEstab);
    b.setQuantidadeVerificacoesPeso(c.qtdVerif);
    b.setFormaEnvioPeso(c.formaEnvio);
    b.setPosicaoInicioIndicadorPesagem(c.posIndicador);
    b.setTamanhoBuffer(c.tamanhoBuffer);
    b.setProtocoloCapturaPeso(c.protocolo);
    b.setUtilizaProtocoloPrt1(c.prt1);
    b.setDecimalSeparator(c.separator);
    b.setPosicaoSinalPeso(c.posSinal);
    b.setCaracteresPesoNegativo(c.negativos);
}

// Stability character 'S' at 1, weight at 2 with 6 characters and 1 decimal.
Config charStable()
{
    Config c;
    c.posEstab = 1;
    c.carEstavel = "S";
    c.posPeso = 2;
    c.tamPeso = 6;
    c.casas = 1;
    c.utilizaEstab = 1;
    return c;
}

// Stability by repetition: 4-character weight at 1, no decimals.
Config repeated(int16_t times)
{
    // utilizaEstab stays 0, which selects the repetition rule. The count leaves out the first
    // reading: with 3, the fourth equal reading is the first stable one.
    Config c;
    c.posPeso = 1;
    c.tamPeso = 4;
    c.qtdVerif = times;
    return c;
}

// Readings that start with a weighing number, as in "0007 001500". posPeso stays unset because the
// routine works out where the weight starts from the length of that number. The first reading with
// a new number reports 0 as stable, and the weight follows with the next reading.
Config sequence()
{
    Config c;
    c.formaEnvio = 1;
    c.qtdVerif = 1;
    c.posIndicador = 1;
    c.tamPeso = 6;
    c.casas = 1;
    c.utilizaEstab = 1;
    c.carEstavel = "S";
    return c;
}

// Readings such as "[12.5]", where the brackets mark the weight and no positions are needed. A
// value must arrive three times in a row before it becomes the weight and counts as processed;
// until then the old weight stays, though the stable flag already follows the new reading. A
// leading U marks it unstable.
Config bracketed(int16_t utilizaEstab = 1, int16_t qtdVerif = 0)
{
    Config c;
    c.protocolo = 2;
    c.utilizaEstab = utilizaEstab;
    c.qtdVerif = qtdVerif;
    return c;
}

// Takes the base by value, so f changes a copy and the result can be used directly inside the
// table's initializer.
template <typename F> Config with(Config c, F f)
{
    f(c);
    return c;
}

// The length is given because construction from a plain literal would stop at the NUL. The literal
// is split because "\0120" would read as the octal escape \012 followed by "0".
const std::string kNul("S00\0"
                       "120",
                       7);

// Steps of a case build on each other, so adding or moving one changes what later ones must give.
// In RepeatedReadings, for instance, "0101" after five times "0100" starts the count again and is
// unstable.
const StreamCase kCases[] = {
    {"LengthCheck",
     with(charStable(),
          [](Config &c) {
              // The weight takes characters 5 to 10: "S000001234" gives "001234", which is 123.4
              // with one decimal. The 9-character reading is refused whole, so its 'M' doesn't
              // clear the stable flag.
              c.tamanhoBuffer = 10;
              c.posPeso = 5;
          }),
     {
         {"S000001234", 123.4, true, true},
         {"M00000999", 123.4, true, false},   // 9 characters: previous result kept
         {"S00000567899", 567.8, true, true}, // 12 characters: the last two are ignored
         {"M000005678", 567.8, false, true},
         {"", 567.8, false, false},
     }},
    {"StabilityCharacter",
     with(charStable(),
          [](Config &c) {
              // In "PS0012345" the 'S' is at 2 and the field from 3 is "0012345", so 1234.5.
              // Leading line breaks put "\n" at 2, which costs the stable flag but not the weight.
              c.posEstab = 2;
              c.posPeso = 3;
              c.tamPeso = 7;
          }),
     {
         {"PS0012345", 1234.5, true, true},
         {"PM0012345", 1234.5, false, true},
         {"PS0012345\r\n", 1234.5, true, true},
         {"\r\nPS0012345", 1234.5, false,
          true}, // the character is counted as received, the weight without line breaks
         {"PS012,345", 1234.5, true, true},
     }},
    {"ShortReadingWithoutStabilityCharacter",
     with(charStable(),
          [](Config &c) {
              // Position 9 lies past the end of the 7-character reading. A missing character must
              // not match an empty setting, so the reading is unstable, yet its weight still
              // counts.
              c.carEstavel.clear();
              c.posEstab = 9;
          }),
     {
         {"S001000", 100.0, false, true},
     }},
    {"RepeatedReadings",
     repeated(3),
     {
         {"0100", 100, false, true},
         {"0100", 100, false, true},
         {"0100", 100, false, true},
         {"0100", 100, true, true}, // fourth equal reading: three repetitions
         {"0100", 100, true, true},
         {"0101", 101, false, true}, // a different weight starts over
         {"0101", 101, false, true},
     }},
    {"InvalidFieldRepeatsLastWeight",
     repeated(1),
     {
         {"0050", 50, false, true},
         {"ab12", 50, true, true}, // not numeric: counts as a repetition of 50
         {"00 1", 50, true, true}, // passes the digit test, fails conversion
         {"0-12", 50, true, true}, // a sign inside the digits fails the digit test
         {kNul.substr(3, 4), 50, true, true},
         {"", 50, true, true},
         {"0.07", 7, false, true},  // the first "." is dropped before conversion
         {"1.2.", 12, false, true}, // one "." left: a decimal point
     }},
    {"SignInTheWeightField",
     with(charStable(), [](Config &c) { c.tamPeso = 7; }),
     {
         {"S-001205", -120.5, true, true},
         {"S+001205", 120.5, true, true},
         {"S -01205", -120.5, true, true}, // blanks before the sign
         {"S-  1205", -120.5, true, true}, // blanks between the sign and the digits
         {"S-0000,0", 0, true, true},      // minus zero is zero
         {"M-001210", -121.0, false, true},
         {"S00-1205", -121.0, true, true}, // a sign after a digit: the field is refused
         {"S--01205", -121.0, true, true}, // two signs: refused
         {"S0001205", 120.5, true, true},
     }},
    {"NegativeFlagOfTheLayout",
     with(charStable(),
          [](Config &c) {
              // "ST,GS,-0120.5": the sign at 7, the weight at 8.
              c.posEstab = 1;
              // For "ST,GS,-0120.5kg" the field is "0120.5". Its point is dropped, giving 01205
              // and then 120.5, and the '-' at 7 makes it negative.
              c.posPeso = 8;
              c.tamPeso = 6;
              c.posSinal = 7;
              c.negativos = "-";
          }),
     {
         {"ST,GS,-0120.5kg", -120.5, true, true},
         {"ST,GS,+0120.5kg", 120.5, true, true},
         {"ST,GS, 0120.5kg", 120.5, true, true},
         {"US,GS,-0000.0kg", 0, false, true},
         {"ST,GS", 0, true, true}, // too short for the flag and the weight: the previous weight
     }},
    {"NegativeFlagCharacterSet",
     with(charStable(),
          [](Config &c) {
              // A status byte whose bit 2 is the sign: '2', '6', ':', '>' ... mean negative.
              c.posEstab = 3;
              // Character 3 serves both rules here. In "112001205" it is '2', which is not the
              // stable '0' but is in the negative set, so the result is -120.5 and unstable.
              c.carEstavel = "0";
              c.posPeso = 4;
              c.posSinal = 3;
              c.negativos = "2367:;>?";
          }),
     {
         {"110001205", 120.5, true, true},
         {"112001205", -120.5, false, true},
         {"11:001205", -120.5, false, true},
         {"118001205", 120.5, false, true},
         {"11>-01205", -120.5, false, true}, // flag and a minus: still negative once
     }},
    {"DecimalSeparatorOfTheWorkstation",
     with(repeated(1),
          [](Config &c) {
              // "12,345" loses its comma and 12345 with three decimals gives 12.345. "1.2.34"
              // can't be read, so it repeats 12.345, and that repetition makes it stable.
              c.separator = ',';
              c.tamPeso = 6;
              c.casas = 3;
          }),
     {
         {"12,345", 12.345, false, true},
         {"1.2.34", 12.345, true, true}, // "12.34" is no number with a comma separator
     }},
    {"NulBytesAreCharacters",
     with(charStable(), [](Config &c) { c.tamPeso = 6; }),
     {
         {"S001200", 120.0, true, true},
         {kNul, 120.0, true, true},
         {std::string("\0"
                      "001300",
                      7),
          130.0, false, true},
     }},
    {"SequenceIndicator",
     sequence(),
     {
         {"0007 001500", 0, true, true}, // a new weighing: empty scale once
         {"0007 001500\r\n", 150.0, true, true},
         {"0007 001510", 151.0, true, true},
         {"0008 001510", 0, true, true},
         {"0008 001520", 152.0, true, true},
         {"xx", 152.0, true, true}, // unreadable indicator: same weighing, weight kept
     }},
    {"SequenceIndicatorWithoutAnyStabilityRule",
     with(sequence(),
          [](Config &c) {
              // With both rules off, the zero reported for a new weighing number is still stable,
              // but the weight after it is not.
              c.qtdVerif = 0;
              c.utilizaEstab = 0;
          }),
     {
         {"0001 000100", 0, true, true},
         {"0001 000100", 10.0, false, true},
     }},
    {"Protocol1ForcesStable",
     with(repeated(0), [](Config &c) { c.prt1 = true; }),
     {
         {"0100", 100, true, true},
     }},
    {"UnknownStabilitySwitchIsNeverStable",
     with(charStable(),
          [](Config &c) {
              // Both rules would otherwise be met: the 'S' matches, and the second reading repeats
              // the first.
              c.utilizaEstab = 2;
              c.qtdVerif = 1;
          }),
     {
         {"S001000", 100.0, false, true},
         {"S001000", 100.0, false, true},
     }},
    {"BracketedStable",
     bracketed(),
     {
         {"[12.5]", 0, true, false},
         {"[12.5]", 0, true, false},
         {"[12.5]\r\n", 12.5, true, true}, // third equal reading confirms
         {"[12.5]", 12.5, true, true},
         {"[U12.7]", 12.5, false, false},
         {"[U12.7]", 12.5, false, false},
         {"[U12.7]", 12.7, false, true},
         {"[-3]", 12.7, true, false},
     }},
    {"BracketedRejectedShapes",
     bracketed(),
     {
         {"[[12.5]]", 0, false, false},
         {"12.5.1", 0, false, false},
         {"[1U2.5]", 0, false, false},
         {"[UU1]", 0, false, false},
         {"[ 12.5]", 0, false, false},
         {"[ 12.5]", 0, false, false},
         {"[ 12.5]", 12.5, false, true}, // a blank first is never stable
     }},
    {"BracketedEmptyIsNotANewResult",
     bracketed(),
     {
         {"[U10]", 0, false, false},
         {"[U10]", 0, false, false},
         {"[U10]", 10, false, true},
         {"[250]", 10, true, false},
         {"[]", 10, true, false}, // nothing inside: previous result, not reported as new
         {"", 10, true, false},
     }},
    {"BracketedRepetitionRule",
     bracketed(0, 2),
     {
         {"[5]", 0, false, false},
         {"[5]", 0, false, false},
         {"[5]", 5, false, true},
         {"[5]", 5, false, true},
         {"[5]", 5, false, true},
         {"[5]", 5, true, true},
     }},
    {"BracketedGarbageNumber",
     bracketed(),
     {
         {"[7]", 0, true, false},
         {"[7]", 0, true, false},
         {"[7]", 7, true, true},
         {"[7x]", 0, true, false}, // unreadable value: not confirmed
     }},
};

class ReadingStream : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(ReadingStream, GivesExpectedResults)
{
    const StreamCase &c = GetParam();
    // One object for the whole case, since the kept weight and the repetition count must carry
    // over between steps.
    TBalanca b;
    configure(b, c.cfg);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &s = c.steps[i];
        b.processarString(s.reading);
        // Lasts until the end of this pass of the loop, so a failure in the checks below names the
        // reading, counted from 1.
        SCOPED_TRACE(testing::Message() << "reading " << i + 1 << " '" << s.reading << "'");
        // Compared with a small tolerance, as decimals such as 123.4 have no exact binary form.
        EXPECT_DOUBLE_EQ(b.Peso(), s.peso);
        EXPECT_EQ(b.PesoEstavel(), s.estavel);
        EXPECT_EQ(b.StringProcessada(), s.processada);
    }
}

INSTANTIATE_TEST_SUITE_P(TBalanca, ReadingStream, ::testing::ValuesIn(kCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(TBalanca, SequenceIndicatorMovesTheWeightField)
{
    TBalanca b;
    configure(b, sequence());
    // The number and its blank, "00012 ", take six characters, so the weight starts at 7 and its
    // six characters are "001234". The final 5 is left out.
    b.processarString("00012 0012345");
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 6);
    EXPECT_EQ(b.PosicaoInicioPeso(), 7);
    EXPECT_EQ(b.vSeqPesagemAnterior, 12);
    // The first reading with a new number reports an empty scale, so the same text is needed again
    // to get 123.4.
    b.processarString("00012 0012345");
    EXPECT_DOUBLE_EQ(b.Peso(), 123.4);
}

TEST(TBalanca, ExtremeDecimalCountsNeverGiveAnInfiniteWeight)
{
    // A double ends near 1.8e308, so ten to the power of 400 overflows and to the power of -400
    // becomes zero. Scaling by either could give infinity; the test requires a finite weight,
    // whatever its value.
    for (int16_t casas : {int16_t(-32768), int16_t(-400), int16_t(400), int16_t(32767)}) {
        TBalanca b;
        Config c = repeated(1);
        c.casas = casas;
        configure(b, c);
        b.processarString("1234");
        EXPECT_TRUE(std::isfinite(b.Peso())) << casas;
    }
}

TEST(TBalanca, RepetitionCounterSaturates)
{
    TBalanca b;
    configure(b, repeated(1));
    b.processarString("0100");
    // Set one below the limit: the next equal reading reaches the maximum and the one after must
    // leave it there. Going past it would be signed overflow, and a negative count would lose the
    // stable flag.
    b.QuantidadeVezesPesoVerificado = std::numeric_limits<int32_t>::max() - 1;
    b.processarString("0100");
    b.processarString("0100");
    EXPECT_EQ(b.QuantidadeVezesPesoVerificado, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(b.PesoEstavel());
}

struct FrameCase
{
    const char *name;
    // Wider than a byte so that a case can pass a code no character can have.
    int32_t startCode;
    int16_t tamanhoBuffer;
    std::vector<std::string> chunks;
    std::vector<std::string> frames; // result of each chunk
    // What must still be buffered after the last chunk.
    std::string remaining;
};

void PrintTo(const FrameCase &c, std::ostream *os)
{
    *os << c.name;
}

// Text before the start character is dropped, and the start character isn't part of the frame. In
// PartialFrameKeepsStartCharacter, "0123", "45678" and "9" add up to the 10 characters needed, so
// the third chunk returns them and the new start character stays buffered. Code 0x0102 must match
// neither the byte 0x02 nor the pair of bytes. Literals are split after "\x02" because a hex
// escape takes in all hex digits that follow.
const FrameCase kFrames[] = {
    {"DefaultLength",
     2,
     0,
     {"ab", "\x02"
            "0123456789012345678901234ABCDE"},
     {"", "0123456789012345678901234"},
     "ABCDE"},
    {"PartialFrameKeepsStartCharacter",
     2,
     10,
     {"garbage-garbage\x02"
      "0123",
      "45678", "9\x02"},
     {"", "", "0123456789"},
     "\x02"},
    {"ShortChunksWait",
     2,
     10,
     {"\x02"
      "01",
      "234"},
     {"", ""},
     "\x02"
     "01234"},
    {"NoStartCharacterKeepsLast200",
     2,
     0,
     {std::string(150, 'a') + std::string(150, 'b')},
     {""},
     std::string(50, 'a') + std::string(150, 'b')},
    {"NulAsStartCharacter", 0, 3, {std::string("x\0abc\0d", 7)}, {"abc"}, std::string("\0d", 2)},
    {"StartCodeOutsideByteRange",
     0x0102,
     3,
     {"\x02\x01"
      "abc"},
     {""},
     "\x02\x01"
     "abc"},
    {"NegativeLengthNeverFrames",
     2,
     -5,
     {"ab\x02"
      "cd"},
     {""},
     "\x02"
     "cd"},
};

class FrameAssembly : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(FrameAssembly, CutsFrames)
{
    const FrameCase &c = GetParam();
    TBalanca b;
    b.setCaracterInicioString(c.startCode);
    b.setTamanhoBuffer(c.tamanhoBuffer);
    // Stops the test here, because the loop uses the chunk index on frames and would read past its
    // end.
    ASSERT_EQ(c.chunks.size(), c.frames.size());
    for (std::size_t i = 0; i < c.chunks.size(); ++i)
        EXPECT_EQ(b.geraStringLeitura(c.chunks[i]), c.frames[i]) << "chunk " << i + 1;
    EXPECT_EQ(b.frameBuffer(), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(TBalanca, FrameAssembly, ::testing::ValuesIn(kFrames),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(TBalanca, SomenteNumerosKeepsDigitsInOrder)
{
    // The length of 10 takes the text past the NUL, and the 5 after it shows that the scan goes
    // on. The literal is split because "\05" would be a single character.
    EXPECT_EQ(karvo::peripherals::SomenteNumeros(std::string_view("a1-2.3 4\0"
                                                                  "5",
                                                                  10)),
              "12345");
    EXPECT_EQ(karvo::peripherals::SomenteNumeros(""), "");
}

} // namespace
