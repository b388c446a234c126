#pragma once

// The shelf slot of a production box, on the connection of the label run it serves
// (LabelRunContext).

class LabelRunContext;
struct TEtiqueta;

// Places the box of the valid label e on a slot of its shelf kind (tipoPrateleira "P" or
// "A"; any other kind places nothing). On a failure the box is undone with the reason code
// "01-" and the result is false; a box this label recorded is also shown as a failed record,
// which ends the run.
bool atualizaItemPrateleira(LabelRunContext &run, TEtiqueta &e);
