#pragma once

// What the operator reads of a label's delivery and of the printer's own state.

#include "labels/LabelOutcome.h"

#include "platform/print/Delivery.h"
#include "platform/print/HostStatus.h"

#include <vector>

// The printer's state in a few words: "pronta", or what stops it ("em pausa, sem etiquetas").
QString PrinterStateText(const karvo::print::HostStatus &estado);

// Why a delivery is not confirmed, e.g. "a impressora está em pausa" (empty when it is printed).
QString UnconfirmedReason(const karvo::print::Delivery &entrega);

// The end of one label from its print step's result and what its sends learned: printed only
// when every send was confirmed; falha is the failure text the operator was shown.
LabelRunEnd LabelEnd(bool impressa, const std::vector<karvo::print::Delivery> &entregas,
                     const QString &falha);

// The end of a run from the ends of its labels: the worst of them (a failure before a label not
// confirmed before a printed one), with the printer's last answer.
LabelRunEnd WorseEnd(const LabelRunEnd &a, const LabelRunEnd &b);
