#pragma once

// Numbers, dates and times as the panel shows them in the session's language: Portuguese and
// Spanish write a decimal comma and group thousands with a point, English the other way round;
// dates read day/month/year and times hours and minutes in every language.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace karvo::panel {

class PanelFormats
{
public:
    // 1 Portuguese, 2 Spanish, 3 English; other values select Portuguese.
    explicit PanelFormats(int language = 1);

    int language() const { return m_language; }
    QChar decimalPoint() const;
    // value rounded to `decimals` decimals (halves away from zero), thousands grouped or not.
    QString number(double value, int decimals, bool grouped = true) const;
    QString date(const QDate &d) const;         // "dd/mm/yyyy"
    QString dateTime(const QDateTime &t) const; // "dd/mm/yyyy hh:mm:ss": the panel tells seconds apart
    QString time(const QDateTime &t) const;     // "hh:mm:ss"

private:
    int m_language;
};

} // namespace karvo::panel
