#pragma once

// The reports a DIF registration owes the traceability service, each sent as one row of pending
// work: the half's classification for one band number, or the carcass's weights. They run on a
// worker thread whose connection answers to the module's database name (TraceabilityWorker):
// the report's data is read there when it is sent, and the client's call log is written there.

#include "delivery/PendingWork.h"

#include <QString>

namespace karvo::delivery {

// The classification of band number `banda` (1 or 2) of the record, as the registration's
// first reports (Part order: band 1, then band 2 after half B).
ReportOutcome EnviaClassificacaoRastreabilidade(const QString &databaseName, int empresa, qint64 idLoteAbate,
                                                qint64 idRegistroAbate, bool terminalDif, int banda);
// The weights of both halves of the record.
ReportOutcome EnviaPesoRastreabilidade(const QString &databaseName, int empresa, qint64 idLoteAbate,
                                       qint64 idRegistroAbate);

// Sends one report row (a classification or the weights); never throws: a failure before the
// exchange (no integration row, a port that is not a number, a resource the catalogue lacks, a
// database error) is a failed delivery with that text.
ReportOutcome EnviaRelatorio(const WorkItem &row, const QString &databaseName);

} // namespace karvo::delivery
