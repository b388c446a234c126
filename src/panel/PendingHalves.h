#pragma once

// The workstation's halves of a day that still owe something after their registration: a report
// pending, failed or sent without an answer, or a label not known to be printed; each with what
// it owes, what the operator reads of it and what the panel offers for it.

#include "delivery/PendingWork.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace karvo::db {
class Database;
}

namespace karvo::panel {

class PanelFormats;

struct PendingHalf
{
    qint64 registrationId = 0;
    double idRegistroAbate = 0;
    QString banda;
    QString cracha;
    qint64 sequenciaAbate = 0;
    QString numeroLote;
    double peso = 0;
    QDateTime registeredAt;
    QList<delivery::WorkItem> items; // in the order they go
};

// In registration order (delivery::openWork grouped by registration).
QList<PendingHalf> pendingHalves(db::Database &db, const QString &workstation, const QDate &day);

// What the operator may do with one item: send a report again, or print a copy of a label.
enum class ItemAction { None, Resend, Reprint };
ItemAction actionFor(const delivery::WorkItem &item);
// A report sent without an answer may have reached the service: sending it again asks first.
bool resendNeedsConfirmation(const delivery::WorkItem &item);

// "Classificação banda 1", "Pesos", "Etiqueta".
QString itemTitle(const delivery::WorkItem &item);
// Its state as the operator reads it, with when it is tried next and (withReason) how many
// attempts failed and why, if known.
QString itemState(const delivery::WorkItem &item, const PanelFormats &formats, bool withReason = true);
// The half as the operator names it: "Lote 2401 - Seq. 12 - Banda A - Crachá 1150".
QString halfName(const QString &numeroLote, qint64 sequencia, const QString &banda, const QString &cracha);

} // namespace karvo::panel
