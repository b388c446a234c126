#pragma once

// How numbers, dates and times read on the screens in each of the session's languages:
// Portuguese and Spanish write a decimal comma and group thousands with a point, English the
// other way round; dates are day/month/year with four-digit years and times hours and minutes,
// in every language. Labels and service bodies keep their own forms and never come here.

#include "platform/lang/LanguageDispatcher.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace karvo::lang {

class Formats
{
public:
    // Values outside 1..3 select Portuguese.
    explicit Formats(int language = kPortuguese);
    // The dispatcher's active language; Portuguese without one.
    static Formats of(const LanguageDispatcher *dispatcher);

    int language() const { return m_language; }
    QChar decimalPoint() const;
    QChar groupSeparator() const;

    // value rounded to `decimals` decimals (halves away from zero), thousands grouped or not.
    QString number(double value, int decimals, bool grouped = true) const;
    // value in a display mask of '#', '0', ',' and '.': the zeros before the point give the
    // least number of integer digits ("0000.0" shows 2.5 as "0002,5"), a ',' groups thousands
    // ("##,###,##0.0" shows 1234.5 as "1.234,5"), the characters after the point the decimals.
    // A negative value carries its minus before the digits; one that rounds to zero has none.
    QString masked(double value, const QString &mask) const;
    // A number read from the database as it is: no grouping, as many decimals as it has
    // (identifiers and counts read "1234", a fraction "12,5"; beyond 10^15 with an exponent,
    // "4,59e+21").
    QString plain(double value) const;

    QString date(const QDate &d) const;                                // "dd/mm/yyyy"
    QString dateTime(const QDateTime &t, bool seconds = false) const; // "dd/mm/yyyy hh:mm[:ss]"
    QString time(const QTime &t) const;                                // "hh:mm"

    bool operator==(const Formats &other) const { return m_language == other.m_language; }

private:
    QString digits(double value, int decimals, int minIntegerDigits, bool grouped) const;

    int m_language;
};

} // namespace karvo::lang
