#pragma once

// The demo production day's picanha box: item 50011 of today's deboning order 5001 on line 20,
// lot 7001, two pieces with 1.2 kg of tare, printed with the box layout 600 to destino. Tests and
// benchmarks add the switches, weights and dates of their case.

#include "labels/Etiqueta.h"

#include <QString>

namespace karvo::test {

inline TEtiqueta caixaPicanhaDemo(const QString &destino)
{
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.idLayoutImpressao = 600;
    e.portaImpressora = destino;
    e.idLinhaProducao = 20;
    e.idTabelaPcp = 5001.0;
    e.idItemTabelaPcp = 50011.0;
    e.idParametroLote = 3001;
    e.numeroLote = 7001;
    e.sequencialProduto = 4001;
    e.codigoProduto = QStringLiteral("PIC001");
    e.qtdPC = 2;
    e.tara = 1.2L;
    return e;
}

} // namespace karvo::test
