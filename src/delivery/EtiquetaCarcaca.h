#pragma once

// The half's label as the DIF station asks for it, and what a label run's end means for the
// half: the one place where the run's outcome becomes "printed", "sent, not confirmed" or
// "failed" (with its reason).

#include "delivery/PendingWork.h"
#include "labels/Etiqueta.h"

struct AndamentoEtiqueta;

namespace karvo::delivery {

// The DIF station's request for the label of the half a label row belongs to: one label, box
// number "ISENTO", the carcass weighing row, the slaughter day, the layout and printer the
// registration recorded, the half's band number. A copy carries reimpressao = 1.
TEtiqueta ImprimeEtiquetaCarcaca(const WorkItem &label, bool copia);

// The outcome of a label run that has ended.
PrintOutcome desfechoEtiqueta(const AndamentoEtiqueta &run);

} // namespace karvo::delivery
