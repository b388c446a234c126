#pragma once

// How long a send to a printer may take at each step. A paused, unplugged or silent printer
// ends in an error within these times instead of holding the caller.

namespace karvo::print {

struct Deadlines
{
    int openMs = 4000;  // opening a device, connecting to a network printer or the print server
    int writeMs = 8000; // writing the whole job
    int drainMs = 3000; // after the job: waiting for a network printer to close its side
    int confirmMs = 3000; // after the job: waiting for the printer's status answer, or for the
                          // print server to finish the job

    // The deadlines sends use when the caller gives none; settings and tests change them.
    static Deadlines standard();
    static void setStandard(const Deadlines &d);
};

} // namespace karvo::print
