#include "common/ToolBarOrder.h"

#include <QAction>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include <vector>

void OrdenaBotoesToolBar(QToolBar *toolBar)
{
    if (!toolBar)
        return;
    const QList<QAction *> actions = toolBar->actions();
    const int n = int(actions.size());
    auto tagOf = [toolBar](QAction *a) {
        if (QWidget *w = toolBar->widgetForAction(a); w && w->property("Tag").isValid())
            return w->property("Tag").toInt();
        return a->property("Tag").isValid() ? a->property("Tag").toInt() : 0;
    };

    // The controls that move, in tag order: for each tag the first visible control with it.
    std::vector<bool> moves(size_t(n), false);
    QList<QAction *> ordered;
    for (int tag = 0; tag < n; ++tag) {
        for (int i = 0; i < n; ++i) {
            if (tagOf(actions[i]) == tag) {
                if (actions[i]->isVisible() && !moves[size_t(i)]) {
                    moves[size_t(i)] = true;
                    ordered << actions[i];
                }
                break;
            }
        }
    }
    // Controls that do not move keep their slot; the moving ones fill the others in order.
    QList<QAction *> result;
    int next = 0;
    for (int i = 0; i < n; ++i)
        result << (moves[size_t(i)] ? ordered[next++] : actions[i]);
    if (result == actions)
        return;
    for (QAction *a : actions)
        toolBar->removeAction(a);
    toolBar->addActions(result);
}
