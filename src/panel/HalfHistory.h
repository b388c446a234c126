#pragma once

// What happened to one carcass half at the DIF, in order: each registration of it with the
// reading the scale sent, the weighing row as it stands, each report it owed with its state and
// every call made for it with the service's answer, its label with every print and copy (who,
// when, why, the bytes sent), and a reversal. A half is found by its carcass badge, its slaughter
// sequence or its traceability label, on the station's slaughter day (a label names its record,
// whatever the day).

#include "delivery/PendingWork.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace karvo::db {
class Database;
}

namespace karvo::panel {

class PanelFormats;

enum class SearchKind { Badge, Sequence, Label };

// The kind a typed or read code most likely is: "R" and digits a traceability label, digits only
// (at most six) a slaughter sequence, anything else a badge.
SearchKind guessSearchKind(const QString &text);

struct FoundHalf
{
    double idRegistroAbate = 0;
    QString banda; // "A" or "B"
    QString cracha;
    qint64 sequenciaAbate = 0;
    QString numeroLote;
    QDate dataAbate;
    bool weighed = false; // weighed now (not reversed)
};

// The halves the code names, in record and band order: a badge or a sequence of the day (a badge
// with its band letter names one half), a label's record. A half appears when it was weighed or
// has a registration. A code that is not a number where one is needed finds nothing.
QList<FoundHalf> findHalves(db::Database &db, SearchKind kind, const QString &text, const QDate &day, int company);

struct HistoryEntry
{
    enum class Kind { Reading, Weighing, Report, ServiceCall, Label, Print, Reversal };
    Kind kind = Kind::Reading;
    QDateTime at;
    QString title;
    QList<QPair<QString, QString>> fields; // label and value, as shown
    QByteArray bytes;                      // the scale's reading or the label's bytes, when kept
    bool hasBytes = false;
    // The owed row behind a report or a label entry (what "reenviar" and "reimprimir" act on).
    std::optional<delivery::WorkItem> work;
};

struct HalfHistory
{
    FoundHalf half;
    QList<HistoryEntry> entries; // in the order they happened
};

// The half's history; numbers and times in the fields as formats writes them.
HalfHistory halfHistory(db::Database &db, const FoundHalf &half, const PanelFormats &formats);

QString entryKindText(HistoryEntry::Kind kind);

} // namespace karvo::panel
