#pragma once

// The module's language dispatcher and the per-form translators linked to it. Languages are
// numbered from 1: 1 Portuguese (the design language), 2 Spanish, 3 English. A translator
// holds a form's texts in the three languages (an empty text keeps the Portuguese one) and
// its messages by identifier ("IDS_0", "IDS_1", ...); when the dispatcher's language changes,
// every linked translator re-applies its texts to the named objects of its form.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <array>

namespace karvo::lang {

constexpr int kPortuguese = 1;
constexpr int kSpanish = 2;
constexpr int kEnglish = 3;

class LanguageDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit LanguageDispatcher(QObject *parent = nullptr);

    int activeLanguage() const { return m_active; }
    // Values outside 1..3 select Portuguese.
    void setActiveLanguage(int language);
    static QStringList languageNames() { return {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")}; }

signals:
    void languageChanged(int language);

private:
    int m_active = kPortuguese;
};

using Texts = std::array<QString, 3>; // Portuguese, Spanish, English

class Translator : public QObject
{
    Q_OBJECT
public:
    // root: the form whose children (by objectName) receive the texts; not owned.
    Translator(LanguageDispatcher *dispatcher, QObject *root, QObject *parent = nullptr);

    // A property ("text", "windowTitle", "toolTip", ...) of the named child (or of the root
    // when objectName is empty) in the three languages.
    void addText(const QString &objectName, const char *property, const Texts &texts);
    void addMessage(const QString &id, const Texts &texts);

    // The message in the current language, falling back to Portuguese; the id itself when unknown.
    QString message(const QString &id) const;
    int language() const;
    // The dispatcher it follows; nullptr when none (Portuguese).
    LanguageDispatcher *dispatcher() const { return m_dispatcher; }
    void apply();

private:
    struct Entry
    {
        QString objectName;
        QByteArray property;
        Texts texts;
    };

    QString pick(const Texts &texts) const;

    QPointer<LanguageDispatcher> m_dispatcher;
    QPointer<QObject> m_root;
    QList<Entry> m_entries;
    QHash<QString, Texts> m_messages;
};

} // namespace karvo::lang
