#pragma once

// Writing one job to a device node or a file, with deadlines. Device nodes (paths under /dev/)
// are never created: a printer that is off has no node, and creating a plain file in its place
// would swallow every later label. Terminals are switched to raw output (no LF -> CR LF).

#include "platform/print/Deadlines.h"
#include "platform/print/Delivery.h"
#include "platform/print/HostStatus.h"

#include <QByteArray>
#include <QString>

namespace karvo::print {

// Opens path for writing (files are created or truncated), writes data, closes. Throws PrintError.
// A file written and closed is printed, and so is a job a parallel or USB port took whole; a job
// that left a serial port is not confirmed. askStatus (device nodes only): the printer is then
// asked for its status (~HS) on the same device and its answer decides (see Delivery).
Delivery writeToPath(const QString &path, const QByteArray &data, const Deadlines &deadlines, bool askStatus = false);

// Asks the printer on a device node for its status; nullopt when it did not answer within the
// confirm deadline or the device cannot be read. Throws PrintError when it cannot be opened.
std::optional<HostStatus> queryDeviceStatus(const QString &path, const Deadlines &deadlines);

} // namespace karvo::print
