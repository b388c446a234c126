/*
 * Checks how OrdenaBotoesToolBar moves tool bar buttons to the position given by their Tag
 * property. Helpers build a bar and read back its action names in order.
 */
#include "common/ToolBarOrder.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QStringList order(QToolBar &bar)
{
    QStringList names;
    for (QAction *a : bar.actions())
        names << a->objectName();
    return names;
}

void addButton(QToolBar &bar, const QString &name, int tag, bool visible = true)
{
    auto *button = new QToolButton(&bar);
    button->setProperty("Tag", tag);
    // The tag sits on the button, but name and visibility go on the action, since a tool bar shows
    // or hides a widget through its action.
    QAction *a = bar.addWidget(button);
    a->setObjectName(name);
    a->setVisible(visible);
}

TEST(OrdenaBotoesToolBar, OrdersByTagAndLeavesOutOfRangeTagsInTheirSlot)
{
    QToolBar bar;
    addButton(bar, QStringLiteral("six"), 6);
    addButton(bar, QStringLiteral("two"), 2);
    addButton(bar, QStringLiteral("one"), 1);
    OrdenaBotoesToolBar(&bar);
    // With three buttons, tag 6 has no slot, so "six" stays first and the other two are sorted
    // around it.
    EXPECT_EQ(order(bar), (QStringList{QStringLiteral("six"), QStringLiteral("one"), QStringLiteral("two")}));
    // The buttons survive the reordering.
    for (QAction *a : bar.actions())
        EXPECT_NE(bar.widgetForAction(a), nullptr);
}

TEST(OrdenaBotoesToolBar, InvisibleControlsAndMissingTagsAreSkipped)
{
    QToolBar bar;
    addButton(bar, QStringLiteral("three"), 3);
    addButton(bar, QStringLiteral("zero"), 0);
    addButton(bar, QStringLiteral("hidden1"), 1, false);
    addButton(bar, QStringLiteral("two"), 2);
    OrdenaBotoesToolBar(&bar);
    // hidden1 keeps the third slot despite its tag 1; "two" lands second and "three" last.
    EXPECT_EQ(order(bar), (QStringList{QStringLiteral("zero"), QStringLiteral("two"), QStringLiteral("hidden1"),
                                       QStringLiteral("three")}));
    // A null bar must be accepted without a crash.
    OrdenaBotoesToolBar(nullptr);
}

} // namespace
