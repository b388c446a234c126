/*
 * Groups a workstation's open work by registration and turns each item into what the operator
 * reads and may do. pendingHalves builds the list from delivery::openWork, and the other functions
 * each take a single item, or the parts of a name, and keep no state. actionFor says whether a
 * resend or a reprint is on offer, and resendNeedsConfirmation then tells which resends must ask
 * first.
 */
#include "panel/PendingHalves.h"

#include "panel/PanelFormats.h"

namespace karvo::panel {

using delivery::Kind;
using delivery::State;
using delivery::WorkItem;

QList<PendingHalf> pendingHalves(db::Database &db, const QString &workstation, const QDate &day)
{
    QList<PendingHalf> halves;
    for (const WorkItem &w : delivery::openWork(db, workstation, day)) {
        // Compares with the last half only, so it relies on the items of one registration arriving
        // side by side: registrations 7, 7, 9 give two halves with two items and one. The half's
        // own fields come from its first item.
        if (halves.isEmpty() || halves.last().registrationId != w.registrationId) {
            PendingHalf h;
            h.registrationId = w.registrationId;
            h.idRegistroAbate = w.idRegistroAbate;
            h.banda = w.banda;
            h.cracha = w.cracha;
            h.sequenciaAbate = w.sequenciaAbate;
            h.numeroLote = w.numeroLote;
            h.peso = w.peso;
            h.registeredAt = w.registeredAt;
            halves << h;
        }
        halves.last().items << w;
    }
    return halves;
}

ItemAction actionFor(const WorkItem &item)
{
    if (item.kind == Kind::Label) {
        // A label still waiting or printing gets no action, since its first copy may yet come out.
        // One already printed can be copied again.
        switch (item.state) {
        case State::Printed:
        case State::NotConfirmed:
        case State::Failed:
        case State::Interrupted:
            return ItemAction::Reprint;
        default:
            return ItemAction::None;
        }
    }
    // A report not tried yet goes by itself; one tried and failed or unanswered can go now.
    if (item.state == State::NoAnswer || (item.state == State::Pending && item.rounds > 0))
        return ItemAction::Resend;
    // Left here are delivered and discarded reports, and pending ones with no round behind them.
    return ItemAction::None;
}

// A pending report that failed is sent again without asking; only the unanswered one could arrive
// twice.
bool resendNeedsConfirmation(const WorkItem &item)
{
    return item.kind != Kind::Label && item.state == State::NoAnswer;
}

QString itemTitle(const WorkItem &item)
{
    switch (item.kind) {
    case Kind::Classification:
        return QStringLiteral("Classificação banda %1").arg(item.serviceBand);
    case Kind::Weights:
        return QStringLiteral("Pesos");
    case Kind::Label:
        return QStringLiteral("Etiqueta");
    }
    return {};
}

QString itemState(const WorkItem &item, const PanelFormats &formats, bool withReason)
{
    // Adds the reason after a colon when it is wanted and not blank. The text is taken by value,
    // so callers can pass a temporary.
    const auto comMotivo = [&item, withReason](QString text) {
        if (withReason && !item.reason.trimmed().isEmpty())
            text += QStringLiteral(": ") + item.reason.trimmed();
        return text;
    };
    switch (item.state) {
    case State::Pending:
        // Pending is shared by labels and reports, so the kind is settled before rounds is read as
        // a report's tries.
        if (item.kind == Kind::Label)
            return QStringLiteral("Aguardando impressão");
        if (item.rounds == 0)
            return QStringLiteral("Pendente: a enviar");
        if (!withReason)
            return QStringLiteral("Falhou, nova tentativa às %1").arg(formats.time(item.nextAttempt));
        // With 3 attempts and the reason "timeout" this reads "Falhou (3 tentativas), nova
        // tentativa às 14:05:00: timeout". The choice of wording rests on rounds, while the number
        // shown is attempts.
        return comMotivo(QStringLiteral("Falhou (%1 tentativas), nova tentativa às %2")
                             .arg(item.attempts)
                             .arg(formats.time(item.nextAttempt)));
    case State::Delivered:
        return QStringLiteral("Entregue");
    case State::NoAnswer:
        return comMotivo(QStringLiteral("Sem resposta: o serviço pode ter recebido"));
    case State::Discarded:
        return comMotivo(QStringLiteral("Nada a enviar"));
    case State::Printing:
        return QStringLiteral("Imprimindo");
    case State::Printed:
        return QStringLiteral("Impressa");
    case State::NotConfirmed:
        return comMotivo(QStringLiteral("Enviada sem confirmação, pode estar faltando"));
    case State::Failed:
        return comMotivo(QStringLiteral("Não impressa"));
    case State::Interrupted:
        // The station ended while it was owed or printing: it may or may not have come out.
        return withReason ? QStringLiteral("Interrompida: a estação foi encerrada antes de confirmar a impressão")
                          : QStringLiteral("Interrompida: confira a etiqueta");
    }
    return {};
}

// Sequence and band are always named; an empty lot or a blank badge is left out along with its
// separator.
QString halfName(const QString &numeroLote, qint64 sequencia, const QString &banda, const QString &cracha)
{
    QStringList parts;
    if (!numeroLote.isEmpty())
        parts << QStringLiteral("Lote ") + numeroLote;
    parts << QStringLiteral("Seq. %1").arg(sequencia) << QStringLiteral("Banda ") + banda;
    // Only the first four characters are shown, so "1150A" reads "1150" and the band letter is not
    // repeated.
    if (!cracha.trimmed().isEmpty())
        parts << QStringLiteral("Crachá ") + cracha.trimmed().left(4);
    return parts.join(QStringLiteral(" - "));
}

} // namespace karvo::panel
