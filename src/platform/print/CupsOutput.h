#pragma once

// Raw jobs to CUPS queues. Every call opens its own connection to the print server (libcups
// keeps its defaults per thread, so a worker would otherwise talk to whatever its thread
// defaults to), with the open deadline for connecting and the write deadline per request.

#include "platform/print/Deadlines.h"
#include "platform/print/Delivery.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace karvo::print {

// The print server every call uses: a host name, "host:port" or a unix socket path. Empty
// (the default) means libcups' own choice (CUPS_SERVER, client.conf, the local daemon).
void setCupsServer(const QString &server);
QString cupsServer();

// The queue names in the server's order. Throws PrintError(Queue) when the server does not answer.
QStringList cupsQueues(const Deadlines &deadlines = Deadlines::standard());
// The default destination's name. Throws PrintError(Queue) when there is none.
QString cupsDefaultQueue(const Deadlines &deadlines = Deadlines::standard());
// The first queue whose name, upper-cased, contains text upper-cased. Throws PrintError(Queue)
// when none does.
QString cupsQueueContaining(const QString &text, const Deadlines &deadlines = Deadlines::standard());

// Sends data as one raw document to queue; returns the job id. Throws PrintError with the
// stage that failed (Queue, CreateJob, Transfer, Schedule) and the spooler's status as code.
// A job whose data could not be handed over completely is cancelled, never resent.
int sendRawJob(const QString &queue, const QString &title, const QByteArray &data,
               const Deadlines &deadlines = Deadlines::standard());

// The job's state as IPP numbers (3 pending, 4 held, 5 processing, 6 stopped, 7 cancelled,
// 8 aborted, 9 completed); 0 when the server does not know it.
int cupsJobState(const QString &queue, int jobId, const Deadlines &deadlines = Deadlines::standard());

// Waits (at most the confirm deadline) for the print server to finish a job sent with
// sendRawJob: completed is printed (the server's backend handed the whole job to the printer);
// still pending, processing, held or stopped is not confirmed. Throws PrintError(Schedule) when
// the server cancelled or aborted the job (code: its state).
Delivery confirmRawJob(const QString &queue, int jobId, qint64 bytes, const Deadlines &deadlines = Deadlines::standard());

} // namespace karvo::print
