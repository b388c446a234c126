/*
 * An event filter on the watched combo boxes takes printable key presses away from a closed one
 * and sends a copy to the badge field, moving the focus there so that the keys that follow arrive
 * directly.
 */
#include "station/TeclasParaCracha.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

TTeclasParaCracha::TTeclasParaCracha(QLineEdit *cracha, QObject *parent) : QObject(parent), m_cracha(cracha) {}

void TTeclasParaCracha::vigia(QComboBox *seletor)
{
    seletor->installEventFilter(this);
}

bool TTeclasParaCracha::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *seletor = qobject_cast<QComboBox *>(watched);
    const auto *tecla = static_cast<QKeyEvent *>(event);
    if (!seletor || seletor->view()->isVisible() || tecla->text().isEmpty() || !tecla->text().at(0).isPrint() || tecla->text().at(0).isSpace() ||
        (tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (m_cracha->isEnabled() && !m_cracha->isReadOnly()) {
        m_cracha->setFocus(Qt::OtherFocusReason);
        QKeyEvent copia(QEvent::KeyPress, tecla->key(), tecla->modifiers(), tecla->text(), tecla->isAutoRepeat(), tecla->count());
        QCoreApplication::sendEvent(m_cracha, &copia);
    }
    // The key is swallowed even when the badge field is disabled or read-only: it is then lost
    // rather than picking an entry.
    return true;
}
