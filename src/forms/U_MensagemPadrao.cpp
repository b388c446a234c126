/*
 * Shows one message in a large box and, on request, sounds an error as the box appears.
 * ExibeMensagemPadrao brings the call to the UI thread, where a new dialog is built, filled by
 * Prepara and run through the current Dialogs. Prepara has to come before the show, because
 * showEvent reads the sound flag it sets.
 */
#include "forms/U_MensagemPadrao.h"

#include "forms/ModuleSounds.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSoundEffect>
#include <QStyle>
#include <QThread>

#include <memory>

TF_MensagemPadrao::TF_MensagemPadrao(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    PlayerErro = new QSoundEffect(this);
    PlayerErro->setObjectName(QStringLiteral("PlayerErro"));

    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setGeometry(0, 0, 710, 295);
    pnlMsg->setFrameShape(QFrame::Panel);
    pnlMsg->setFrameShadow(QFrame::Sunken);
    pnlMsg->setLineWidth(3);

    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(14, 8, 682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(19);
    f.setBold(true);
    lblMsg->setFont(f);
    QPalette pal = lblMsg->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(pal);

    // Each button closes the dialog with its own result code, which exec returns.
    const auto button = [this](const QString &name, const QString &caption, QStyle::StandardPixmap glyph, int result) {
        auto *b = new QPushButton(style()->standardIcon(glyph), caption, pnlMsg);
        b->setObjectName(name);
        b->setGeometry(0, 254, 100, 30);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    btnOk = button(QStringLiteral("btnOk"), QStringLiteral("Ok"), QStyle::SP_DialogOkButton, QDialog::Accepted);
    btnOk->setDefault(true);
    // Centred in the 710 wide panel: (710 - 100) / 2 = 305. The other two buttons, at 250 and 360,
    // are centred as a pair with a gap of 10 and share this row, so Prepara hides them.
    btnOk->move(305, 254);
    btnSim = button(QStringLiteral("btnSim"), QStringLiteral("&Sim"), QStyle::SP_DialogYesButton, 6);
    btnSim->move(250, 254);
    btnNao = button(QStringLiteral("btnNao"), QStringLiteral("&Não"), QStyle::SP_DialogNoButton, 7);
    btnNao->move(360, 254);
}

void TF_MensagemPadrao::Prepara(const QString &texto, int fonte, bool som)
{
    QFont f = lblMsg->font();
    // A size of 0 or less falls back to 12 points; setting points replaces the pixel size given in
    // the constructor.
    f.setPointSize(fonte > 0 ? fonte : 12);
    lblMsg->setFont(f);
    lblMsg->setText(texto.trimmed());
    DisparaSomErro = som;
    btnSim->hide();
    btnNao->hide();
    btnOk->show();
}

QString TF_MensagemPadrao::arquivoSomErro()
{
    return karvo::forms::ModuleSounds::filePath(karvo::forms::Sound::Error);
}

// An installed sink takes the sound before the file is looked for. An exception on the way ends in
// the beep, so a sound problem cannot keep the message from showing.
TF_MensagemPadrao::Som TF_MensagemPadrao::TocaSomErro()
{
    try {
        if (karvo::forms::SoundSink *sink = karvo::forms::SoundSink::installed()) {
            sink->play(karvo::forms::Sound::Error);
            return Som::Tocado;
        }
        const QString file = arquivoSomErro();
        const bool enabled = QFile::exists(file);
        if (enabled) {
            PlayerErro->setSource(QUrl::fromLocalFile(file));
            PlayerErro->play();
            return Som::Tocado;
        }
    } catch (...) {
    }
    QApplication::beep();
    return Som::Bip;
}

void TF_MensagemPadrao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored, and must not repeat the sound.
    if (!event->spontaneous() && DisparaSomErro)
        TocaSomErro();
}

namespace {

void exibeNoUi(const QString &texto, int fonte, bool som)
{
    QWidget *owner = QApplication::activeWindow();
    auto dlg = std::make_unique<TF_MensagemPadrao>(owner);
    dlg->Prepara(texto, fonte, som);

    karvo::ui::CustomDialog d;
    d.kind = QStringLiteral("TF_MensagemPadrao");
    d.title = dlg->windowTitle();
    // Taken from the label, so the description carries the trimmed text that the box shows.
    d.texts = QStringList{dlg->lblMsg->text()};
    d.buttons = int(karvo::ui::Button::Ok);
    QPointer<TF_MensagemPadrao> guard = dlg.get();
    karvo::ui::Dialogs::current().custom(d, [guard] {
        if (guard)
            guard->exec();
        return karvo::ui::Button::Ok;
    });
}

} // namespace

void ExibeMensagemPadrao(const QString &texto, int fonte, bool som)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning("No application to show the message: %s", qUtf8Printable(texto));
        return;
    }
    // A blocking queued call to the caller's own thread would deadlock, so the UI thread shows the
    // box directly.
    if (QThread::currentThread() == app->thread()) {
        exibeNoUi(texto, fonte, som);
        return;
    }
    // A worker waits until the operator has closed the message on the UI thread.
    QMetaObject::invokeMethod(
        app,
        [&] {
            // The lambda runs inside the UI thread's event loop, which exceptions must not cross,
            // so a failure is logged and the worker goes on. The captures by reference hold
            // because the worker stays blocked in this function.
            try {
                exibeNoUi(texto, fonte, som);
            } catch (const std::exception &e) {
                qWarning("Cannot show the message: %s", e.what());
            }
        },
        Qt::BlockingQueuedConnection);
}
