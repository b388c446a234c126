#pragma once

// Writing one job to a device node or a file, with deadlines. Device nodes (paths under /dev/)
// are never created: a printer that is off has no node, and creating a plain file in its place
// would swallow every later label. Terminals are switched to raw output (no LF -> CR LF).

#include "platform/print/Deadlines.h"

#include <QByteArray>
#include <QString>

namespace karvo::print {

// Opens path for writing (files are created or truncated), writes data, closes. Throws PrintError.
void writeToPath(const QString &path, const QByteArray &data, const Deadlines &deadlines);

} // namespace karvo::print
