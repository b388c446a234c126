#pragma once

// What a caller sets before every opening of the report lookup dialog.

#include "forms/pgStyle.h"

#include <QString>
#include <QVariant>

struct TParametrosPesquisa
{
    QString Sql;                    // the caller's SELECT, wrapped by the dialog
    QVariant ResultField = 1;       // multiple selection: 0-based field collected from each ticked row
    QVariant DefaultField = 2;      // 1-based position of the column preselected
    QVariant DefaultOperator = 3;   // 1-based position of the operator preselected
    QString nomeCampoAtivo;         // active-flag column (1 active, 0 inactive); empty: none
    pgStyle Style = pgWordSearch;   // not read: the dialog always shows the search panel
    bool utilizaMultiplasSelecao = false;
    bool EscondeCheckAtivoInativo = false; // filter on the flag without showing the check boxes
};
