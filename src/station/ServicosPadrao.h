#pragma once

#include "station/U_PesagemDIF.h"

#include <QStringList>

// The station's own reports and automatic quality. The quality from the slaughter record is
// applied here; the reports to the traceability service, the label request and the outside
// quality lookup are recorded in `chamadas` until their clients are connected.
class TServicosPadrao final : public TServicosPesagemDIF
{
public:
    explicit TServicosPadrao(TF_PesagemDIF *tela) : m_tela(tela) {}

    void EnviaClassificacaoRastreabilidade(const QString &banda) override;
    void EnviaPesoRastreabilidade(double idLoteAbate, double idRegistroAbate) override;
    void ImprimeEtiquetaCarcaca(const QString &banda, double idCarcacaPesagem) override;
    bool ClassificacaoAutomatica() override;

    QStringList chamadas;

private:
    TF_PesagemDIF *m_tela;
};
