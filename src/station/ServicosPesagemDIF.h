#pragma once

#include <QString>

// What the station does after a registration's commit and when a code is accepted: the
// reports to the traceability service, the label request and the automatic quality.
class TServicosPesagemDIF
{
public:
    virtual ~TServicosPesagemDIF() = default;
    // Reports after the commit; an exception goes to the registration's failure handling.
    virtual void EnviaClassificacaoRastreabilidade(const QString &banda) = 0;
    virtual void EnviaPesoRastreabilidade(double idLoteAbate, double idRegistroAbate) = 0;
    virtual void ImprimeEtiquetaCarcaca(const QString &banda, double idCarcacaPesagem) = 0;
    // The automatic quality when a code is accepted; false abandons the code (or holds it
    // until an outside answer resumes it).
    virtual bool ClassificacaoAutomatica() = 0;
    // Reports or a lookup still running or waiting to run.
    virtual bool ocupado() const { return false; }
    // An automatic quality lookup for the code on the screen has not answered yet.
    virtual bool consultaQualidadePendente() const { return false; }
};
