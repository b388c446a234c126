#pragma once

// The workflow of the station's panel of what follows a weighing, with no widgets: the
// workstation's day (halves whose report is pending, failed or unanswered, or whose label is not
// known to be printed) with "reenviar" for a report and "reimprimir" for a label; one half's
// history found by badge, sequence or label, with its printable page; the day's totals per lot,
// destination and reason and their CSV.
//
// Everything it reads runs on a worker thread with a connection of its own, opened with the
// station's session parameters (never on the station's connection, which may hold the open
// transaction of a weighing); one read at a time, the next one asked for meanwhile runs after
// it. A resend or a copy goes through the station's deliverer, which sends and prints it and
// records it (a copy with who asked, when and why, next to the first print); the panel reads
// the day again when the deliverer tells of something done.

#include "panel/DayTotals.h"
#include "panel/HalfHistory.h"
#include "panel/HistoryPage.h"
#include "panel/PanelFormats.h"
#include "panel/PendingHalves.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

QT_BEGIN_NAMESPACE
class QPagedPaintDevice;
QT_END_NAMESPACE

namespace karvo::delivery {
class Deliverer;
}

namespace karvo::panel {

class DeliveryPanel : public QObject
{
    Q_OBJECT
public:
    struct Station
    {
        QString databaseName; // the module's connection's name, which the worker's answers to
        QString conninfo;     // the station's session parameters (Database::sessionConninfo)
        QStringList params;
        QString workstation;
        QDate day;
        int company = 0;
        QString companyName; // on the printed page
        int language = 1;
    };

    // deliverer: the station's (not owned; without one nothing can be sent or printed again).
    DeliveryPanel(Station station, delivery::Deliverer *deliverer, QObject *parent = nullptr);
    ~DeliveryPanel() override;

    // --- what it shows -----------------------------------------------------------------------
    const Station &station() const { return m_station; }
    const PanelFormats &formats() const { return m_formats; }
    const QList<PendingHalf> &pending() const { return m_pending; }
    const DayTotals &totals() const { return m_totals; }
    // The halves the last search found, each with its history.
    const QList<HalfHistory> &histories() const { return m_histories; }
    bool searched() const { return m_searched; }
    // A read is under way.
    bool reading() const { return m_reading; }
    // What the panel last has to say (an answer, an outcome, a failure to read).
    QString message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    // An item of the list or of the histories by its id.
    std::optional<delivery::WorkItem> work(qint64 id) const;

    // --- what the user does ------------------------------------------------------------------
    // Reads the day's list and totals again (and the searched halves' histories).
    void refresh();
    // Finds the halves a code names and reads their histories.
    void search(SearchKind kind, const QString &text);

    struct Answer
    {
        enum class Kind { Started, NeedsConfirmation, Refused };
        Kind kind = Kind::Refused;
        QString text; // the question or why it was refused
    };
    // A report sent again now; one sent without an answer needs confirmed (the service may have
    // taken it).
    Answer resend(qint64 workId, bool confirmed = false);
    // A copy of a half's label, with the reason the supervisor gives.
    Answer reprint(qint64 labelId, const QString &reason);

    QString totalsCsv() const;
    // Writes the CSV in UTF-8 with its byte-order mark; an empty text, or why it could not be
    // written.
    QString saveTotalsCsv(const QString &path) const;
    // The histories' printable page; returns the page count (throws when it cannot be painted).
    int printHistories(QPagedPaintDevice *device) const;

    // Waits, running events, until no read is under way (for closing and tests); false when one
    // still runs after timeoutMs.
    bool waitForReads(int timeoutMs);

signals:
    // Anything it shows changed.
    void changed();

private:
    struct ReadResult;
    void startRead();
    void readEnded(const ReadResult &result, bool ok, const QString &error);
    void say(const QString &text, bool error);
    void labelRowEnded(const delivery::WorkItem &label);

    Station m_station;
    QPointer<delivery::Deliverer> m_deliverer;
    PanelFormats m_formats;
    QList<PendingHalf> m_pending;
    DayTotals m_totals;
    QList<HalfHistory> m_histories;
    bool m_searched = false;
    SearchKind m_searchKind = SearchKind::Badge;
    QString m_searchText;
    bool m_reading = false;
    bool m_readAgain = false;
    QString m_message;
    bool m_messageIsError = false;
    // Copies asked for whose end is not known yet (label row ids).
    QSet<qint64> m_copies;
};

} // namespace karvo::panel
