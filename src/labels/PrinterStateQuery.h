#pragma once

// Asking a label printer for its own state outside a label run (printers whose destination
// says ";status=zpl"), so the operator sees it before the next label is due. The query runs on
// a thread of its own, in the print lock's line: after the label runs requested before it, so
// it never talks to the printer in the middle of a job, and the runs requested after it wait
// for it (at most the printer deadlines). It counts as background work of the label
// generator: TGeraEtiquetaTesteira::AguardaTermino waits for it and CancelaTodas breaks it off.

#include "platform/print/HostStatus.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct PrinterState
{
    std::optional<karvo::print::HostStatus> status; // the printer's answer; none: it did not answer
    QString unreachable;                            // why the printer could not be reached
};

// What the caller watches of a query; it stays valid after the query's thread has ended.
class PrinterStateQuery
{
public:
    std::atomic<bool> finished{false};
    // Complete once finished is true.
    PrinterState state() const;
    void setState(const PrinterState &state);

private:
    mutable std::mutex m_mutex;
    PrinterState m_state;
};

// Whether the printer at porta (a label destination) can be asked for its state.
bool PrinterAnswersState(const QString &porta);

// Starts a query of the printer at porta; nullptr (nothing started) when it cannot be asked.
std::shared_ptr<PrinterStateQuery> QueryPrinterState(const QString &porta);
