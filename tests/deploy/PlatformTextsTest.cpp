// Qt's standard texts follow the session language: the close-check confirmation (Yes, No,
// Cancel) as the widget dialogs show it.

#include "platform/lang/LanguageDispatcher.h"
#include "platform/lang/PlatformTranslations.h"
#include "platform/ui/WidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using karvo::lang::LanguageDispatcher;
using karvo::lang::PlatformTranslations;

// Opens the real Yes/No/Cancel question through the widget dialogs and compares its button
// captions with those the active language calls for. Each test gives a LanguageDispatcher a
// PlatformTranslations and then calls closeCheckCaptions, which builds a new box every time and so
// sees the texts in force at that moment. The dispatcher has to be alive while translated captions
// are expected.
struct Captions
{
    QString yes, no, cancel;
};

// Shows the close-check confirmation through the widget dialogs, reads its button captions
// and answers Cancel.
Captions closeCheckCaptions()
{
    Captions seen;
    // Queued before the dialog opens, because message() returns only once the box is answered. The
    // callback runs inside the box's own event loop, when the box is the active modal widget.
    QTimer::singleShot(0, qApp, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.yes = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->text() : QString();
        seen.no = box->button(QMessageBox::No) ? box->button(QMessageBox::No)->text() : QString();
        seen.cancel = box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->text() : QString();
        box->button(QMessageBox::Cancel)->click();
    });
    karvo::ui::Message msg;
    msg.title = QStringLiteral("Confirmação");
    msg.text = QStringLiteral("Deseja gravar as alterações?");
    msg.icon = karvo::ui::Icon::Question;
    msg.buttons = karvo::ui::Button::Yes | karvo::ui::Button::No | karvo::ui::Button::Cancel;
    msg.defaultButton = karvo::ui::Button::Yes;
    karvo::ui::WidgetDialogs dialogs;
    // Yes is the default button, so getting Cancel back shows that the click in the callback
    // closed the box.
    EXPECT_EQ(dialogs.message(msg), karvo::ui::Button::Cancel);
    return seen;
}

struct LanguageCase
{
    int language;
    const char *yes, *no, *cancel;
};

class CloseCheckCaptions : public ::testing::TestWithParam<LanguageCase>
{};

TEST_P(CloseCheckCaptions, StandardButtonsSpeakTheSessionLanguage)
{
    const LanguageCase &c = GetParam();
    LanguageDispatcher dispatcher;
    auto *texts = new PlatformTranslations(&dispatcher);
    dispatcher.setActiveLanguage(c.language);
    // Qt's built-in texts are already English, so a catalogue is expected for Portuguese and
    // Spanish only.
    EXPECT_EQ(texts->catalogueInstalled(), c.language != karvo::lang::kEnglish);
    const Captions seen = closeCheckCaptions();
    EXPECT_EQ(seen.yes, QString::fromUtf8(c.yes));
    EXPECT_EQ(seen.no, QString::fromUtf8(c.no));
    EXPECT_EQ(seen.cancel, QString::fromUtf8(c.cancel));
}

// Cancel reads the same in Portuguese and Spanish; the Yes and No captions tell those two
// catalogues apart.
INSTANTIATE_TEST_SUITE_P(Languages, CloseCheckCaptions,
                         ::testing::Values(LanguageCase{karvo::lang::kPortuguese, "&Sim", "&Não", "Cancelar"},
                                           LanguageCase{karvo::lang::kSpanish, "&Sí", "&No", "Cancelar"},
                                           LanguageCase{karvo::lang::kEnglish, "&Yes", "&No", "Cancel"}));

TEST(PlatformTranslations, LeaveWithTheModuleAndFollowALanguageChange)
{
    {
        LanguageDispatcher dispatcher; // Portuguese from the start
        new PlatformTranslations(&dispatcher);
        EXPECT_EQ(closeCheckCaptions().cancel, QStringLiteral("Cancelar"));
        dispatcher.setActiveLanguage(karvo::lang::kEnglish);
        EXPECT_EQ(closeCheckCaptions().yes, QStringLiteral("&Yes"));
        // Going back from English checks that the catalogue can be installed a second time.
        dispatcher.setActiveLanguage(karvo::lang::kPortuguese);
        EXPECT_EQ(closeCheckCaptions().yes, QStringLiteral("&Sim"));
    }
    // The dispatcher (the module) is gone: Qt's own English texts again.
    EXPECT_EQ(closeCheckCaptions().yes, QStringLiteral("&Yes"));
}

TEST(PlatformTranslations, MissingCatalogueKeepsEnglishTexts)
{
    // Set before the constructor runs and removed straight after it, so that other tests in this
    // process still find the catalogues. The dispatcher starts in Portuguese, so English captions
    // here come from the missing catalogue.
    qputenv("KARVO_QT_TRANSLATIONS", "/nonexistent");
    LanguageDispatcher dispatcher;
    auto *texts = new PlatformTranslations(&dispatcher);
    qunsetenv("KARVO_QT_TRANSLATIONS");
    EXPECT_FALSE(texts->catalogueInstalled());
    EXPECT_EQ(closeCheckCaptions().cancel, QStringLiteral("Cancel"));
}

} // namespace
