#pragma once

// Bytes a device sent or was sent (a scale's reading, a label's printer commands) as a person can
// read them: printable text as it is (UTF-8 included), tabs as tabs, a line end (LF or CR LF) as
// a line break, and every other byte by its name in angle brackets: the ASCII controls by their
// names (<STX>, <ETX>, a CR alone as <CR>, ...), anything else as <xHH>.

#include <QByteArray>
#include <QString>

namespace karvo::panel {

QString readableBytes(const QByteArray &bytes);

} // namespace karvo::panel
