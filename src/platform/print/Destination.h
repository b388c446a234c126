#pragma once

// Where a label printer destination written in the plant's settings leads on Linux:
//   "COMn" -> /dev/ttyS(n-1), "LPTn" -> /dev/lp(n-1) (any letter case, optional trailing ':')
//   "host:port", "[v6-address]:port" -> raw TCP (network label printers, usually port 9100)
//   anything else -> a device node or file path, used as it stands
// Spooler destinations ("TSPRN", "PRN", "GENERIC") are decided by the callers, whose rules differ.

#include <QString>

namespace karvo::print {

struct Destination
{
    enum class Kind { Path, Tcp };
    Kind kind = Kind::Path;
    QString path;  // Path
    QString host;  // Tcp
    quint16 port = 0;
};

Destination destinationFor(const QString &porta);

} // namespace karvo::print
