#pragma once

// Sending one job to a network label printer over raw TCP (port 9100 style): connect within
// the open deadline, write within the write deadline, then close our side and read until the
// printer closes its own (at most the drain deadline), so two jobs never mix on the printer.

#include "platform/print/Deadlines.h"

#include <QByteArray>
#include <QString>

namespace karvo::print {

// Throws PrintError: Open when the printer cannot be reached in time, Write when the job did
// not go out completely (bytesWritten tells how much did).
void sendToTcp(const QString &host, quint16 port, const QByteArray &data, const Deadlines &deadlines);

} // namespace karvo::print
