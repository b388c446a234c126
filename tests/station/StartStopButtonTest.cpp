// The start/stop button tells the operator whether weighing runs: green while stopped, red
// while running, with a caption that reads well, in every state the button can be in. With
// KARVO_SCREENSHOT_DIR set, the test also saves a picture of every state grabbed from the
// screen (run it under a window system, e.g. xvfb-run, to see what an operator sees).

#include "platform/ui/EventWait.h"
#include "StationFixture.h"

#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Measures the button's colours from a grabbed image and checks them in five states, first stopped
// and then running. lookOf picks out fill and caption, and contrast compares them by relative
// luminance. The test puts the real button in each state, lets it repaint, then grabs it; when a
// folder is given, it also paints a sheet with one column per state and one row per running state.
double luminance(QColor c)
{
    // Undoes the sRGB curve for a channel in 0 to 1: 0.5 becomes about 0.214.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the colours does not matter. The result runs from 1 for equal luminance to 21 for
// black and white (1.05 / 0.05).
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The fill (the commonest colour inside the border) and the caption (the colour inside the
// fill that differs most from it).
struct Look
{
    QColor fill;
    QColor caption;
};

Look lookOf(const QImage &image)
{
    QHash<QRgb, int> counts;
    // Drops 3 pixels on each side so that the border is not counted as fill or caption.
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    // A colour not in the table counts 0, so the first one found replaces this start value.
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(fill))
            fill = it.key();
    // Starts at contrast 1 with itself; an image of one colour therefore returns caption equal to
    // fill and fails the contrast check.
    QColor caption = QColor::fromRgb(fill);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(QColor::fromRgb(it.key()), QColor::fromRgb(fill)) >
            contrast(caption, QColor::fromRgb(fill)))
            caption = QColor::fromRgb(it.key());
    return {QColor::fromRgb(fill), caption};
}

enum class State
{
    Normal,
    Focus,
    Hover,
    Pressed,
    Disabled
};

// The position in this table is also the column in the saved sheet, whose width follows the
// table's size.
const struct
{
    State state;
    const char *name;
} kStates[] = {{State::Normal, "normal"},
               {State::Focus, "focus"},
               {State::Hover, "hover"},
               {State::Pressed, "pressed"},
               {State::Disabled, "disabled"}};

using StartStopButton = StationFixture;

TEST_F(StartStopButton, KeepsItsFillAndAReadableCaptionInEveryState)
{
    abreTela();
    tela->activateWindow();
    // A widget has keyboard focus only in an active window, which the focus state depends on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get(), 10000));
    QToolButton *botao = tela->btnIniciarPesagem;
    const QString pasta = qEnvironmentVariable("KARVO_SCREENSHOT_DIR");
    QImage folha;
    QPainter *pintor = nullptr;
    QSize celula;

    for (int ligada = 0; ligada < 2; ++ligada) {
        if (ligada) {
            // Called directly: the button is still disabled from the stopped row's last state.
            tela->btnIniciarPesagemClick();
            ASSERT_TRUE(tela->pesagemLigada());
        }
        for (int i = 0; i < int(std::size(kStates)); ++i) {
            const auto &caso = kStates[i];
            botao->setEnabled(caso.state != State::Disabled);
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                // A real pointer over the button, or away from it.
                QCursor::setPos(caso.state == State::Hover ? botao->mapToGlobal(botao->rect().center())
                                                           : QPoint(0, 0));
                // Pointer moves arrive as events; without this wait the grab could show the
                // previous state.
                EXPECT_TRUE(karvo::ui::processEventsUntil(
                    [&] { return botao->underMouse() == (caso.state == State::Hover); }, 5000))
                    << "the pointer did not reach its place";
            } else {
                // Without a real pointer, the attribute that underMouse() reads is set by hand.
                botao->setAttribute(Qt::WA_UnderMouse, caso.state == State::Hover);
            }
            // Shows the pressed look without emitting a click, so weighing is not toggled.
            botao->setDown(caso.state == State::Pressed);
            if (caso.state == State::Focus) {
                botao->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(botao->hasFocus());
            } else {
                // Takes the focus off the button, which would otherwise keep it from an earlier
                // state.
                tela->edtEtiqueta->setFocus(Qt::OtherFocusReason);
            }
            // grab() renders the button itself, but the screen picture below needs the repaint
            // already done.
            botao->update();
            QApplication::processEvents();

            const Look look = lookOf(botao->grab().toImage());
            const std::string quando = std::string(ligada ? "running, " : "stopped, ") + caso.name;
            // The margin of 40 demands a clear hue: red 200 passes with green 150 but not with
            // 165. It holds for the disabled state too, so a greyed button fails.
            if (ligada)
                EXPECT_GT(look.fill.red(), look.fill.green() + 40)
                    << quando << " fill " << look.fill.name().toStdString();
            else
                EXPECT_GT(look.fill.green(), look.fill.red() + 40)
                    << quando << " fill " << look.fill.name().toStdString();
            // The contrast ratio ignores which colour is lighter, so a dark caption has to be
            // ruled out separately.
            EXPECT_GT(luminance(look.caption), luminance(look.fill)) << quando << ": a light caption";
            // 4.5 is the WCAG AA minimum for normal text. A white caption passes on a fill of
            // luminance 0.18 (1.05 / 0.23 = 4.57) but not 0.19 (4.38).
            EXPECT_GE(contrast(look.caption, look.fill), 4.5)
                << quando << " caption " << look.caption.name().toStdString() << " on "
                << look.fill.name().toStdString();

            if (!pasta.isEmpty()) {
                // What the screen shows around the button, as the window system composed it.
                const QRect area =
                    QRect(tela->pnlIniciar->mapTo(tela.get(), QPoint(0, 0)), tela->pnlIniciar->size())
                        .adjusted(-12, -8, 12, 8)
                        .intersected(tela->rect());
                const QPixmap shot = tela->screen()->grabWindow(tela->winId(), area.x(), area.y(),
                                                                area.width(), area.height());
                if (!pintor) {
                    // The first picture fixes the cell size for the whole sheet: 10 pixels at each
                    // side, and 36 in height for the label and margins.
                    celula = QSize(area.width() + 20, area.height() + 36);
                    folha = QImage(celula.width() * int(std::size(kStates)), celula.height() * 2,
                                   QImage::Format_RGB32);
                    folha.fill(Qt::white);
                    pintor = new QPainter(&folha);
                }
                // With cells of 200 × 100, the third state while running starts at (410, 106) and
                // its picture at (410, 128), below the label.
                const QPoint canto(i * celula.width() + 10, ligada * celula.height() + 6);
                pintor->drawText(QRect(canto, QSize(celula.width() - 20, 20)), Qt::AlignLeft,
                                 QString::fromStdString(quando));
                pintor->drawPixmap(canto + QPoint(0, 22), shot);
            }
        }
    }
    if (pintor) {
        // The painter must finish with the image before it is saved.
        pintor->end();
        delete pintor;
        EXPECT_TRUE(folha.save(QDir(pasta).filePath(
            QStringLiteral("start-stop-button-%1.png").arg(QGuiApplication::platformName()))));
    }
    // The last state left the button disabled.
    botao->setEnabled(true);
    botao->setDown(false);
}

} // namespace
