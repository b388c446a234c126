// The detail screen's rights and its lock: what the session may insert, change and delete, and
// the controls disabled for a user who may not change data, recorded so that they can be given
// back.

#include "forms/C_DetailGrid5.h"

#include "common/RotinasBanco.h"
#include "forms/DBGrid.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QToolButton>

using karvo::db::Query;

void TF_DetailGrid5::LePermissoes()
{
    Query q(this);
    q.setDatabaseName(kDataBase);
    q.setSql(QStringLiteral("SELECT COALESCE(pkg_karvo.get_no_insert(),0) NO_INSERT, "
                            "COALESCE(pkg_karvo.get_no_update(),0) NO_UPDATE, "
                            "COALESCE(pkg_karvo.get_no_delete(),0) NO_DELETE from DUAL"));
    q.open();
    NO_Insert = q.fieldByName(QStringLiteral("NO_INSERT")).asFloat() == 1;
    NO_Update = q.fieldByName(QStringLiteral("NO_UPDATE")).asFloat() == 1;
    NO_Delete = q.fieldByName(QStringLiteral("NO_DELETE")).asFloat() == 1;
}

void TF_DetailGrid5::FormActivate()
{
    if (!SaveObjectsNow)
        return;
    raise();
    activateWindow();
    // A lock still in place is given back first, so that what is recorded now is each
    // control's own state and not the state an earlier lock left.
    restoreLockedControls();
    lockControls();
    SaveObjectsNow = false;
}

void TF_DetailGrid5::lockControls()
{
    SavedObjects.clear();
    karvo::forms::TSavedObject entry0;
    entry0.OnShow = std::move(OnShow);
    OnShow = nullptr;
    SavedObjects.push_back(std::move(entry0));
    SavedObjectsCount = 1;
    for (QObject *o : karvo::forms::ownedComponents(this)) {
        const QString kind = karvo::forms::lockClassOf(o);
        if (kind.isEmpty() || o == B_Sair || o == Sair1)
            continue;
        karvo::forms::TSavedObject entry;
        entry.SavedObject = o;
        entry.SavedClass = kind;
        if (auto *grid = qobject_cast<karvo::forms::DBGrid *>(o)) {
            entry.ReadOnly = grid->readOnly();
            grid->setReadOnly(true);
        } else if (auto *action = qobject_cast<QAction *>(o)) {
            entry.Enabled = action->isEnabled();
            action->setEnabled(false);
        } else if (auto *button = qobject_cast<QToolButton *>(o)) {
            entry.Enabled = button->isEnabled();
            button->setEnabled(false);
        }
        SavedObjects.push_back(std::move(entry));
        ++SavedObjectsCount;
    }
}

void TF_DetailGrid5::restoreLockedControls()
{
    for (int i = 0; i < SavedObjectsCount && i < int(SavedObjects.size()); ++i) {
        const karvo::forms::TSavedObject &entry = SavedObjects[size_t(i)];
        if (i == 0) {
            if (entry.OnShow)
                OnShow = entry.OnShow;
            continue;
        }
        QObject *o = entry.SavedObject;
        if (!o)
            continue;
        if (entry.SavedClass == QLatin1String("TSpeedButton")) {
            static_cast<QToolButton *>(o)->setEnabled(entry.Enabled);
        } else if (entry.SavedClass == QLatin1String("TMenuItem")) {
            static_cast<QAction *>(o)->setEnabled(entry.Enabled);
        } else if (entry.SavedClass == QLatin1String("TDBGrid")) {
            static_cast<karvo::forms::DBGrid *>(o)->setReadOnly(entry.ReadOnly);
        }
    }
    SavedObjects.clear();
    SavedObjectsCount = 0;
}
