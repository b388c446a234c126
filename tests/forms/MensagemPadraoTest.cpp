// The standard message box: its text and buttons, the error sound, and calls from a worker.

#include "forms/U_MensagemPadrao.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EventWait.h"
#include "support/TestPrinters.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Shows the real dialog, looks at it while it is up and closes it with its OK button.
class InspectingDialogs final : public karvo::ui::Dialogs
{
public:
    // Installed for the life of the object; the destructor clears the pointer, so no later dialog
    // call reaches a destroyed object.
    InspectingDialogs() { karvo::ui::Dialogs::install(this); }
    ~InspectingDialogs() override { karvo::ui::Dialogs::install(nullptr); }

    karvo::ui::Button message(const karvo::ui::Message &) override { return karvo::ui::Button::Ok; }
    karvo::ui::Button custom(const karvo::ui::CustomDialog &dlg, const std::function<karvo::ui::Button()> &runReal) override
    {
        // Kept so that the worker test can tell on which thread the dialog was run.
        thread = QThread::currentThread();
        kind = dlg.kind;
        // Queued before runReal(), because that call blocks until the box closes. The timer fires
        // inside the modal loop, when the box is the active modal widget, and qApp as context puts
        // it on the UI thread.
        QTimer::singleShot(0, qApp, [this] {
            auto *box = qobject_cast<TF_MensagemPadrao *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The state is read before the click, since the click closes the box and its widgets
            // are then no longer visible.
            text = box->lblMsg->text();
            pointSize = box->lblMsg->font().pointSize();
            okVisible = box->btnOk->isVisible();
            yesNoVisible = box->btnSim->isVisible() || box->btnNao->isVisible();
            stayOnTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            box->btnOk->click();
        });
        return runReal();
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }

    QThread *thread = nullptr;
    QString kind;
    QString text;
    int pointSize = 0;
    bool okVisible = false;
    // Starts at the value the test rejects, like okVisible and stayOnTop, so a box that was never
    // inspected cannot pass.
    bool yesNoVisible = true;
    bool stayOnTop = false;
};

TEST(MensagemPadrao, ShowsTheTrimmedTextWithOnlyTheOkButton)
{
    InspectingDialogs dialogs;
    // The outer blanks and the line break must go while the inner spaces stay; 22 must arrive as
    // the label's point size.
    ExibeMensagemPadrao(QStringLiteral("   Etiqueta não impressa: impressora offline  \n"), 22, false);
    EXPECT_EQ(dialogs.kind, QStringLiteral("TF_MensagemPadrao"));
    EXPECT_EQ(dialogs.text, QStringLiteral("Etiqueta não impressa: impressora offline"));
    EXPECT_EQ(dialogs.pointSize, 22);
    EXPECT_TRUE(dialogs.okVisible);
    EXPECT_FALSE(dialogs.yesNoVisible);
    EXPECT_TRUE(dialogs.stayOnTop);
}

TEST(MensagemPadrao, AWorkerWaitsWhileTheUiThreadShowsTheMessage)
{
    InspectingDialogs dialogs;
    // Atomic because the worker sets it while the UI thread polls it.
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        ExibeMensagemPadrao(QStringLiteral("Falha na etiqueta"), 14, false);
        returned = true;
    });
    // The box is shown on the UI thread, so this thread must keep handling events while the worker
    // waits. Joining straight away would leave each waiting for the other.
    karvo::ui::processEventsUntil([&returned] { return returned.load(); }, 10000);
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(dialogs.thread, qApp->thread());
    EXPECT_EQ(dialogs.text, QStringLiteral("Falha na etiqueta"));
}

// A short silent PCM wave file.
void writeWave(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    // QDataStream writes big-endian by default, while RIFF numbers are little-endian.
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 samples = 800;
    // Tags go straight to the file, as the stream would put a length before a string. The stream
    // does not buffer, so the two kinds of write stay in order.
    f.write("RIFF");
    // The bytes after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header and 1600
    // of samples, 1636 in all.
    s << quint32(36 + samples * 2);
    f.write("WAVEfmt ");
    // PCM, mono, 8000 samples a second at 2 bytes each, hence 16000 bytes a second; 800 samples
    // last a tenth of a second.
    s << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    f.write("data");
    s << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        s << qint16(0);
}

TEST(MensagemPadrao, ErrorSoundPlaysTheFileOrBeeps)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("KARVO_SOUND_DIR", dir.path().toLocal8Bit());
    {
        TF_MensagemPadrao box(nullptr);
        // The directory is still empty, so there is nothing to load: the result is Bip and the
        // player gets no source.
        EXPECT_EQ(box.TocaSomErro(), TF_MensagemPadrao::Som::Bip);
        EXPECT_TRUE(box.PlayerErro->source().isEmpty());
    }
    writeWave(dir.filePath(QStringLiteral("erro.wav")));
    {
        TF_MensagemPadrao box(nullptr);
        EXPECT_EQ(box.TocaSomErro(), TF_MensagemPadrao::Som::Tocado);
        EXPECT_EQ(box.PlayerErro->source().toLocalFile(), dir.filePath(QStringLiteral("erro.wav")));
        // The sample loads in the background; it must finish before the dialog goes away.
        QElapsedTimer waited;
        waited.start();
        // qWait() runs the event loop, which lets the load finish; the 5000 ms limit ends the wait
        // if it does not.
        while (box.PlayerErro->status() == QSoundEffect::Loading && waited.elapsed() < 5000)
            QTest::qWait(20);
        EXPECT_NE(box.PlayerErro->status(), QSoundEffect::Loading);
    }
    // The directory is deleted when the test ends, so later tests in this process must not find
    // the variable still pointing to it.
    qunsetenv("KARVO_SOUND_DIR");
}

} // namespace
