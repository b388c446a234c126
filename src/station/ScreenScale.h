#pragma once

// The station's type and panel sizes for a window size, so that the screen reads the same from
// the operator's two metres at any size: every size grows with the window. Pixel sizes of
// fonts (DejaVu Sans, whose capitals and digits are 0.73 of the pixel size), chosen so that at
// least the net weight's digits are 1/8 of the window's height, the message line, the carcass
// header, the status line and the boxes 1/30, and the day's grid 1/45, with a margin.

#include <QSize>

struct ScreenScale
{
    static ScreenScale forWindow(QSize window);

    double factor = 1; // 1 at 1920x1080; the smaller of height/1080 and width/1920

    // Font pixel sizes.
    int net = 0;           // the net weight's digits
    int gross = 0;         // gross and tare
    int weightCaption = 0; // "Bruto", "Tara", "Líquido"
    int headerCaption = 0;
    int headerValue = 0;
    int message = 0;
    int messageLeast = 0; // a message too long for the line is drawn smaller, down to this size
    int recorded = 0;     // the mark of the half just recorded, under the net
    int status = 0;
    int statusLeast = 0; // a state too long for its line is drawn smaller, down to this size
    int box = 0; // the text of the error and question boxes over the station
    int grid = 0;
    int left = 0;  // badge, classification and occurrence panels
    int badge = 0; // the code in the badge field
    int confirm = 0;

    // Panel sizes in pixels.
    int leftColumnWidth = 0;
    int padding = 0; // inside the weight displays and the message line

private:
    int px(double atFullHd) const;
};
