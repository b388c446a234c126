#pragma once

// Label text in the code page its printer expects. Characters the code page lacks become their
// closest form (transliteration) or '?'; a label never fails for one odd character.

#include <QByteArray>
#include <QString>

namespace karvo::print {

// codePage: an iconv name ("UTF-8", "windows-1252", "CP850", "ISO-8859-1", ...). Throws
// PrintError(Open) for a name the system does not know.
QByteArray encodeText(const QString &text, const QString &codePage);

bool isUtf8(const QString &codePage);

} // namespace karvo::print
