#pragma once

// One raw job to a device, file, network printer or CUPS queue (see Destination.h for how the text of
// a destination is read). Throws PrintError when the job failed; otherwise tells what is known
// of it (see Delivery): a queue's job is waited for until the print server finished it, a
// printer whose destination asks for its status is asked after the job.

#include "platform/print/Deadlines.h"
#include "platform/print/Delivery.h"
#include "platform/print/Destination.h"
#include "platform/print/HostStatus.h"

#include <QByteArray>

namespace karvo::print {

Delivery sendRaw(const Destination &destination, const QByteArray &data, const Deadlines &deadlines = Deadlines::standard());

// Whether the printer of destination can be asked for its status (a network printer or a device
// whose destination says ";status=zpl").
bool answersHostStatus(const Destination &destination);

// Asks the printer for its status; nullopt when it did not answer in time (or cannot be asked).
// Throws PrintError(Open) when it cannot be reached.
std::optional<HostStatus> queryHostStatus(const Destination &destination, const Deadlines &deadlines = Deadlines::standard());

} // namespace karvo::print
