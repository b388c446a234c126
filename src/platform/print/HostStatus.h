#pragma once

// What a ZPL label printer says of itself when the host sends "~HS": three frames, each
// <STX>fields<ETX><CR><LF>, answered as soon as the printer reads the query (ahead of the
// labels still waiting in its buffer):
//   1  aaa,b,c,dddd,eee,f,g,h,iii,j,k,l   b paper out, c paused, eee labels (formats) in the
//                                         receive buffer, f receive buffer full, l over temperature
//   2  mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www   o head up (open), p ribbon out, q thermal transfer mode,
//                                         uuuuuuuu labels remaining in the batch
//   3  xxxx,y                             password, static RAM installed
// A flag is 1 when set. Some firmware does not answer at all while the media is out or the head
// is open, so a printer that was asked and kept silent is not known to be printing.

#include <QByteArray>
#include <QString>

#include <optional>

namespace karvo::print {

struct HostStatus
{
    bool paperOut = false;
    bool paused = false;
    bool bufferFull = false;
    bool headOpen = false;
    bool ribbonOut = false; // counted only in thermal transfer mode
    bool overTemperature = false;
    int formatsInBuffer = 0;
    int labelsRemaining = 0;

    // Nothing stops the printer from printing what it received.
    bool ready() const;
    // "ready", or the conditions that stop it, e.g. "paused, paper out" (for logs).
    QString describe() const;

    bool operator==(const HostStatus &) const = default;
};

// The query, as sent.
QByteArray hostStatusQuery();

// The frames (<STX>...<ETX>) that answer holds complete; bytes outside frames are skipped.
int completeStatusFrames(const QByteArray &answer);

// The status in answer once it holds the three frames; nullopt while it holds fewer or when a
// frame lacks the fields read above or holds something other than numbers there.
std::optional<HostStatus> parseHostStatus(const QByteArray &answer);

} // namespace karvo::print
