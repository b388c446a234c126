#pragma once

// The halves a workstation weighed at the DIF on a slaughter day (as they stand: a reversed half
// no longer counts), totalled per lot, per destination and per reason for entering the DIF:
// halves and kilograms; and the same as a CSV file for a spreadsheet.

#include <QDate>
#include <QList>
#include <QString>

namespace karvo::db {
class Database;
}

namespace karvo::panel {

class PanelFormats;

struct TotalLine
{
    QString item; // the lot's number, the destination's or the reason's description
    int halves = 0;
    double kg = 0;
    bool operator==(const TotalLine &) const = default;
};

struct DayTotals
{
    QDate day;
    QString workstation;
    QList<TotalLine> byLot;         // by lot number
    QList<TotalLine> byDestination; // by description
    QList<TotalLine> byReason;      // by description
    TotalLine all;
};

DayTotals dayTotals(db::Database &db, const QString &workstation, const QDate &day, int company);

// One line per total, with a header line: "Dia;Estação;Total por;Item;Meias-carcaças;Peso (kg)",
// separated by semicolons, numbers in the session's form (a decimal comma and ';' for Portuguese
// and Spanish, a decimal point and ',' for English), texts quoted where they hold the separator,
// a quote or a line end, and never read as a formula by a spreadsheet. Lines end in CR LF.
QString totalsCsv(const DayTotals &totals, const PanelFormats &formats);

} // namespace karvo::panel
