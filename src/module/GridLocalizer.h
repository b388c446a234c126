#pragma once

// Translations of the grids' own texts, read from "traducaodevexpress.ini": an INI file with
// one section per language, each mapping a resource name to its text.

#include <QHash>
#include <QString>
#include <QStringList>

class GridLocalizer
{
public:
    // Loads the file and selects the language of index `language` (clamped to the sections
    // the file has); a missing file leaves the localizer inactive.
    bool loadFromFile(const QString &path, int language);

    bool active() const { return m_active; }
    QStringList languages() const { return m_languages; }
    QString selectedLanguage() const { return m_selected; }
    // The translated text of a resource, or fallback when inactive or untranslated.
    QString text(const QString &resource, const QString &fallback) const;

private:
    bool m_active = false;
    QStringList m_languages;
    QString m_selected;
    QHash<QString, QString> m_texts;
};
