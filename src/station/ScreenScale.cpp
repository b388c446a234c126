#include "station/ScreenScale.h"

#include <algorithm>
#include <cmath>

int ScreenScale::px(double atFullHd) const
{
    return std::max(8, int(std::ceil(atFullHd * factor)));
}

ScreenScale ScreenScale::forWindow(QSize window)
{
    ScreenScale s;
    s.factor = std::max(0.3, std::min(window.height() / 1080.0, window.width() / 1920.0));
    // Sizes at 1920x1080; capitals and digits are 0.73 of them: the net's 146 px against the
    // goal of 135, the lines' 39 to 44 px against 36, the grid's 26 px against 24.
    s.net = s.px(200);
    s.gross = s.px(84);
    s.weightCaption = s.px(26);
    s.headerCaption = s.px(24);
    s.headerValue = s.px(54);
    s.message = s.px(60);
    s.messageLeast = s.px(50); // capitals of 1/30 of the height still
    s.recorded = s.px(52);
    s.status = s.px(54);
    s.statusLeast = s.px(50);
    s.box = s.px(52);
    s.grid = s.px(36);
    s.left = s.px(26);
    s.badge = s.px(38);
    s.confirm = s.px(72);
    s.leftColumnWidth = int(std::round(window.width() * 0.30));
    s.padding = s.px(10);
    return s;
}
