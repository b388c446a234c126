/*
 * Walks a byte string once from front to back, turning it into text that shows the bytes with no
 * printable form by name. readableBytes decides on each byte or sequence, utf8Sequence checks
 * whether a multi-byte character starts there, and named writes the rest.
 */
#include "panel/ReadableBytes.h"

#include <array>

namespace karvo::panel {

namespace {

// Indexed by the byte's value, so the order is fixed: 0x1B is 27 and gives "ESC".
constexpr std::array<const char *, 32> kControls{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

QString named(unsigned char b)
{
    if (b < kControls.size())
        return QLatin1Char('<') + QLatin1String(kControls[b]) + QLatin1Char('>');
    if (b == 0x7F)
        return QStringLiteral("<DEL>");
    return QStringLiteral("<x%1>").arg(QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

// The length of the well-formed UTF-8 sequence that starts at i (0 when there is none), with the
// code point it encodes.
int utf8Sequence(const QByteArray &bytes, qsizetype i, char32_t &codePoint)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 are left out because they could only start an overlong form; 0x80 to 0xBF
    // never start a character.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // For C3 A9 the loop gives (3 << 6) | 0x29 = 0xE9, above the least of 0x80, so it passes. E0
    // 80 80 would give 0, below 0x800, and is refused, as are surrogates.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

} // namespace

QString readableBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
            out += QLatin1Char(char(b));
            ++i;
        } else if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += QLatin1Char('\n');
            i += 2;
        } else if (char32_t cp = 0; b >= 0x80 && utf8Sequence(bytes, i, cp) > 0) {
            const int length = utf8Sequence(bytes, i, cp);
            // A valid character that cannot be seen is named byte by byte: C2 85 becomes
            // "<xC2><x85>".
            if (QChar::isPrint(cp))
                out += QString::fromUcs4(&cp, 1);
            else
                for (int k = 0; k < length; ++k)
                    out += named(static_cast<unsigned char>(bytes[i + k]));
            i += length;
        } else {
            // Moves on by one byte only, so a broken sequence costs its first byte and reading
            // picks up again at the next.
            out += named(b);
            ++i;
        }
    }
    return out;
}

} // namespace karvo::panel
