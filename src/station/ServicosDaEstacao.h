#pragma once

// The station's own services (the delivery of what its registrations owe and the automatic
// quality), made for a screen without the screen knowing their class.

#include <memory>

class TF_PesagemDIF;
class TServicosPesagemDIF;

std::unique_ptr<TServicosPesagemDIF> CriaServicosPadrao(TF_PesagemDIF &tela);
