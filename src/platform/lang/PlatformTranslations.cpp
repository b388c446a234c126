/*
 * Swaps Qt's own catalogue in the application as the language changes. Each change first removes
 * the installed catalogue and then loads the next, so this object has at most one active. Without
 * an application object nothing is installed.
 */
#include "platform/lang/PlatformTranslations.h"

#include "platform/lang/LanguageDispatcher.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace karvo::lang {

PlatformTranslations::PlatformTranslations(LanguageDispatcher *dispatcher) : QObject(dispatcher)
{
    Q_ASSERT(dispatcher);
    connect(dispatcher, &LanguageDispatcher::languageChanged, this, &PlatformTranslations::apply);
    // The signal brings later changes only, so the present language is applied here.
    apply(dispatcher->activeLanguage());
}

PlatformTranslations::~PlatformTranslations()
{
    remove();
}

QString PlatformTranslations::localeName(int language)
{
    switch (language) {
    case kSpanish: return QStringLiteral("es");
    case kEnglish: return QStringLiteral("en");
    default: return QStringLiteral("pt_BR");
    }
}

QString PlatformTranslations::catalogueFolder()
{
    const QString configured = qEnvironmentVariable("KARVO_QT_TRANSLATIONS");
    return configured.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : configured;
}

void PlatformTranslations::remove()
{
    // The application may already be gone when the destructor gets here; there is nothing to
    // remove from then.
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator.get());
    m_installed = false;
}

void PlatformTranslations::apply(int language)
{
    remove();
    if (language == kEnglish || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString file = QStringLiteral("qtbase_") + localeName(language);
    if (!translator->load(file, catalogueFolder())) {
        qWarning("Qt's %s texts not found in %s (package qt6-translations-l10n); standard buttons stay in English",
                 qUtf8Printable(localeName(language)), qUtf8Printable(catalogueFolder()));
        m_translator.reset();
        return;
    }
    // This destroys the former catalogue, which is allowed only because remove() has already taken
    // it out of the application.
    m_translator = std::move(translator);
    m_installed = QCoreApplication::installTranslator(m_translator.get());
}

} // namespace karvo::lang
