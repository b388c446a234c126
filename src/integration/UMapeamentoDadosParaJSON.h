#pragma once

// The eight column-to-JSON mapping lists of the traceability operations. They are built when
// the module is loaded (static initialisation of this library), freed when it is unloaded, and
// only read in between, so every client and thread shares them.

#include "integration/UDeDadosParaJSON.h"

namespace karvo::integration {

extern const TMapeamentoDadosParaJSON &MapeamentoEscalaAbate;
extern const TMapeamentoDadosParaJSON &MapeamentoNotaFiscal;
extern const TMapeamentoDadosParaJSON &MapeamentoClassificacaoAbate;
extern const TMapeamentoDadosParaJSON &MapeamentoPesoResgate;
extern const TMapeamentoDadosParaJSON &MapeamentoAtualizaPeso;
extern const TMapeamentoDadosParaJSON &MapeamentoCancelaPeso;
extern const TMapeamentoDadosParaJSON &MapeamentoCorrelacionamentoAbate;
extern const TMapeamentoDadosParaJSON &MapeamentoCodigoBarras;

} // namespace karvo::integration
