#pragma once

// What the operator reads when a database step of the station fails: a wait that ran out
// (a row another station holds, a server that answers too slowly) or a lost connection is
// told as such; any other failure keeps the server's own message.

#include <QString>

#include <exception>

QString TextoFalhaBanco(const std::exception &e);
