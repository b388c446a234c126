/*
 * Builds the whole dialog in the constructor, with font, margins, icon and buttons scaled from one
 * pixel size. The text is laid out at a fixed width first, then the buttons, because their height
 * decides how much room the text has; a text beyond that room moves into a scroll area. A pressed
 * button stores its value in m_answer before closing the dialog, so callers read answer() once
 * exec() has returned.
 */
#include "platform/ui/LargeMessageBox.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace karvo::ui {

namespace {

struct ButtonPair
{
    Button ours;
    QDialogButtonBox::StandardButton qt;
};

constexpr ButtonPair kButtons[] = {
    {Button::Ok, QDialogButtonBox::Ok},       {Button::Cancel, QDialogButtonBox::Cancel},
    {Button::Yes, QDialogButtonBox::Yes},     {Button::No, QDialogButtonBox::No},
    {Button::Abort, QDialogButtonBox::Abort}, {Button::Retry, QDialogButtonBox::Retry},
    {Button::Ignore, QDialogButtonBox::Ignore},
};

QStyle::StandardPixmap pixmapOf(Icon icon)
{
    switch (icon) {
    case Icon::Warning: return QStyle::SP_MessageBoxWarning;
    case Icon::Error: return QStyle::SP_MessageBoxCritical;
    case Icon::Question: return QStyle::SP_MessageBoxQuestion;
    case Icon::Information:
    case Icon::None: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

LargeMessageBox::LargeMessageBox(const Message &msg, int pixelSize, int width, int maxHeight, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LargeMessageBox"));
    setWindowTitle(msg.title);
    QFont f = font();
    f.setPixelSize(pixelSize);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    // Multiplying before dividing keeps the integer result near two thirds: 30 pixels give 20,
    // while 2 / 3 alone would be 0.
    layout->setContentsMargins(pixelSize, pixelSize, pixelSize, pixelSize * 2 / 3);
    layout->setSpacing(pixelSize * 2 / 3);
    auto *row = new QHBoxLayout;
    row->setSpacing(pixelSize * 2 / 3);
    if (msg.icon != Icon::None) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icone"));
        // The style's icon may not come that large: it is scaled up to the size of two lines.
        const QPixmap glyph = style()->standardIcon(pixmapOf(msg.icon)).pixmap(2 * pixelSize, 2 * pixelSize);
        icon->setPixmap(glyph.width() >= 2 * pixelSize
                            ? glyph
                            : glyph.scaled(2 * pixelSize, 2 * pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("texto"));
    m_text->setWordWrap(true);
    m_text->setFixedWidth(width);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Escaping comes first: done after the replacement, it would turn the line-break tags into
    // visible text.
    QString html = msg.text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    // Both values go into one arg() call, which fills the places in a single pass, so a %1 or %2
    // inside the subject or text stays as written.
    if (!msg.subject.isEmpty())
        html = QStringLiteral("<b>%1</b><br><br>%2").arg(msg.subject.toHtmlEscaped(), html);
    m_text->setTextFormat(Qt::RichText);
    m_text->setText(html);
    // Every line of a long text: the box's first size comes from the label's hint, which a
    // wrapped text does not give at its fixed width.
    m_text->setMinimumHeight(m_text->heightForWidth(width));
    row->addWidget(m_text, 1);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    for (const ButtonPair &b : kButtons) {
        if (!(msg.buttons & int(b.ours)))
            continue;
        QPushButton *button = buttons->addButton(b.qt);
        button->setMinimumWidth(pixelSize * 4);
        button->setDefault(b.ours == msg.defaultButton);
        // Every button ends in accept(), so the dialog's result code cannot tell them apart;
        // m_answer does.
        const Button ours = b.ours;
        connect(button, &QPushButton::clicked, this, [this, ours] {
            m_answer = ours;
            accept();
        });
    }
    layout->addWidget(buttons);

    // A text taller than the room left under the buttons (a list of halves after a restart)
    // scrolls inside the box, so the box and its buttons stay on the screen.
    const int chrome = layout->contentsMargins().top() + layout->contentsMargins().bottom() + layout->spacing() +
                       buttons->sizeHint().height() + pixelSize; // and the window's own frame
    // With 30-pixel type, margins of 30 and 20, spacing of 20, buttons 40 high and 30 for the
    // frame make 140, so a maxHeight of 600 leaves 460 for the text.
    const int room = maxHeight - chrome;
    if (maxHeight > 0 && m_text->minimumHeight() > room && room > pixelSize * 3) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("rolagem"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->verticalScrollBar()->setMinimumWidth(pixelSize);
        // replaceWidget() hands back the layout item that held the label, which is now ours to
        // delete; the label itself lives on and goes into the scroll area.
        delete row->replaceWidget(m_text, scroll);
        // A scroll area does not resize its widget by default, so the label gets its full height
        // here.
        m_text->resize(width, m_text->minimumHeight());
        scroll->setWidget(m_text);
        scroll->setFixedSize(width + scroll->verticalScrollBar()->minimumWidth(), room);
        scroll->verticalScrollBar()->setSingleStep(QFontMetrics(f).lineSpacing());
        m_scroll = scroll;
    }
    // Stands when the box is closed without a button, for example by Escape.
    m_answer = (msg.buttons & int(Button::Cancel)) ? Button::Cancel
               : (msg.buttons & int(Button::No))   ? Button::No
                                                   : Button::Ok;
}

} // namespace karvo::ui
