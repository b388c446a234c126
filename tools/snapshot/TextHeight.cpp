/*
 * Takes the commonest colour of the area as background and the strongest departure from it as the
 * text's colour, so light on dark measures like dark on light. The first band of rows with ink is
 * then split into runs of neighbouring columns. The result is the height of the first run that
 * comes near the tallest one. Nothing is kept between calls.
 */
#include "TextHeight.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace karvo::tools {

namespace {

// The largest difference in one channel, 0 to 255; alpha does not count.
int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

int firstGlyphHeight(const QImage &picture, const QRect &area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int contrast = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        contrast = std::max(contrast, distance(it.key(), background));
    // Below 48 the area is taken as blank, so faint shading is not measured as text.
    if (contrast < 48)
        return 0;
    // Black on white gives a contrast of 255 and a threshold of 127: a grey of 127 is ink, one of
    // 128 is not.
    const int threshold = contrast / 2; // half covered pixels of an antialiased edge count
    const auto ink = [&](int x, int y) { return distance(image.pixel(x, y), background) > threshold; };

    // The first line of text: the first band of rows with ink.
    int first = -1, last = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool any = false;
        for (int x = r.left(); x <= r.right() && !any; ++x)
            any = ink(x, y);
        if (any && first < 0)
            first = y;
        if (any)
            last = y;
        else if (first >= 0)
            break;
    }
    if (first < 0)
        return 0;

    struct Run
    {
        int top, bottom;
    };
    std::vector<Run> runs;
    bool inRun = false;
    for (int x = r.left(); x <= r.right(); ++x) {
        int top = -1, bottom = -1;
        for (int y = first; y <= last; ++y)
            if (ink(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top < 0) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            runs.push_back({top, bottom});
            inRun = true;
        } else {
            runs.back().top = std::min(runs.back().top, top);
            runs.back().bottom = std::max(runs.back().bottom, bottom);
        }
    }
    int tallest = 0;
    for (const Run &run : runs)
        tallest = std::max(tallest, run.bottom - run.top + 1);
    // With a tallest run of 20 the limit is 12, so a minus 3 high is passed over.
    for (const Run &run : runs)
        if (run.bottom - run.top + 1 >= tallest * 6 / 10)
            return run.bottom - run.top + 1;
    return 0;
}

} // namespace karvo::tools
