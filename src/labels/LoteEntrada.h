#pragma once

// The records of a production box that a label run writes on its own connection: the entry
// lot and its companions (reprocessed box, internal labels, automatic production, slaughter
// lots). They run on the connection of the label run they serve, show their failures through
// it and ask it to undo the box (LabelRunContext). The shelf slot is ItemPrateleira.h's.

#include <QString>
#include <QVariant>

#include <exception>

class LabelRunContext;
struct TEtiqueta;

namespace karvo::db {
class Database;
}

// The reprocessing of a run's boxes: the boxes of one run all come from the previous box, and
// the first one reprocesses it.
struct ReprocessoExecucao
{
    bool gravado = false;    // the current box's reprocessing was written and not undone
    bool daExecucao = false; // a box of this run reprocessed the previous box, and it stands
};

// Throws ErroEtiqueta for a request text holding a control character.
void recusaTextosComControle(const TEtiqueta &e);

// Records the box of a valid label e: a new id in idLoteEntradaGerado, the box row, then its
// companions together. A failure is falhaRegistroCaixa's, with the reason code "05-".
void gravaLoteEntrada(LabelRunContext &run, TEtiqueta &e, ReprocessoExecucao &reprocesso);

// Adds the slaughter lots of e's list (used once: the list is emptied) to the pieces of its
// box. A failure is falhaRegistroCaixa's, with the reason code "06-".
void gravaLoteEntradaLoteAbate(LabelRunContext &run, TEtiqueta &e);

// Shows a failed box record, undoes the box with the reason code and ends the run (throws
// AbortaExecucaoEtiqueta).
[[noreturn]] void falhaRegistroCaixa(LabelRunContext &run, TEtiqueta &e, const QString &codigo,
                                     const std::exception &erro);

// Removes what refers to a box that is being undone: the internal labels packed in it are free
// again, its slaughter-lot counts and its automatic-production row go. Runs inside the caller's
// transaction, before the box row is deleted.
void desfazRegistrosLoteEntrada(karvo::db::Database &db, const QVariant &idLoteEntrada);
