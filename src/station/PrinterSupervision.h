#pragma once

// What the station's status line shows of the label printer: how the last label the station
// asked for ended (printed, sent without confirmation, not printed) and, for printers whose
// destination says they answer status queries (";status=zpl"), the printer's own state. That
// state comes from the last label's run, which asks after its job, and from the questions the
// station asks before the next label is due (when it opens, when a code is accepted) and again
// every few seconds while the printer is not ready, so the line shows it put right. Questions
// run off the screen's thread, one at a time, in the printers' line behind the labels.

#include "labels/LabelOutcome.h"
#include "labels/PrinterStateQuery.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

class PrinterSupervision : public QObject
{
    Q_OBJECT
public:
    enum class Severity
    {
        Ok,
        Fault
    };

    explicit PrinterSupervision(QObject *parent);

    // A label run the station asked for ended.
    void labelEnded(const LabelRunEnd &end);
    // Asks the printer at porta for its state (nothing when it cannot be asked, or a question is
    // already under way).
    void askState(const QString &porta);
    // No more questions (the station closes).
    void stop();

    // "" while nothing is known; else e.g. "Impressora: etiqueta impressa",
    // "Impressora em pausa: etiqueta SEM CONFIRMAÇÃO - confira".
    QString text() const;
    Severity severity() const;
    // What is known of the last label, in full (for a tooltip).
    QString detail() const;
    // A question to the printer is under way.
    bool asking() const { return m_query != nullptr; }
    // How long to wait before asking again a printer that is not ready.
    static void setRecheckInterval(int ms);

signals:
    void changed();

private:
    enum class Known
    {
        Nothing,
        Answered,
        Silent,
        Unreachable
    };
    void queryEnded();
    bool printerReady() const;

    QString m_porta;
    bool m_stopped = false;
    std::optional<LabelRunEnd> m_last;
    Known m_known = Known::Nothing;
    karvo::print::HostStatus m_status;
    std::shared_ptr<PrinterStateQuery> m_query;
    QTimer *m_poll = nullptr;
    QTimer *m_recheck = nullptr;
};
