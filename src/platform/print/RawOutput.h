#pragma once

// One raw job to a device, file, network printer or CUPS queue (see Destination.h for how the text of
// a destination is read). Throws PrintError.

#include "platform/print/Deadlines.h"
#include "platform/print/Destination.h"

#include <QByteArray>

namespace karvo::print {

void sendRaw(const Destination &destination, const QByteArray &data, const Deadlines &deadlines = Deadlines::standard());

} // namespace karvo::print
