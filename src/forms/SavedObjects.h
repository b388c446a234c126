#pragma once

// What a locked entry screen recorded about the controls it disabled, so that they can be
// given back exactly as they were.

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace karvo::forms {

using TNotifyEvent = std::function<void(QObject *sender)>;

struct TSavedObject
{
    QPointer<QObject> SavedObject; // not owned; cleared if the control goes away
    QString SavedClass;            // "TSpeedButton", "TMenuItem" or "TDBGrid"
    bool Enabled = false;
    bool ReadOnly = false;
    TNotifyEvent OnShow; // entry 0 only: the form's show handler, detached while locked
};

// Entry 0 holds the show handler, entries 1.. one locked control each. The list grows as
// needed: a form with more lockable controls than the original 512 is locked completely.
using TSavedObjects = std::vector<TSavedObject>;

// The components a lock walks: every object the form owns, in creation order, without
// descending into other windows (popup menus, dialogs) and without the toolkit's own
// unnamed helpers.
std::vector<QObject *> ownedComponents(QObject *form);

// The class a lock handles the object as, or an empty string when it leaves it alone.
// Compared exactly: subclasses of these kinds are not locked.
QString lockClassOf(const QObject *o);

} // namespace karvo::forms
