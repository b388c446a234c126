#include "platform/db/LocalDateTimes.h"

#include "LocalTimeTesting.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using karvo::db::LocalDateTimes;

// Values met in the order a day's rows bring them: steady days, the spring day with its missing
// hour, the autumn day with its repeated hour, and back to a day already learnt. Each equals the
// local date-time Qt builds from the same date and time in everything a caller can observe.
TEST(LocalDateTimesTest, GiveTheSameLocalDateTimeAsQtAcrossDaysWithAndWithoutAChangeOfOffset)
{
    for (const char *zone : {"Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe", "UTC"}) {
        const ScopedTimeZone tz(zone);
        struct Case
        {
            QDate date;
            QTime time;
        };
        const Case cases[] = {
            {QDate(2026, 12, 15), QTime(0, 0)},
            {QDate(2026, 12, 15), QTime(6, 0, 2)},
            {QDate(2026, 12, 15), QTime(23, 59, 59, 999)},
            {QDate(2026, 3, 29), QTime(0, 0)},           // Berlin: 02:00 -> 03:00
            {QDate(2026, 3, 29), QTime(1, 59, 59, 999)},
            {QDate(2026, 3, 29), QTime(2, 30)},          // a wall-clock time that does not exist
            {QDate(2026, 3, 29), QTime(3, 0)},
            {QDate(2026, 3, 29), QTime(23, 0)},
            {QDate(2026, 10, 25), QTime(1, 0)},          // Berlin: 03:00 -> 02:00
            {QDate(2026, 10, 25), QTime(2, 30)},         // a wall-clock time that occurs twice
            {QDate(2026, 10, 25), QTime(3, 0, 0, 1)},
            {QDate(2026, 4, 5), QTime(2, 15)},           // Lord Howe: half an hour back
            {QDate(2026, 10, 4), QTime(2, 15)},          // Lord Howe: half an hour forward
            {QDate(2018, 11, 4), QTime(0, 30)},          // Sao Paulo's last spring day: midnight missing
            {QDate(2019, 2, 16), QTime(23, 30)},         // Sao Paulo's last autumn day: 23:00 twice
            {QDate(2026, 12, 15), QTime(12, 0, 0, 5)},   // back to a steady day learnt before
            {QDate(2026, 12, 16), QTime(0, 0)},
            {QDate(1969, 12, 31), QTime(23, 59, 59)},    // before the epoch
            {QDate(2026, 12, 16), QTime()},              // no time
            {QDate(2026, 10, 26), QTime(10, 0)},         // near a change: through mktime, winter time
            {QDate(2026, 8, 1), QTime(10, 0)},           // a steady summer day
            {QDate(2026, 10, 25), QTime(2, 30)},         // repeated hour read after summer time
        };
        // mktime answers a repeated wall-clock hour from its previous answer, and some of what
        // describeDateTime() asks goes through mktime: both passes start from the same answer and build
        // all their values before describing any, as a query's reads do one after another.
        const auto primer = [] { (void)QDateTime(QDate(2026, 12, 15), QTime(12, 0)); };
        std::vector<QDateTime> expected, built;
        primer();
        for (const Case &c : cases)
            expected.emplace_back(c.date, c.time);
        primer();
        LocalDateTimes builder;
        for (const Case &c : cases)
            built.push_back(builder.make(c.date, c.time));
        for (size_t k = 0; k < std::size(cases); ++k)
            EXPECT_EQ(describeDateTime(built[k]), describeDateTime(expected[k]))
                << zone << " " << cases[k].date.toString(Qt::ISODate).toStdString() << " "
                << cases[k].time.toString(Qt::ISODateWithMs).toStdString();
    }
}

// Every seventh second, in order, of the week before a change of offset to the week after it:
// steady days, the days near the change and the day of it.
TEST(LocalDateTimesTest, GiveTheSameForEverySecondAroundAChangeOfOffset)
{
    const ScopedTimeZone tz("Europe/Berlin");
    std::vector<QDate> days;
    for (QDate day(2026, 10, 18); day <= QDate(2026, 11, 1); day = day.addDays(1))
        days.push_back(day);
    days.push_back(QDate(2026, 3, 29));
    std::vector<QDateTime> expected, built;
    (void)QDateTime(days[0], QTime(0, 0));
    for (const QDate day : days)
        for (int s = 0; s < 86400; s += 7)
            expected.emplace_back(day, QTime::fromMSecsSinceStartOfDay(s * 1000));
    (void)QDateTime(days[0], QTime(0, 0));
    LocalDateTimes builder;
    for (const QDate day : days)
        for (int s = 0; s < 86400; s += 7)
            built.push_back(builder.make(day, QTime::fromMSecsSinceStartOfDay(s * 1000)));
    int differences = 0;
    std::string first;
    for (size_t k = 0; k < built.size(); ++k) {
        const std::string got = describeDateTime(built[k]);
        const std::string want = describeDateTime(expected[k]);
        if (got != want && differences++ == 0)
            first = got + " vs " + want;
    }
    EXPECT_EQ(differences, 0) << first;
}
