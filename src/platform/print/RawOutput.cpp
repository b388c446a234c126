/*
 * Dispatches one raw job by the kind of its destination, handing the bytes and deadlines unchanged
 * to the TCP, path or queue sender. Errors from those senders pass straight through to the caller.
 */
#include "platform/print/RawOutput.h"

#include "platform/print/CupsOutput.h"
#include "platform/print/DeviceOutput.h"
#include "platform/print/PrintError.h"
#include "platform/print/TcpOutput.h"

namespace karvo::print {

void sendRaw(const Destination &destination, const QByteArray &data, const Deadlines &deadlines)
{
    switch (destination.kind) {
    case Destination::Kind::Tcp:
        sendToTcp(destination.host, destination.port, data, deadlines);
        return;
    case Destination::Kind::Device:
    case Destination::Kind::File:
        writeToPath(destination.path, data, deadlines);
        return;
    case Destination::Kind::Queue:
        sendRawJob(destination.queue, QStringLiteral("Spooler Document Name"), data, deadlines);
        return;
    // Leaving the switch instead of returning leads to the throw below, so an unrecognised
    // destination is reported with its original text and never passes for a finished job.
    case Destination::Kind::Unknown:
        break;
    }
    throw PrintError(Stage::Open, QStringLiteral("\"%1\" names no printer: not a port, a host:port, an absolute path or a "
                                                 "printer queue")
                                      .arg(destination.text));
}

} // namespace karvo::print
