// The exact text the services receive from our JSON writer.

#include "platform/json/Json.h"

#include "support/TestPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using karvo::json::Array;
using karvo::json::Decimal;
using karvo::json::Object;
using karvo::json::Value;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

struct QuoteCase
{
    const char *input; // UTF-8
    const char *written;
};

// GoogleTest finds this overload by the argument's type and prints a failing case as its expected
// text instead of a dump of the struct's bytes.
void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.written; }

class JsonQuote : public ::testing::TestWithParam<QuoteCase>
{};

TEST_P(JsonQuote, WritesByTheEscapingRules)
{
    EXPECT_EQ(karvo::json::quote(s(GetParam().input)), s(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonQuote,
    ::testing::Values(
        QuoteCase{"AZaz09", "\"AZaz09\""},
        QuoteCase{"!$'()*-._@", "\"!$'()*-._@\""},
        // Blank and accented letter: both escaped, hex digits in upper case.
        QuoteCase{"Jos\xC3\xA9 Silva", "\"Jos\\u00E9\\u0020Silva\""},
        QuoteCase{"a\"b\\c", "\"a\\\"b\\\\c\""},
        QuoteCase{"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        // "/" plain except right after "<".
        QuoteCase{"a/b</c", "\"a/b\\u003C\\/c\""},
        QuoteCase{"12.345.678/0001-90", "\"12.345.678/0001-90\""},
        QuoteCase{",:;{}[]#%&+=?~^`|", "\"\\u002C\\u003A\\u003B\\u007B\\u007D\\u005B\\u005D\\u0023\\u0025\\u0026"
                                       "\\u002B\\u003D\\u003F\\u007E\\u005E\\u0060\\u007C\""},
        QuoteCase{"\x01\x7F", "\"\\u0001\\u007F\""},
        // Outside the basic plane: one escape per UTF-16 unit.
        QuoteCase{"\xF0\x9F\x90\x84", "\"\\uD83D\\uDC04\""},
        QuoteCase{"\xE2\x82\xAC", "\"\\u20AC\""},
        QuoteCase{"", "\"\""}));

TEST(JsonWriter, ObjectKeepsFirstPlaceTakesLastValueAndWritesEveryKind)
{
    Object inner;
    inner.set(s("chave"), Value(s("35")));
    Object o;
    o.set(s("in_peso"), Value(Decimal{287.5}));
    o.set(s("in_nr_banda"), Value(1));
    o.set(s("in_dt_abate"), Value());
    o.set(s("ok"), Value(true));
    o.set(s("no"), Value(false));
    // The array holds a nested object and a negative number, so the expected text below also
    // covers nesting: [{"chave":"35"},-7].
    o.set(s("arr"), Value(Array{Value(inner), Value(qint64(-7))}));
    o.set(s("in_nr_banda"), Value(2)); // again: keeps its place, takes the value
    o.set(s("empty"), Value(Object{}));
    EXPECT_EQ(karvo::json::write(Value(o)),
              s("{\"in_peso\":\"287.50\",\"in_nr_banda\":2,\"in_dt_abate\":null,\"ok\":true,\"no\":false,"
                "\"arr\":[{\"chave\":\"35\"},-7],\"empty\":{}}"));
    EXPECT_EQ(karvo::json::write(Value(Array{})), s("[]"));
}

TEST(JsonWriter, DecimalsHaveOneIntegerDigitAndExactlyTwoDecimals)
{
    const std::pair<double, const char *> cases[] = {
        {1234.5, "1234.50"}, {-1.0, "-1.00"}, {0.5, "0.50"}, {0.0, "0.00"}, {287.499, "287.50"},
        {1234567.891, "1234567.89"}, {-0.001, "0.00"}, {0.125, "0.13"}, {1e9, "1000000000.00"},
        // Not a number (a numeric column may hold NaN) and the infinities: never "nan" or "inf".
        {std::numeric_limits<double>::quiet_NaN(), "0.00"}, {std::numeric_limits<double>::infinity(), "0.00"},
        {-std::numeric_limits<double>::infinity(), "0.00"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(karvo::json::write(Value(Decimal{v})), s("\"") + s(text) + s("\"")) << v;
}

TEST(JsonParse, KeepsMemberOrderAndRoundTripsOurText)
{
    const QString text = s("[{\"serie\":\"1\",\"numero\":\"0\\u0020A\",\"chave\":\"x\"},{\"z\":1.50,\"a\":null,"
                           "\"b\":[true,false,-3]}]");
    const auto v = karvo::json::parse(text);
    // Stops the test here if parsing failed, since the lines below dereference the result.
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->isArray());
    EXPECT_EQ(karvo::json::write(*v), text);
    // The parsed member holds the decoded blank; the escape comes back when the value is written.
    EXPECT_EQ(v->array()->at(0).object()->find(s("numero"))->text(), s("0 A"));
}

TEST(JsonParse, RejectsMalformedText)
{
    // The cases include input that ends too early, a trailing comma, text after the closing
    // bracket, a Unicode escape with two digits, a raw line break inside a string and a number
    // with a leading zero.
    for (const char *bad : {"", "[", "{\"a\":}", "[1,]", "{\"a\" 1}", "\"abc", "[1] x", "\"\\u12\"", "nul",
                            "[\"a\nb\"]", "01x"}) {
        // Declared inside the loop, so a message left by one case cannot satisfy the check of the
        // next.
        QString error;
        EXPECT_FALSE(karvo::json::parse(s(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

} // namespace
