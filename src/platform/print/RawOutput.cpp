/*
 * Routes a job or a status query to the code for the destination's kind: TCP, device or file path,
 * or CUPS queue. It keeps no state and leaves deadlines and transfer errors to the functions it
 * calls.
 */
#include "platform/print/RawOutput.h"

#include "platform/print/CupsOutput.h"
#include "platform/print/DeviceOutput.h"
#include "platform/print/PrintError.h"
#include "platform/print/TcpOutput.h"

namespace karvo::print {

Delivery sendRaw(const Destination &destination, const QByteArray &data, const Deadlines &deadlines)
{
    switch (destination.kind) {
    case Destination::Kind::Tcp:
        return sendToTcp(destination.host, destination.port, data, deadlines, destination.asksHostStatus);
    case Destination::Kind::Device:
    case Destination::Kind::File:
        return writeToPath(destination.path, data, deadlines, destination.asksHostStatus);
    // Two steps: the first hands the job over and yields its number, the second uses that number
    // to learn what became of it. asksHostStatus plays no part for a queue.
    case Destination::Kind::Queue: {
        const int job = sendRawJob(destination.queue, QStringLiteral("Spooler Document Name"), data, deadlines);
        return confirmRawJob(destination.queue, job, data.size(), deadlines);
    }
    case Destination::Kind::Unknown:
        break;
    }
    // The other kinds have returned above, so a destination that could not be read ends as an
    // error rather than a silent success.
    throw PrintError(Stage::Open, QStringLiteral("\"%1\" names no printer: not a port, a host:port, an absolute path or a "
                                                 "printer queue")
                                      .arg(destination.text));
}

bool answersHostStatus(const Destination &destination)
{
    return destination.asksHostStatus &&
           (destination.kind == Destination::Kind::Tcp || destination.kind == Destination::Kind::Device);
}

std::optional<HostStatus> queryHostStatus(const Destination &destination, const Deadlines &deadlines)
{
    if (!answersHostStatus(destination))
        return std::nullopt;
    if (destination.kind == Destination::Kind::Tcp)
        return queryTcpStatus(destination.host, destination.port, deadlines);
    // answersHostStatus let just Tcp and Device through, so this is a device path.
    return queryDeviceStatus(destination.path, deadlines);
}

} // namespace karvo::print
