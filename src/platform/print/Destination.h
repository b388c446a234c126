#pragma once

// Where a label printer destination written in the plant's settings leads on Linux:
//   "COMn" -> /dev/ttyS(n-1), "LPTn" -> /dev/lp(n-1) (any letter case, optional trailing ':')
//   "host:port", "[v6-address]:port"  -> raw TCP (network label printers, usually port 9100)
//   "/dev/..."                        -> a device node (never created)
//   any other absolute path, "file:/abs/path" or "file:///abs/path" -> a file, rewritten per job
//   a bare name ("USB001", "zebra_dif") -> the CUPS queue of that name
//   "\\server\share"                  -> the CUPS queue named after the share
//   anything else (a relative path, a mistyped port, ...) -> Unknown: a failure, never a file
// A destination may end in options, each ";name=value", in any order:
//   ";codepage=NAME" (e.g. ";codepage=windows-1252", ";codepage=utf-8"): the code page its
//                    printer expects text in;
//   ";status=zpl"    the printer speaks ZPL and answers its status query (~HS): it is asked
//                    after each job (network printers and devices), and "printed" then needs
//                    its answer; ";status=none" (the default) never asks.
// Spooler names that the callers decide themselves ("TSPRN", "PRN", "GENERIC") are not read here.

#include <QString>

namespace karvo::print {

struct Destination
{
    enum class Kind { Unknown, Device, File, Tcp, Queue };
    Kind kind = Kind::Unknown;
    QString path;     // Device, File
    QString host;     // Tcp
    quint16 port = 0; // Tcp
    QString queue;    // Queue
    QString codePage; // empty: the caller's default
    bool asksHostStatus = false; // ";status=zpl"
    QString text;     // the destination as written, without its options
};

Destination destinationFor(const QString &porta);

} // namespace karvo::print
