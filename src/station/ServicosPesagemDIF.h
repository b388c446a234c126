#pragma once

#include <QtGlobal>

namespace karvo::delivery {
class Deliverer;
}

// What the station does after a registration's commit and when a code is accepted: the
// delivery of what the registration owes (its reports to the traceability service and its
// label, written with it as pending work) and the automatic quality.
class TServicosPesagemDIF
{
public:
    virtual ~TServicosPesagemDIF() = default;
    // The station is open (its configuration read) or closing; its connection was made again.
    virtual void EstacaoAberta() {}
    virtual void EstacaoFechando() {}
    virtual void ConexaoRefeita() {}
    // After a commit: delivers what the registration owes (delivery/PendingWork.h), in order.
    virtual void EntregaRegistro(qint64 idPesagemDIF) = 0;
    // The mark stored with the station's registrations (0 without one).
    virtual int MarcaEstacao() const { return 0; }
    // The station's deliverer, which the panel's resends and copies go through (null without one).
    virtual karvo::delivery::Deliverer *entregas() const { return nullptr; }
    // The automatic quality when a code is accepted; false abandons the code (or holds it
    // until an outside answer resumes it).
    virtual bool ClassificacaoAutomatica() = 0;
    // The automatic quality comes from an outside lookup, whose answer resumes the acceptance:
    // the weighing parameters are loaded only then. Otherwise they are loaded with the lookup
    // of the code, in the same job.
    virtual bool qualidadeDeFora() const { return false; }
    // Reports, labels or a lookup still running or waiting to run.
    virtual bool ocupado() const { return false; }
    // An automatic quality lookup for the code on the screen has not answered yet.
    virtual bool consultaQualidadePendente() const { return false; }
};
