// The forms numbers, dates and times take on the screens in each session language.

#include "platform/lang/Formats.h"

#include <gtest/gtest.h>

namespace {

using karvo::lang::Formats;

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

// One row holds a value, a mask and the text expected in each language. Portuguese and Spanish
// have separate columns, although they agree in the rows below, so a change to one of them shows
// here.
struct Masked
{
    double value;
    const char *mask;
    const char *portuguese, *spanish, *english;
};

// The station's displays ("0000.0" for gross and net, "0.0" for the tare) and the grids' weights
// ("##,###,##0.0").
const Masked kMasked[] = {
    {0, "0000.0", "0000,0", "0000,0", "0000.0"},
    {184, "0000.0", "0184,0", "0184,0", "0184.0"},
    {-2.5, "0000.0", "-0002,5", "-0002,5", "-0002.5"},
    {12345.6, "0000.0", "12345,6", "12345,6", "12345.6"},
    {-0.04, "0000.0", "0000,0", "0000,0", "0000.0"},   // rounds to zero: no minus
    {2.25, "0.0", "2,3", "2,3", "2.3"},                // halves away from zero
    {0.15, "0.0", "0,2", "0,2", "0.2"},
    {-2.5, "0.0", "-2,5", "-2,5", "-2.5"},
    {1234.5, "##,###,##0.0", "1.234,5", "1.234,5", "1,234.5"},
    {1234567.25, "##,###,##0.0", "1.234.567,3", "1.234.567,3", "1,234,567.3"},
    {111, "##,###,##0.0", "111,0", "111,0", "111.0"},
    {0.5, "##,###,##0.0", "0,5", "0,5", "0.5"},
    {-1500, "##,###,##0.0", "-1.500,0", "-1.500,0", "-1,500.0"},
    {15000, ",0", "15.000", "15.000", "15,000"},
};

TEST(Formats, MasksInTheThreeLanguages)
{
    for (const Masked &c : kMasked) {
        // The loop runs the same three checks on each row, so the trace gives the mask and value
        // of the row that failed.
        SCOPED_TRACE(std::string(c.mask) + " " + std::to_string(c.value));
        EXPECT_EQ(Formats(karvo::lang::kPortuguese).masked(c.value, s(c.mask)), s(c.portuguese));
        EXPECT_EQ(Formats(karvo::lang::kSpanish).masked(c.value, s(c.mask)), s(c.spanish));
        EXPECT_EQ(Formats(karvo::lang::kEnglish).masked(c.value, s(c.mask)), s(c.english));
    }
}

TEST(Formats, PlainNumbersKeepTheirDigitsWithoutGrouping)
{
    // There is no Spanish column: Spanish is checked against the Portuguese text. 10000000 keeps
    // its digits, while 4.59e21 goes to exponent form, where the decimal sign still follows the
    // language: 4,59e+21.
    const struct
    {
        double value;
        const char *portuguese, *english;
    } cases[] = {{1234, "1234", "1234"}, {12.5, "12,5", "12.5"}, {-0.125, "-0,125", "-0.125"}, {0, "0", "0"},
                 {2403, "2403", "2403"}, {10000000, "10000000", "10000000"}, {4.59e21, "4,59e+21", "4.59e+21"}};
    for (const auto &c : cases) {
        EXPECT_EQ(Formats(karvo::lang::kPortuguese).plain(c.value), s(c.portuguese));
        EXPECT_EQ(Formats(karvo::lang::kSpanish).plain(c.value), s(c.portuguese));
        EXPECT_EQ(Formats(karvo::lang::kEnglish).plain(c.value), s(c.english));
    }
}

TEST(Formats, DatesAndTimesAreTheSameInEveryLanguage)
{
    // One-digit day, month, hour and minute show the zero padding. The 59 seconds show that the
    // short form cuts and does not round: 09:05:59 gives 09:05, not 09:06.
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 59));
    for (int language : {karvo::lang::kPortuguese, karvo::lang::kSpanish, karvo::lang::kEnglish}) {
        const Formats f(language);
        EXPECT_EQ(f.date(t.date()), s("07/03/2026"));
        EXPECT_EQ(f.dateTime(t), s("07/03/2026 09:05"));
        EXPECT_EQ(f.dateTime(t, true), s("07/03/2026 09:05:59"));
        EXPECT_EQ(f.time(t.time()), s("09:05"));
        EXPECT_EQ(f.date(QDate()), QString());
    }
}

TEST(Formats, UnknownLanguagesAndNoDispatcherArePortuguese)
{
    // Neither 0 nor 7 is accepted as a language. The first check reads the code that was chosen,
    // the second the separators it leads to.
    EXPECT_EQ(Formats(0).language(), karvo::lang::kPortuguese);
    EXPECT_EQ(Formats(7).number(1234.5, 1), s("1.234,5"));
    EXPECT_EQ(Formats::of(nullptr).language(), karvo::lang::kPortuguese);
    // With a dispatcher, the language active when of() is called decides. The second argument of
    // number() is the count of decimals; passing false as the third drops the grouping, so 1,234.5
    // becomes 1234.5.
    karvo::lang::LanguageDispatcher d;
    d.setActiveLanguage(karvo::lang::kEnglish);
    EXPECT_EQ(Formats::of(&d).number(1234.5, 1), s("1,234.5"));
    EXPECT_EQ(Formats::of(&d).number(1234.5, 1, false), s("1234.5"));
}

} // namespace
