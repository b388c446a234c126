/*
 * Turns what a label's sends learned into an outcome and the Portuguese text the operator reads.
 * LabelEnd judges one label from its print step's result and its deliveries; the wording for an
 * unconfirmed one comes from UnconfirmedReason, which describes a printer that is not ready
 * through PrinterStateText. WorseEnd merges two ends, so the labels of a run can be folded into
 * one result. Nothing here keeps state between calls.
 */
#include "labels/LabelDelivery.h"

#include <QStringList>

using karvo::print::Delivery;
using karvo::print::HostStatus;

namespace {

QString segundos(int ms)
{
    // A decimal appears only when the time is not a whole number of seconds: 30000 gives "30",
    // 1500 gives "1,5".
    return QString::number(ms / 1000.0, 'f', ms % 1000 ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString estadoDoTrabalho(int estado)
{
    switch (estado) {
    case 3:
        return QStringLiteral("aguardando");
    case 4:
        return QStringLiteral("retido");
    case 5:
        return QStringLiteral("em impressão");
    case 6:
        return QStringLiteral("parado");
    default:
        return QStringLiteral("estado %1").arg(estado);
    }
}

int gravidade(LabelOutcome r)
{
    switch (r) {
    case LabelOutcome::Printed:
        return 0;
    case LabelOutcome::NotConfirmed:
        return 1;
    case LabelOutcome::Failed:
        return 2;
    }
    // Reached only by a value outside the enum, which then ranks as a failure.
    return 2;
}

} // namespace

QString PrinterStateText(const HostStatus &estado)
{
    QStringList partes;
    if (estado.paused)
        partes << QStringLiteral("em pausa");
    if (estado.paperOut)
        partes << QStringLiteral("sem etiquetas");
    if (estado.headOpen)
        partes << QStringLiteral("com a cabeça aberta");
    if (estado.ribbonOut)
        partes << QStringLiteral("sem ribbon");
    if (estado.bufferFull)
        partes << QStringLiteral("com o buffer cheio");
    if (estado.overTemperature)
        partes << QStringLiteral("com a cabeça superaquecida");
    return partes.isEmpty() ? QStringLiteral("pronta") : partes.join(QStringLiteral(", "));
}

QString UnconfirmedReason(const Delivery &entrega)
{
    switch (entrega.reason) {
    case Delivery::Unconfirmed::None:
        return QString();
    case Delivery::Unconfirmed::NoClose:
        // The count is capped at the bytes sent, so 1201 acknowledged of 1200 reads "1200 de
        // 1200"; an unknown count reads "?".
        return QStringLiteral("a impressora recebeu %1 de %2 bytes e não encerrou a conexão em %3 s")
            .arg(entrega.acknowledged
                     ? QString::number(qMin<quint64>(*entrega.acknowledged, quint64(entrega.bytes)))
                     : QStringLiteral("?"))
            .arg(entrega.bytes)
            .arg(segundos(entrega.deadlineMs));
    case Delivery::Unconfirmed::NoStatusAnswer:
        return QStringLiteral("a impressora não respondeu à consulta de estado");
    case Delivery::Unconfirmed::NotReady:
        return QStringLiteral("a impressora está ") +
               (entrega.status ? PrinterStateText(*entrega.status) : QStringLiteral("parada"));
    case Delivery::Unconfirmed::SpoolerPending:
        // Queue and state go in through one arg call, so a "%3" inside a queue name is not taken
        // for a placeholder.
        return QStringLiteral("o trabalho %1 continua na fila %2 (%3)")
            .arg(entrega.jobId)
            .arg(entrega.queue, estadoDoTrabalho(entrega.jobState));
    case Delivery::Unconfirmed::SerialLine:
        return QStringLiteral("a porta serial não informa se a impressora recebeu a etiqueta");
    }
    return QString();
}

LabelRunEnd LabelEnd(bool impressa, const std::vector<Delivery> &entregas, const QString &falha)
{
    LabelRunEnd fim;
    // Runs before the outcome is chosen, so a failed label carries the printer's state too; the
    // last delivery with a status wins.
    for (const Delivery &e : entregas)
        if (e.status)
            fim.printerStatus = e.status;
    if (!impressa) {
        fim.outcome = LabelOutcome::Failed;
        fim.text = falha.trimmed().isEmpty() ? QStringLiteral("Etiqueta NÃO impressa.") : falha;
        return fim;
    }
    // Without this case an empty list would pass through the loop below and be reported as
    // printed.
    if (entregas.empty()) {
        fim.outcome = LabelOutcome::Failed;
        fim.text =
            QStringLiteral("Etiqueta NÃO impressa: nada foi enviado à impressora (a etiqueta ficou vazia).");
        return fim;
    }
    for (const Delivery &e : entregas) {
        if (e.printed())
            continue;
        fim.outcome = LabelOutcome::NotConfirmed;
        fim.text = QStringLiteral("Etiqueta enviada sem confirmação (%1): pode estar faltando.")
                       .arg(UnconfirmedReason(e));
        return fim;
    }
    fim.outcome = LabelOutcome::Printed;
    fim.text = QStringLiteral("Etiqueta impressa.");
    return fim;
}

LabelRunEnd WorseEnd(const LabelRunEnd &a, const LabelRunEnd &b)
{
    // The strict comparison keeps a on a tie, so the earlier text stays. A default LabelRunEnd is
    // Failed, so a fold has to start from a real label's end.
    LabelRunEnd pior = gravidade(b.outcome) > gravidade(a.outcome) ? b : a;
    pior.printerStatus = b.printerStatus ? b.printerStatus : a.printerStatus;
    return pior;
}
