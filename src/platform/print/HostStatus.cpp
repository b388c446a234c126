/*
 * Supplies the status query and turns the raw bytes of the answer into a HostStatus. The device
 * and TCP code calls completeStatusFrames as bytes come in to learn when to stop reading, then
 * parseHostStatus once at the end. Both cut the answer into frames from its beginning, so no state
 * is kept between calls.
 */
#include "platform/print/HostStatus.h"

#include <QList>
#include <QStringList>

namespace karvo::print {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

QList<QByteArray> frames(const QByteArray &answer)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = answer.indexOf(kStx, from);
        if (start < 0)
            break;
        const qsizetype end = answer.indexOf(kEtx, start + 1);
        if (end < 0)
            break;
        // A frame that starts again before its end was cut off: the later start counts.
        const qsizetype restart = answer.lastIndexOf(kStx, end);
        // The backward search finds start at the latest, so restart is never -1. With STX at 0 and
        // 3 and ETX at 7, mid(4, 3) takes the three bytes after the later STX.
        out << answer.mid(restart + 1, end - restart - 1);
        from = end + 1;
    }
    return out;
}

// The numeric fields of a frame; nullopt when one of the first `needed` is not a number.
std::optional<QList<int>> numbers(const QByteArray &frame, int needed)
{
    const QList<QByteArray> parts = frame.split(',');
    // Fields beyond needed are not looked at, so text there does no harm. Leading zeros are fine
    // ("030" is 30), but an empty field fails.
    if (parts.size() < needed)
        return std::nullopt;
    QList<int> out;
    for (int i = 0; i < needed; ++i) {
        bool ok = false;
        const int v = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        out << v;
    }
    return out;
}

} // namespace

bool HostStatus::ready() const
{
    // Waiting labels do not count against readiness. The flags tested here must match those in
    // describe(), or a printer that is not ready could be described as "ready".
    return !paperOut && !paused && !bufferFull && !headOpen && !ribbonOut && !overTemperature;
}

QString HostStatus::describe() const
{
    QStringList what;
    if (paused)
        what << QStringLiteral("paused");
    if (paperOut)
        what << QStringLiteral("paper out");
    if (headOpen)
        what << QStringLiteral("head open");
    if (ribbonOut)
        what << QStringLiteral("ribbon out");
    if (bufferFull)
        what << QStringLiteral("receive buffer full");
    if (overTemperature)
        what << QStringLiteral("head over temperature");
    return what.isEmpty() ? QStringLiteral("ready") : what.join(QStringLiteral(", "));
}

QByteArray hostStatusQuery()
{
    return QByteArrayLiteral("~HS");
}

int completeStatusFrames(const QByteArray &answer)
{
    return int(frames(answer).size());
}

std::optional<HostStatus> parseHostStatus(const QByteArray &answer)
{
    const QList<QByteArray> f = frames(answer);
    // The third frame marks the end of the answer; its fields are not read.
    if (f.size() < 3)
        return std::nullopt;
    // String 1 up to l (over temperature), string 2 up to uuuuuuuu (labels remaining).
    const auto one = numbers(f.at(0), 12);
    const auto two = numbers(f.at(1), 9);
    if (!one || !two)
        return std::nullopt;
    HostStatus s;
    // Positions count from 0: b is field 1 and l is field 11, hence the 12 fields asked for above.
    // A flag with a value other than 1 reads as not set.
    s.paperOut = one->at(1) == 1;
    s.paused = one->at(2) == 1;
    s.formatsInBuffer = one->at(4);
    s.bufferFull = one->at(5) == 1;
    s.overTemperature = one->at(11) == 1;
    s.headOpen = two->at(2) == 1;
    s.ribbonOut = two->at(3) == 1 && two->at(4) == 1;
    s.labelsRemaining = two->at(8);
    return s;
}

} // namespace karvo::print
