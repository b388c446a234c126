#pragma once

// What the operator reads of the delivery work: the message at a station's start about the
// halves of the day that still owe a label or a report, and the reports' state on the status
// line.

#include "delivery/PendingWork.h"
#include "platform/lang/Formats.h"

#include <QList>
#include <QString>

namespace karvo::delivery {

// One line per half, in registration order, weights in the session language's form; empty when
// nothing is owed.
QString TextoPendencias(const QList<WorkItem> &itens, const karvo::lang::Formats &formatos = karvo::lang::Formats());

struct EstadoRelatorios
{
    enum class Tom { Entregue, Atencao, Falha };
    QString texto;
    Tom tom = Tom::Entregue;
};
EstadoRelatorios TextoEstadoRelatorios(const Summary &resumo);

} // namespace karvo::delivery
