/*
 * Tracks the label printer by combining two sources: the end of each label run and the answers to
 * state questions. Both update the same known state and emit changed(), after which text(),
 * severity() and detail() give the new picture. A question is watched by a polling timer; when its
 * answer shows a printer that is not ready, a one-shot timer asks again later, until stop() ends
 * the cycle.
 */
#include "station/PrinterSupervision.h"

#include "labels/LabelDelivery.h"

#include <QTimer>

#include <atomic>

namespace {
// Shared by all instances and read when the recheck timer is started, so a new value leaves a wait
// already running as it is. The default of 10000 ms is ten seconds.
std::atomic<int> g_recheckMs{10000};
} // namespace

PrinterSupervision::PrinterSupervision(QObject *parent) : QObject(parent)
{
    m_poll = new QTimer(this);
    m_poll->setInterval(50);
    // The question runs off this thread, so its end is noticed here by polling, and queryEnded()
    // runs in the thread of this object.
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (m_query && m_query->finished)
            queryEnded();
    });
    m_recheck = new QTimer(this);
    // One shot per wait: queryEnded() starts it again only if the printer is still not ready, so
    // questions do not pile up.
    m_recheck->setSingleShot(true);
    connect(m_recheck, &QTimer::timeout, this, [this] { askState(m_porta); });
}

void PrinterSupervision::setRecheckInterval(int ms)
{
    g_recheckMs = ms;
}

void PrinterSupervision::labelEnded(const LabelRunEnd &end)
{
    m_last = end;
    if (end.printerStatus) {
        m_known = Known::Answered;
        m_status = *end.printerStatus;
    } else if (m_known == Known::Answered && end.outcome != LabelOutcome::Printed) {
        m_known = Known::Nothing; // the run could not ask: what the printer said before is stale
    }
    emit changed();
    // A label that did not come out leaves the printer's state to be asked again soon.
    if (end.outcome != LabelOutcome::Printed && !m_porta.isEmpty() && !m_stopped)
        m_recheck->start(g_recheckMs);
}

void PrinterSupervision::askState(const QString &porta)
{
    if (m_stopped)
        return;
    // Stored before the test for a running question: a new port given meanwhile is not asked at
    // once, but the next recheck uses it.
    m_porta = porta;
    if (m_query)
        return;
    m_query = QueryPrinterState(porta);
    // Without a query, a recheck already waiting is left to run.
    if (m_query) {
        m_recheck->stop();
        m_poll->start();
    }
}

void PrinterSupervision::stop()
{
    m_stopped = true;
    m_poll->stop();
    m_recheck->stop();
}

void PrinterSupervision::queryEnded()
{
    // The answer is taken out before the reset, which gives up this object's hold on the query and
    // lets the next askState() through.
    const PrinterState state = m_query->state();
    m_query.reset();
    m_poll->stop();
    if (state.status) {
        m_known = Known::Answered;
        m_status = *state.status;
    } else {
        // No status came back: an empty reason means the printer was reached and stayed silent, a
        // filled one that it could not be reached.
        m_known = state.unreachable.isEmpty() ? Known::Silent : Known::Unreachable;
    }
    emit changed();
    if (!printerReady() && !m_stopped)
        m_recheck->start(g_recheckMs);
}

bool PrinterSupervision::printerReady() const
{
    // A printer nothing is known of counts as ready, so one that cannot be asked raises no fault
    // and no recheck.
    return m_known == Known::Nothing || (m_known == Known::Answered && m_status.ready());
}

QString PrinterSupervision::text() const
{
    QString printer;
    switch (m_known) {
    case Known::Nothing:
        printer = QStringLiteral("Impressora");
        break;
    case Known::Answered:
        printer = QStringLiteral("Impressora ") + PrinterStateText(m_status);
        break;
    case Known::Silent:
        printer = QStringLiteral("Impressora não responde");
        break;
    case Known::Unreachable:
        printer = QStringLiteral("Impressora sem conexão");
        break;
    }
    // With no label run yet, the printer's state stands alone, or the text is empty if that is
    // unknown too.
    if (!m_last)
        return m_known == Known::Nothing ? QString() : printer;
    QString label;
    switch (m_last->outcome) {
    case LabelOutcome::Printed:
        label = QStringLiteral("etiqueta impressa");
        break;
    case LabelOutcome::NotConfirmed:
        label = QStringLiteral("etiqueta SEM CONFIRMAÇÃO - confira");
        break;
    case LabelOutcome::Failed:
        label = QStringLiteral("etiqueta NÃO impressa");
        break;
    }
    return printer + QStringLiteral(": ") + label;
}

PrinterSupervision::Severity PrinterSupervision::severity() const
{
    // Either side is enough for a fault: a printed label with the printer paused, or a ready
    // printer whose last label failed.
    const bool labelOk = !m_last || m_last->outcome == LabelOutcome::Printed;
    return labelOk && printerReady() ? Severity::Ok : Severity::Fault;
}

QString PrinterSupervision::detail() const
{
    return m_last ? m_last->text : QString();
}
