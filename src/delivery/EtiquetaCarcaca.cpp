/*
 * Builds the print request for a half's label and turns a finished label run into the state and
 * reason that recordPrint() stores.
 */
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
    // Anything but "A" is band 2; record() stores no band other than A and B.
    etq.banda = label.banda == QLatin1String("A") ? 1 : 2;
    etq.reimpressao = copia ? 1 : 0;
    return etq;
}

PrintOutcome desfechoEtiqueta(const AndamentoEtiqueta &run)
{
    const LabelRunEnd fim = run.end();
    PrintOutcome out;
    out.content = run.conteudo();
    out.reason = fim.text;
    // A confirmed printing is tested first, so it counts as printed even if the run was also
    // cancelled.
    if (fim.outcome == LabelOutcome::Printed) {
        out.state = State::Printed;
        out.reason.clear();
        return out;
    }
    if (run.cancelado) {
        out.state = State::Interrupted;
        if (out.reason.isEmpty())
            out.reason = TGeraEtiquetaTesteira::kTextoCancelada;
        return out;
    }
    // Tested after the cancellation: a cancelled run whose label was sent without confirmation
    // ends as Interrupted.
    if (fim.outcome == LabelOutcome::NotConfirmed) {
        out.state = State::NotConfirmed;
        if (out.reason.isEmpty())
            out.reason = QStringLiteral("Etiqueta enviada sem confirmação da impressora.");
        return out;
    }
    out.state = State::Failed;
    // The reason is the run's end text, else falha(), else the fixed text, so a failure is not
    // stored without one.
    if (out.reason.isEmpty())
        out.reason = run.falha();
    if (out.reason.isEmpty())
        out.reason = QStringLiteral("Etiqueta não impressa.");
    return out;
}

} // namespace karvo::delivery
