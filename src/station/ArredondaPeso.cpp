/*
 * Rounds a weight to a step using integers scaled by powers of ten, so binary fractions do not
 * disturb ties or remainders. The weight and the step pass through their shortest decimal text
 * into Decimal, are rounded and reduced there, and the result returns to double through text.
 * Helpers report values they cannot handle as nullopt, and ArredondaPeso() then hands back the
 * weight unchanged.
 */
#include "station/ArredondaPeso.h"

#include <QByteArray>
#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

__extension__ typedef __int128 Int;

// value = m / 10^scale
struct Decimal
{
    Int m = 0;
    int scale = 0;
};

// A signed 128-bit integer reaches about 1.7e38, so 36 digits fit and a remainder below 10^36 can
// still be doubled in round().
constexpr int kMaxDigits = 36;

std::optional<Int> pow10(int n)
{
    if (n < 0 || n > kMaxDigits)
        return std::nullopt;
    Int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// The decimal the server receives for w: its shortest round-trip text.
std::optional<Decimal> fromDouble(double w)
{
    if (!std::isfinite(w))
        return std::nullopt;
    // Examples: "12.345" gives m = 12345, scale = 3; "1e-05" gives m = 1, scale = 5.
    const QByteArray text = QByteArray::number(w, 'g', QLocale::FloatingPointShortest);
    Decimal d;
    bool negative = false;
    int digits = 0;
    int exponent = 0;
    bool afterPoint = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (++digits > kMaxDigits)
                return std::nullopt;
            d.m = d.m * 10 + (c - '0');
            if (afterPoint)
                ++d.scale;
        } else if (c == 'e' || c == 'E') {
            exponent = std::atoi(text.constData() + i + 1);
            break;
        }
    }
    d.scale -= exponent;
    // A large exponent leaves a negative scale, which is multiplied out so that scale is never
    // negative afterwards: "1.5e+20" has scale 1 - 20 = -19 and becomes 15 * 10^19 with scale 0.
    if (d.scale < 0) {
        const auto p = pow10(-d.scale);
        if (!p || digits - d.scale > kMaxDigits)
            return std::nullopt;
        d.m *= *p;
        d.scale = 0;
    }
    if (negative)
        d.m = -d.m;
    return d;
}

std::optional<Decimal> rescale(Decimal d, int scale)
{
    // Only widening is exact, so a smaller scale is refused instead of dropping digits. 1.5 at
    // scale 3 becomes 1500.
    if (scale < d.scale)
        return std::nullopt;
    const auto p = pow10(scale - d.scale);
    if (!p)
        return std::nullopt;
    return Decimal{d.m * *p, scale};
}

// round(x, places), half away from zero.
std::optional<Decimal> round(Decimal x, int places)
{
    if (x.scale <= places)
        return x;
    const int drop = x.scale - places;
    const auto divisor = pow10(drop);
    // More than 36 digits would be dropped. A value from fromDouble() has at most 36, so it is
    // less than half a unit and rounds to zero.
    if (!divisor)
        return Decimal{0, std::max(places, 0)};
    Int q = x.m / *divisor;
    const Int r = x.m % *divisor;
    const Int twice = (r < 0 ? -r : r) * 2;
    // Division truncates toward zero, so a tie moves q away from zero on the side of x's sign:
    // 12.345 to 2 places has q = 1234, r = 5, and 10 >= 10 makes it 12.35.
    if (twice >= *divisor)
        q += x.m < 0 ? -1 : 1;
    if (places >= 0)
        return Decimal{q, places};
    // Negative places round to tens, hundreds and so on: 1250 with places -2 gives q = 13, then
    // 1300.
    const auto up = pow10(-places);
    if (!up)
        return std::nullopt;
    return Decimal{q * *up, 0};
}

// mod(a, b) with the sign of a; b is never 0 here.
std::optional<Decimal> mod(Decimal a, Decimal b)
{
    const int scale = std::max(a.scale, b.scale);
    const auto x = rescale(a, scale);
    const auto y = rescale(b, scale);
    if (!x || !y || y->m == 0)
        return std::nullopt;
    // At a common scale the integer remainder is the decimal one, and % keeps the dividend's sign:
    // -7.5 mod 2 is -75 % 20 = -15, that is -1.5.
    return Decimal{x->m % y->m, scale};
}

std::optional<Decimal> add(Decimal a, Decimal b)
{
    const int scale = std::max(a.scale, b.scale);
    const auto x = rescale(a, scale);
    const auto y = rescale(b, scale);
    if (!x || !y)
        return std::nullopt;
    return Decimal{x->m + y->m, scale};
}

double toDouble(Decimal d)
{
    const bool negative = d.m < 0;
    Int m = negative ? -d.m : d.m;
    char digits[64];
    int n = 0;
    // Digits come out lowest first, and zero still yields one digit. 128 bits need at most 39, so
    // the buffer suffices.
    do {
        digits[n++] = char('0' + int(m % 10));
        m /= 10;
    } while (m != 0);
    QByteArray text;
    if (negative)
        text += '-';
    for (int i = n - 1; i >= 0; --i)
        text += digits[i];
    // The minus is fixed in the text, so scale must not be negative. Parsing "1235e-2" gives the
    // double for 12.35 without a division of its own.
    text += "e-" + QByteArray::number(d.scale);
    return std::strtod(text.constData(), nullptr);
}

} // namespace

double ArredondaPeso(int decimais, int intervalo, double peso)
{
    if (intervalo != 1 && intervalo != 2 && intervalo != 5)
        return peso;
    if (intervalo == 5 && (decimais < 1 || decimais > 3))
        return peso;
    const double fator = intervalo / std::pow(10.0, decimais);
    const auto w = fromDouble(peso);
    const auto step = fromDouble(fator);
    // A very large decimais makes the power infinite and the step zero, which mod() could not
    // divide by.
    if (!w || !step || step->m == 0)
        return peso;
    const auto rounded = round(*w, decimais);
    if (!rounded)
        return peso;
    const auto remainder = mod(*rounded, *step);
    if (!remainder)
        return peso;
    std::optional<Decimal> result;
    // With two decimals, 12.37 at interval 5 leaves 1237 % 5 = 2 and becomes 12.4, while 12.35 is
    // kept. At interval 2 the remainder 1 is added, giving 12.38.
    if (intervalo == 5)
        result = remainder->m == 0 ? rounded : round(*w, decimais == 1 ? 0 : decimais - 1);
    else
        result = add(*rounded, *remainder);
    return result ? toDouble(*result) : peso;
}

QString ArredondaPesoSql(int intervalo)
{
    // These statements mirror the branches of ArredondaPeso(), so a change to either must be made
    // in both.
    if (intervalo == 5)
        return QStringLiteral("select "
                              "      case when mod(round(:peso,:decimais),:fator_intervalo) = 0 "
                              "           then round(:peso,:decimais)"
                              "           else case :decimais when 1 then round(:peso) else round(:peso, (:decimais - 1)) end"
                              "      end peso"
                              "  from dual");
    if (intervalo == 1 || intervalo == 2)
        return QStringLiteral("select "
                              "      case when mod(round(:peso,:decimais),:fator_intervalo) = 0 "
                              "           then round(:peso,:decimais)"
                              "           else round(:peso,:decimais) + mod(round(:peso,:decimais),:fator_intervalo)"
                              "      end peso"
                              "  from dual");
    return {};
}
