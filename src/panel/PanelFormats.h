#pragma once

// Numbers, dates and times as the panel shows them in the session's language: numbers and dates
// as every screen writes them (platform/lang/Formats.h), and times with their seconds, which a
// history needs to tell its steps apart.

#include "platform/lang/Formats.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace karvo::panel {

class PanelFormats
{
public:
    // 1 Portuguese, 2 Spanish, 3 English; other values select Portuguese.
    explicit PanelFormats(int language = lang::kPortuguese) : m_formats(language) {}

    int language() const { return m_formats.language(); }
    QChar decimalPoint() const { return m_formats.decimalPoint(); }
    // value rounded to `decimals` decimals (halves away from zero), thousands grouped or not.
    QString number(double value, int decimals, bool grouped = true) const
    {
        return m_formats.number(value, decimals, grouped);
    }
    QString date(const QDate &d) const { return d.isValid() ? m_formats.date(d) : QString(); }
    QString dateTime(const QDateTime &t) const; // "dd/mm/yyyy hh:mm:ss"
    QString time(const QDateTime &t) const;     // "hh:mm:ss"

private:
    lang::Formats m_formats;
};

} // namespace karvo::panel
