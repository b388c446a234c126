/*
 * Turns label text into the bytes of a code page, using Qt for UTF-8 and iconv for other names.
 * The conversion loop resumes from wherever iconv stopped, after replacing a rejected character or
 * enlarging the output.
 */
#include "platform/print/TextEncoding.h"

#include "platform/print/PrintError.h"

#include <cerrno>

#include <iconv.h>

namespace karvo::print {

// Ignores case, outer spaces, hyphens and underscores, so " utf_8 " and "UTF-8" both match.
bool isUtf8(const QString &codePage)
{
    QString n = codePage.trimmed().toUpper();
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('_'));
    return n == QLatin1String("UTF8");
}

QByteArray encodeText(const QString &text, const QString &codePage)
{
    if (isUtf8(codePage))
        return text.toUtf8();
    const QByteArray target = codePage.trimmed().toLatin1() + "//TRANSLIT";
    iconv_t cd = ::iconv_open(target.constData(), "UTF-8");
    if (cd == iconv_t(-1))
        throw PrintError(Stage::Open, QStringLiteral("unknown code page \"%1\"").arg(codePage));
    QByteArray in = text.toUtf8();
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // Resizing may move the buffer, so the write position is kept as an offset and the pointer
    // rebuilt: with 26 of 28 bytes used, the size becomes 56 and 30 are left.
    const auto grow = [&] {
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = size_t(out.size() - used);
    };
    while (inLeft > 0) {
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // A character even transliteration cannot write: '?' in its place.
            if (outLeft == 0)
                grow();
            *outPtr++ = '?';
            --outLeft;
            // skip one UTF-8 sequence
            do {
                // The lead byte is skipped unconditionally, then its continuation bytes
                // (10xxxxxx). For E2 82 AC that is three steps for one '?'; stopping earlier would
                // leave iconv in the middle of a character.
                ++inPtr;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80);
        } else if (errno == E2BIG) {
            grow(); // a long transliteration
        } else {
            break;
        }
    }
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    ::iconv_close(cd);
    out.truncate(outPtr - out.data());
    return out;
}

} // namespace karvo::print
