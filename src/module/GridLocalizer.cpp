/*
 * Parses an INI text into sections and keeps one of them as the table that text() looks up. The
 * sections stay in a list because the language is chosen by position. loadFromFile clears the
 * earlier state first, so a failed load leaves text() answering with its fallback.
 */
#include "module/GridLocalizer.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

// The file's sections in the order they appear (the language index counts in that order).
QList<QPair<QString, QHash<QString, QString>>> readSections(const QByteArray &raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw); // files written by older tools are Windows-1252
    QList<QPair<QString, QHash<QString, QString>>> sections;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also drops the carriage return of a CRLF line ending.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        // Only the first equals sign splits the line: "a=b=c" maps a to "b=c". A repeated name
        // keeps its last text.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !sections.isEmpty())
            sections.last().second.insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return sections;
}

} // namespace

bool GridLocalizer::loadFromFile(const QString &path, int language)
{
    m_active = false;
    m_texts.clear();
    m_languages.clear();
    m_selected.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto sections = readSections(file.readAll());
    if (sections.isEmpty())
        return false;
    for (const auto &s : sections)
        m_languages << s.first;
    // With three sections, 7 selects index 2 and -1 selects index 0. The empty check above keeps
    // the upper bound from being negative.
    const int index = std::clamp(language, 0, int(sections.size()) - 1);
    m_selected = sections[index].first;
    m_texts = sections[index].second;
    m_active = true;
    return true;
}

QString GridLocalizer::text(const QString &resource, const QString &fallback) const
{
    if (!m_active)
        return fallback;
    return m_texts.value(resource, fallback);
}
