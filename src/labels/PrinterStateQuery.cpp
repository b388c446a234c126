/*
 * Sends a status request to a printer from a detached thread and hands the outcome back through a
 * shared object the caller can poll. The request takes its place in the print lock on the calling
 * thread, and the worker waits for that turn before it contacts the printer. An answer, a print
 * error and a cancellation all end as a stored state.
 */
#include "labels/PrinterStateQuery.h"

#include "labels/LabelBackgroundWork.h"
#include "labels/SecaoImpressao.h"

#include "platform/print/PrintError.h"
#include "platform/print/RawOutput.h"

#include <thread>

PrinterState PrinterStateQuery::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void PrinterStateQuery::setState(const PrinterState &state)
{
    std::lock_guard lock(m_mutex);
    m_state = state;
}

bool PrinterAnswersState(const QString &porta)
{
    return karvo::print::answersHostStatus(karvo::print::destinationFor(porta));
}

std::shared_ptr<PrinterStateQuery> QueryPrinterState(const QString &porta)
{
    const karvo::print::Destination destination = karvo::print::destinationFor(porta);
    if (!karvo::print::answersHostStatus(destination))
        return nullptr;
    auto query = std::make_shared<PrinterStateQuery>();
    auto work = std::make_shared<LabelBackgroundWork>();
    const std::uint64_t place = SecaoImpressao.Reserva(); // the line is kept in request order
    BeginLabelBackgroundWork(work);
    try {
        std::thread([query, work, place, destination] {
            PrinterState state;
            {
                const karvo::print::WatchAbortSignal watch(work->abort);
                if (SecaoImpressao.Acquire(place, work->cancelled)) {
                    try {
                        state.status = karvo::print::queryHostStatus(destination);
                    } catch (const karvo::print::PrintError &e) {
                        state.unreachable = e.detail();
                    }
                    SecaoImpressao.Release();
                } else {
                    state.unreachable = QStringLiteral("the query was cancelled");
                }
            }
            // The state is stored before finished is raised, so a caller that sees true reads the
            // complete result.
            query->setState(state);
            query->finished = true;
            EndLabelBackgroundWork(work);
        }).detach();
    } catch (...) {
        // The thread did not start, so nobody will acquire this place; left uncancelled, it would
        // hold up the places behind it.
        SecaoImpressao.Cancela(place);
        EndLabelBackgroundWork(work);
        throw;
    }
    return query;
}
