#pragma once

// A message box in large type, for a window read from a distance: the icon, what the message is
// about in bold above its text, lines of a width the window gives (never a word a line), and the
// standard buttons in the session's language, as large as the text.

#include "platform/ui/Dialogs.h"

#include <QDialog>

class QLabel;
class QScrollArea;

namespace karvo::ui {

class LargeMessageBox : public QDialog
{
    Q_OBJECT
public:
    // pixelSize: the text's; width: the text's lines; maxHeight: the most the box may take (0: as
    // tall as its text), a longer text scrolling inside it.
    LargeMessageBox(const Message &msg, int pixelSize, int width, int maxHeight, QWidget *parent);

    // The button pressed; when closed otherwise Cancel, No or Ok, the first offered.
    Button answer() const { return m_answer; }
    QLabel *textLabel() const { return m_text; }
    // Where a text too tall for the box scrolls; null when it fits.
    QScrollArea *textScroll() const { return m_scroll; }

private:
    QLabel *m_text = nullptr;
    QScrollArea *m_scroll = nullptr;
    Button m_answer = Button::Ok;
};

} // namespace karvo::ui
