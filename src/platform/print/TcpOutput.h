#pragma once

// Sending one job to a network label printer over raw TCP (port 9100 style): connect within
// the open deadline, write within the write deadline, then close our side and read until the
// printer closes its own (at most the drain deadline), so two jobs never mix on the printer.
// A printer that speaks ZPL can be asked for its status (~HS) right after the job, on the same
// connection; its answer (awaited for at most the confirm deadline) then decides whether the
// job counts as printed.

#include "platform/print/Deadlines.h"
#include "platform/print/Delivery.h"
#include "platform/print/HostStatus.h"

#include <QByteArray>
#include <QString>

namespace karvo::print {

// Throws PrintError: Open when the printer cannot be reached in time, Write when the job did
// not go out completely (bytesWritten tells how much did) or the printer reset the connection
// before acknowledging it.
// Otherwise says whether the job is known to be printed (see Delivery).
Delivery sendToTcp(const QString &host, quint16 port, const QByteArray &data, const Deadlines &deadlines,
                   bool askStatus = false);

// Asks the printer for its status on a connection of its own; nullopt when no whole answer came
// within the confirm deadline. Throws PrintError(Open) when the printer cannot be reached.
std::optional<HostStatus> queryTcpStatus(const QString &host, quint16 port, const Deadlines &deadlines);

} // namespace karvo::print
