#include "delivery/EtiquetaCarcaca.h"

#include "labels/U_GeraEtiquetaProducao.h"

namespace karvo::delivery {

TEtiqueta ImprimeEtiquetaCarcaca(const WorkItem &label, bool copia)
{
    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = 1;
    etq.numeroCaixa = QStringLiteral("ISENTO");
    etq.idCarcacaPesagem = label.idCarcacaPesagem;
    etq.dataAbate = label.dataAbate.startOfDay();
    etq.idLayoutImpressao = label.labelLayout;
    etq.portaImpressora = label.labelPort;
    etq.banda = label.banda == QLatin1String("A") ? 1 : 2;
    etq.reimpressao = copia ? 1 : 0;
    return etq;
}

PrintOutcome desfechoEtiqueta(const AndamentoEtiqueta &run)
{
    PrintOutcome out;
    out.content = run.conteudo();
    const LabelRunEnd fim = run.end();
    if (fim.outcome == LabelOutcome::Printed) {
        out.state = State::Printed;
        return out;
    }
    // Sent and not confirmed is said even when the station ended meanwhile: the label went out.
    if (fim.outcome == LabelOutcome::NotConfirmed) {
        out.state = State::NotConfirmed;
        out.reason = fim.text;
        return out;
    }
    out.reason = fim.text.isEmpty() ? run.falha() : fim.text;
    if (run.cancelado) {
        out.state = State::Interrupted;
        if (out.reason.isEmpty())
            out.reason = TGeraEtiquetaTesteira::kTextoCancelada;
        return out;
    }
    out.state = State::Failed;
    if (out.reason.isEmpty())
        out.reason = QStringLiteral("Etiqueta não impressa.");
    return out;
}

} // namespace karvo::delivery
