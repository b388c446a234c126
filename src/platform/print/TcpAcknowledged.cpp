// Kept apart from the other socket code: the kernel's struct tcp_info (with tcpi_bytes_acked)
// clashes with the C library's older one in <netinet/tcp.h>.

#include "platform/print/TcpAcknowledged.h"

#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace karvo::print {

std::optional<quint64> acknowledgedBytes(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    // The peer's acknowledgement of our SYN counts one; so does that of our FIN once we sent it.
    // Only the SYN is taken off: a count one too high can only be reached when every data byte
    // was acknowledged (the FIN comes after them).
    return info.tcpi_bytes_acked > 0 ? info.tcpi_bytes_acked - 1 : 0;
}

} // namespace karvo::print
