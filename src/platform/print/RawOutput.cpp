#include "platform/print/RawOutput.h"

#include "platform/print/DeviceOutput.h"
#include "platform/print/TcpOutput.h"

namespace karvo::print {

void sendRaw(const Destination &destination, const QByteArray &data, const Deadlines &deadlines)
{
    if (destination.kind == Destination::Kind::Tcp)
        sendToTcp(destination.host, destination.port, data, deadlines);
    else
        writeToPath(destination.path, data, deadlines);
}

} // namespace karvo::print
