#pragma once

// What is known of a job once it went out without an error. Printed only when the printer's
// side said so: a network printer took every byte and closed its side (or, asked for its
// status, answered ready), a file was written and closed, a parallel or USB port took every
// byte, the print server finished the job. Otherwise the job was sent but not confirmed: it may
// come out later (a paused printer prints what it holds once resumed), or never. A job that
// failed is a PrintError, never a Delivery.

#include "platform/print/HostStatus.h"

#include <QString>

#include <optional>

namespace karvo::print {

struct Delivery
{
    enum class Outcome
    {
        Printed,
        NotConfirmed
    };
    // Why a job was not confirmed.
    enum class Unconfirmed
    {
        None,
        NoClose,        // the network printer did not close its side in time (bytes: acknowledged)
        NoStatusAnswer, // the printer was asked for its status and did not answer in time
        NotReady,       // the printer answered, and something stops it (status)
        SpoolerPending, // the print server had not finished the job in time (jobState)
        SerialLine,     // the bytes left a serial port; nothing on the line says the printer took them
    };

    Outcome outcome = Outcome::Printed;
    Unconfirmed reason = Unconfirmed::None;
    std::optional<HostStatus> status;    // the printer's answer, when it was asked
    qint64 bytes = 0;                    // bytes sent
    std::optional<quint64> acknowledged; // network printers: bytes the printer acknowledged
    int waitedMs = 0;                    // how long the confirmation was waited for
    int deadlineMs = 0;                  // not confirmed: the time the printer's side was given
    QString queue;                       // spooler jobs
    int jobId = 0;
    int jobState = 0; // IPP job state (3 pending, 4 held, 5 processing, 6 stopped, 9 completed)
    QString detail;   // what was seen, for the log

    bool printed() const { return outcome == Outcome::Printed; }
};

} // namespace karvo::print
