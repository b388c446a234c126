#pragma once

// The records of a production box that the label run writes on its own connection: the entry
// lot, its companions (reprocessed box, internal labels, automatic production, slaughter lots)
// and its shelf slot. The steps themselves are members of TGeraEtiquetaTesteira
// (LoteEntrada.cpp, ItemPrateleira.cpp); this header offers what the run's undo needs.

#include <QVariant>

namespace karvo::db {
class Database;
}

// Removes what refers to a box that is being undone: the internal labels packed in it are free
// again, its slaughter-lot counts and its automatic-production row go. Runs inside the caller's
// transaction, before the box row is deleted.
void desfazRegistrosLoteEntrada(karvo::db::Database &db, const QVariant &idLoteEntrada);
