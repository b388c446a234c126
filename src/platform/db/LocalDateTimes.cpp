#include "platform/db/LocalDateTimes.h"

#include <ctime>

namespace karvo::db {

namespace {

constexpr qint64 kSecsPerDay = 86'400;
constexpr qint64 kMsPerDay = kSecsPerDay * 1000;
constexpr qint64 kJulianDayOfEpoch = 2'440'588; // 1970-01-01

struct LocalOffset
{
    long seconds;
    int dst;
};

LocalOffset offsetAt(qint64 utcSecs)
{
    const time_t t = time_t(utcSecs);
    tm parts{};
    if (!localtime_r(&t, &parts))
        return {std::numeric_limits<long>::min(), -1};
    return {parts.tm_gmtoff, parts.tm_isdst};
}

} // namespace

void LocalDateTimes::learnDay(QDate date)
{
    m_day = date.toJulianDay();
    tzset(); // as Qt's own conversions do, so a changed TZ is seen
    // Any zone's offset is within a day: these instants lie before the day starts and after it
    // ends, and one offset at all three is taken as no change of offset in between.
    const qint64 wallStart = (m_day - kJulianDayOfEpoch) * kSecsPerDay;
    const LocalOffset before = offsetAt(wallStart - 2 * kSecsPerDay);
    const LocalOffset during = offsetAt(wallStart + kSecsPerDay / 2);
    const LocalOffset after = offsetAt(wallStart + 3 * kSecsPerDay);
    m_steady = before.dst >= 0 && before.seconds == during.seconds && before.seconds == after.seconds &&
               before.dst == during.dst && before.dst == after.dst;
    m_offsetMs = qint64(before.seconds) * 1000;
}

QDateTime LocalDateTimes::make(QDate date, QTime time)
{
    if (date.isValid() && time.isValid()) {
        if (date.toJulianDay() != m_day)
            learnDay(date);
        if (m_steady) {
            const qint64 wallMs = (m_day - kJulianDayOfEpoch) * kMsPerDay + time.msecsSinceStartOfDay();
            QDateTime dt = QDateTime::fromMSecsSinceEpoch(wallMs - m_offsetMs, Qt::LocalTime);
            if (dt.date() == date && dt.time() == time) {
                m_lastThroughMktime = false;
                m_lastDate = date;
                m_lastTime = time;
                return dt;
            }
        }
    }
    if (!m_lastThroughMktime)
        (void)QDateTime(m_lastDate, m_lastTime);
    m_lastThroughMktime = true;
    return QDateTime(date, time);
}

} // namespace karvo::db
