#pragma once

// Measures how tall text is drawn on a picture of the screen: the height, in pixels, of the
// first full-size glyph (a capital or a digit at the start of a text; a leading minus or point
// is skipped) in an area of the picture. Ink is what differs clearly from the area's commonest
// colour; a glyph is a run of columns with ink.

#include <QImage>
#include <QRect>

namespace karvo::tools {

// 0 when the area holds no ink.
int firstGlyphHeight(const QImage &picture, const QRect &area);

} // namespace karvo::tools
