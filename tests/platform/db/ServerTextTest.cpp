/*
 * Holds the parsing of server text to independent references. Numbers pass through
 * expectSameAsLibrary, first from a fixed list of edge cases and then as random decimals, and must
 * match the library bit for bit. Timestamps must equal the value Qt builds from the same text.
 */
#include "platform/db/Exec.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

using karvo::db::parseFloat;
using karvo::db::parseTimestamp;

namespace {

// The library's reading of a number: from_chars, and strtod for what it refuses.
double libraryFloat(const std::string &text)
{
    double v = 0;
    // from_chars takes no leading plus sign or space, so "+1" and " 1" get their 1 from strtod,
    // which also gives 0 for "" and "-".
    if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc())
        v = std::strtod(text.c_str(), nullptr);
    return v;
}

void expectSameAsLibrary(const std::string &text)
{
    const double got = parseFloat(text.c_str(), int(text.size()));
    const double want = libraryFloat(text);
    // Comparing bits tells -0 from 0 and lets a NaN match itself, neither of which == would do.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
        << '"' << text << "\" read as " << got << ", the library reads " << want;
}

} // namespace

// The server's numbers read to the very double the library gives, on the short decimals read
// without it and at every limit of that way: 2^53, 19 digits, 22 after the point.
TEST(ServerTextTest, NumbersReadAsTheLibraryReadsThem)
{
    for (const char *text :
         {"0", "-0", "-0.000", "0.000", "123.250", "0.1", "0.3", "-98.25", "100", "007.50", "1234", "4503599627370497",
          "9007199254740992", "9007199254740993", "-9007199254740993", "900719925474099.3", "0.9007199254740993",
          "1234567890123456789", "12345678901234567890", "0.1234567890123456789", "0.0000000000000000000001",
          "0.00000000000000000000001", "1000000000000000000000.5", "99999999999999999999999999999999.5", "1e+20",
          "1.5e-07", "-2.5E3", "NaN", "Infinity", "-Infinity", "5.", ".5", "-.5", "-", "", "1.2.3", "12abc", "+1",
          " 1"})
        expectSameAsLibrary(text);

    // The fixed seed repeats the same texts on each run, so a mismatch can be reproduced.
    std::mt19937_64 random(20261215);
    for (int k = 0; k < 200'000; ++k) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const int digits = 1 + int(random() % 24);
        // With 5 digits, 2 gives "12.345"; 0 also leaves the point out, through d > 0 below.
        const int point = int(random() % (digits + 1)); // digits before the point; all of them: none
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += '.';
            text += char('0' + random() % 10);
        }
        expectSameAsLibrary(text);
        if (HasFailure())
            break;
    }
}

TEST(ServerTextTest, DateTimesReadTheirYearMonthDayAndTime)
{
    for (const char *text : {"2026-12-15 06:00:02", "0001-01-01 00:00:00", "0099-03-01 12:30:00", "1999-12-31 23:59:59.5",
                             "9999-12-31 23:59:59.999999", "2026-02-28 00:00:00.000001"}) {
        const QString s = QString::fromLatin1(text);
        // Twelve characters keep three decimals, so 23:59:59.999999 is expected as 23:59:59.999,
        // cut and not rounded.
        const QDateTime want(QDate::fromString(s.left(10), Qt::ISODate), QTime::fromString(s.mid(11, 12), Qt::ISODateWithMs));
        ASSERT_TRUE(want.isValid()) << text;
        EXPECT_EQ(parseTimestamp(text, int(qstrlen(text)), false), want) << text;
    }
}
