#pragma once

// How much of what was sent on a TCP socket the peer has acknowledged, from the kernel's
// connection statistics. The count survives a reset by the peer, so after one it still tells
// whether the peer had taken every byte.

#include <QtGlobal>

#include <optional>

namespace karvo::print {

// Data bytes the peer acknowledged (the SYN and FIN are not counted); nullopt when the kernel
// does not tell.
std::optional<quint64> acknowledgedBytes(int socket);

} // namespace karvo::print
