/*
 * Lists the named objects below a form and tells which class name a lock handles an object under.
 * The tree is walked depth first, so a parent stands in the list before its children.
 */
#include "forms/SavedObjects.h"

#include "forms/DBGrid.h"

#include <QAction>
#include <QToolButton>
#include <QWidget>

namespace karvo::forms {

namespace {

void walk(QObject *parent, std::vector<QObject *> &out)
{
    for (QObject *child : parent->children()) {
        if (child->isWidgetType() && static_cast<QWidget *>(child)->isWindow()) {
            // Another window (a popup menu, a dialog) owns its own controls.
            if (!child->objectName().isEmpty())
                out.push_back(child);
            continue;
        }
        // An object without a usable name is left out of the list but still descended into, so a
        // named control inside an unnamed container is found.
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            out.push_back(child);
        walk(child, out);
    }
}

} // namespace

std::vector<QObject *> ownedComponents(QObject *form)
{
    std::vector<QObject *> out;
    walk(form, out);
    return out;
}

QString lockClassOf(const QObject *o)
{
    // Meta-object addresses are compared because qobject_cast would accept subclasses too.
    const QMetaObject *mo = o->metaObject();
    if (mo == &QToolButton::staticMetaObject)
        return QStringLiteral("TSpeedButton");
    if (mo == &QAction::staticMetaObject)
        return QStringLiteral("TMenuItem");
    if (mo == &DBGrid::staticMetaObject)
        return QStringLiteral("TDBGrid");
    return {};
}

} // namespace karvo::forms
