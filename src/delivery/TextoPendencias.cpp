/*
 * Builds the Portuguese texts that tell the operator what is still owed. One function turns a list
 * of work items into a warning with a line per registration, joining what each half owes; the
 * other condenses the report counters into a status text and a tone. Neither touches the database,
 * so both describe the moment their input was read.
 */
#include "delivery/TextoPendencias.h"

#include <QStringList>

#include <algorithm>

namespace karvo::delivery {

namespace {

// Shows the first four characters of the badge, so "123456" appears as 1234. A weight of zero is
// left out.
QString metade(const WorkItem &w, const karvo::lang::Formats &formatos)
{
    QString texto = QStringLiteral("Crachá %1 - Seq. %2 - Banda %3").arg(w.cracha.left(4)).arg(w.sequenciaAbate).arg(w.banda);
    if (w.peso > 0)
        texto += QStringLiteral(" (%1 kg)").arg(formatos.number(w.peso, 1));
    return texto;
}

QString pendencia(const WorkItem &w)
{
    if (w.kind == Kind::Label) {
        switch (w.state) {
        case State::Interrupted: return QStringLiteral("etiqueta sem confirmação de impressão (a estação foi encerrada)");
        case State::Failed:
            // simplified() folds line breaks in the reason into spaces, so the entry stays on its
            // one line of the list.
            return w.reason.isEmpty() ? QStringLiteral("etiqueta NÃO impressa")
                                      : QStringLiteral("etiqueta NÃO impressa: ") + w.reason.simplified();
        case State::NotConfirmed: return QStringLiteral("etiqueta enviada sem confirmação da impressora");
        case State::Printing: return QStringLiteral("etiqueta sendo impressa em outra estação");
        default: return QStringLiteral("etiqueta ainda não impressa");
        }
    }
    const QString relatorio = w.kind == Kind::Weights ? QStringLiteral("relatório de pesos")
                                                      : QStringLiteral("classificação da banda %1").arg(w.serviceBand);
    // Tested before the rounds: a report that failed twice and then went unanswered is shown as
    // unanswered.
    if (w.state == State::NoAnswer)
        return relatorio + QStringLiteral(" sem resposta do serviço");
    if (w.rounds > 0)
        return relatorio + QStringLiteral(" com falha, será reenviado");
    return relatorio + QStringLiteral(" a enviar");
}

} // namespace

// Groups neighbouring items, so the list must keep each registration's rows together.
// Registrations 7, 7, 8 give two lines; 7, 8, 7 would give three.
QString TextoPendencias(const QList<WorkItem> &itens, const karvo::lang::Formats &formatos)
{
    if (itens.isEmpty())
        return {};
    QStringList linhas;
    qint64 registro = -1;
    QStringList doRegistro;
    // Points into itens, which is not changed while the loop runs.
    const WorkItem *primeiro = nullptr;
    // Writes out the group collected so far. On the first item there is none yet, and the null
    // pointer keeps an empty line out.
    const auto fecha = [&] {
        if (primeiro)
            linhas << QStringLiteral("- ") + metade(*primeiro, formatos) + QStringLiteral(": ") + doRegistro.join(QStringLiteral("; "));
        doRegistro.clear();
    };
    bool etiqueta = false;
    for (const WorkItem &w : itens) {
        if (w.registrationId != registro) {
            fecha();
            registro = w.registrationId;
            primeiro = &w;
        }
        doRegistro << pendencia(w);
        etiqueta = etiqueta || w.kind == Kind::Label;
    }
    // The loop closes a group when the next one starts, so the last needs closing here.
    fecha();
    QString texto = QStringLiteral("Atenção! Meias-carcaças pesadas hoje nesta estação com pendências:\n\n") +
                    linhas.join(QLatin1Char('\n'));
    if (etiqueta)
        texto += QStringLiteral("\n\nEtiquetas não são impressas de novo automaticamente: confira se cada meia-carcaça "
                                "listada tem a sua etiqueta e reimprima a que faltar no painel de pendências (F12).");
    if (std::any_of(itens.begin(), itens.end(), [](const WorkItem &w) { return w.kind != Kind::Label; }))
        texto += QStringLiteral("\n\nOs relatórios pendentes são enviados à rastreabilidade por esta estação.");
    return texto;
}

// With 2 pending and 1 failed due at 14:05:10 the text is "Rastreabilidade: 2 a enviar, 1 com
// falha (de novo às 14:05:10)".
EstadoRelatorios TextoEstadoRelatorios(const Summary &r)
{
    EstadoRelatorios e;
    if (r.pending == 0 && r.failed == 0 && r.unanswered == 0) {
        e.texto = QStringLiteral("Rastreabilidade: relatórios entregues");
        return e;
    }
    QStringList partes;
    if (r.pending > 0)
        partes << QStringLiteral("%1 a enviar").arg(r.pending);
    if (r.failed > 0) {
        QString falha = QStringLiteral("%1 com falha").arg(r.failed);
        if (r.nextAttempt.isValid())
            falha += QStringLiteral(" (de novo às %1)").arg(r.nextAttempt.toString(QStringLiteral("HH:mm:ss")));
        partes << falha;
    }
    if (r.unanswered > 0)
        partes << QStringLiteral("%1 sem resposta").arg(r.unanswered);
    e.texto = QStringLiteral("Rastreabilidade: ") + partes.join(QStringLiteral(", "));
    // One failure outweighs pending and unanswered reports in the tone.
    e.tom = r.failed > 0 ? EstadoRelatorios::Tom::Falha : EstadoRelatorios::Tom::Atencao;
    return e;
}

} // namespace karvo::delivery
