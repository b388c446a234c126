/*
 * Carries a change of language to the forms by signal: the dispatcher emits only when the value
 * really changes, and each translator linked to it then writes its texts into the form's
 * properties. Adding texts does not show them, so call apply() after filling a translator.
 * Messages are picked when asked for.
 */
#include "platform/lang/LanguageDispatcher.h"

#include <QVariant>

namespace karvo::lang {

LanguageDispatcher::LanguageDispatcher(QObject *parent) : QObject(parent) {}

void LanguageDispatcher::setActiveLanguage(int language)
{
    const int chosen = (language >= kPortuguese && language <= kEnglish) ? language : kPortuguese;
    if (chosen == m_active)
        return;
    // Stored before the signal, because Translator::apply() reads it back through
    // activeLanguage().
    m_active = chosen;
    emit languageChanged(m_active);
}

Translator::Translator(LanguageDispatcher *dispatcher, QObject *root, QObject *parent)
    : QObject(parent), m_dispatcher(dispatcher), m_root(root)
{
    if (dispatcher)
        connect(dispatcher, &LanguageDispatcher::languageChanged, this, &Translator::apply);
}

void Translator::addText(const QString &objectName, const char *property, const Texts &texts)
{
    m_entries.push_back({objectName, QByteArray(property), texts});
}

void Translator::addMessage(const QString &id, const Texts &texts)
{
    m_messages.insert(id, texts);
}

int Translator::language() const
{
    return m_dispatcher ? m_dispatcher->activeLanguage() : kPortuguese;
}

QString Translator::pick(const Texts &texts) const
{
    // Languages count from 1 and the array from 0, so English (3) reads texts[2].
    const int index = language() - 1;
    const QString &t = texts[size_t(index)];
    return t.isEmpty() ? texts[0] : t;
}

QString Translator::message(const QString &id) const
{
    const auto it = m_messages.constFind(id);
    return it == m_messages.constEnd() ? id : pick(*it);
}

void Translator::apply()
{
    // The form is not owned and may be destroyed first; the QPointer is null then.
    if (!m_root)
        return;
    for (const Entry &e : std::as_const(m_entries)) {
        QObject *target = e.objectName.isEmpty() ? m_root.data() : m_root->findChild<QObject *>(e.objectName);
        if (target)
            target->setProperty(e.property.constData(), pick(e.texts));
    }
}

} // namespace karvo::lang
