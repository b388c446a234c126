#pragma once

// Local QDateTimes from the server's wall-clock values (timestamp without time zone).
// QDateTime(date, time) in local time asks the C library's mktime for the offset at every value;
// a column of a day's rows holds thousands of values on a few days. This builder learns, once a
// day, whether the C library gives one offset from before that day to after it; on such a day it
// builds the value from its instant, which Qt maps to local time with localtime, and keeps it only
// when it shows the same wall-clock time. Values on days around a change of offset take
// QDateTime(date, time) itself, after the previous value was given to mktime again: mktime
// resolves a repeated wall-clock hour from its last answer, and so answers as it did when every
// value went through it.

#include <QDateTime>

#include <limits>

namespace karvo::db {

class LocalDateTimes
{
public:
    QDateTime make(QDate date, QTime time);

private:
    void learnDay(QDate date);

    qint64 m_day = std::numeric_limits<qint64>::min(); // Julian day of the day learnt
    bool m_steady = false;                              // one offset from before that day to after it
    qint64 m_offsetMs = 0;                              // that offset from UTC
    bool m_lastThroughMktime = true; // the previous value was given to mktime (or there was none)
    QDate m_lastDate;
    QTime m_lastTime;
};

} // namespace karvo::db
