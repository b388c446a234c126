#pragma once

// Qt's own texts (the standard buttons of message boxes, file and print dialogs) in the
// session's language. Follows a language dispatcher: Portuguese loads the distribution's
// qtbase_pt_BR catalogue, Spanish qtbase_es, English uses Qt's built-in texts. The catalogue
// is installed in the application while this object lives and removed when it goes, so it
// comes and goes with the module that owns the dispatcher.

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

namespace karvo::lang {

class LanguageDispatcher;

class PlatformTranslations : public QObject
{
    Q_OBJECT
public:
    // Becomes a child of dispatcher and applies its active language at once.
    explicit PlatformTranslations(LanguageDispatcher *dispatcher);
    ~PlatformTranslations() override;

    // The catalogue's locale for a session language ("pt_BR", "es", "en").
    static QString localeName(int language);
    // The folder the catalogues are read from (the distribution's Qt translations folder
    // unless KARVO_QT_TRANSLATIONS names another).
    static QString catalogueFolder();
    // Whether a catalogue is installed for the current language (false for English, and
    // when the catalogue is missing: Qt's English texts are shown then).
    bool catalogueInstalled() const { return m_installed; }

private:
    void apply(int language);
    void remove();

    std::unique_ptr<QTranslator> m_translator;
    bool m_installed = false;
};

} // namespace karvo::lang
