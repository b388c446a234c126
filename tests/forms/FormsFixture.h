#pragma once

// A fresh plant database, the module's connection "Data_Base" on it as the plant operator,
// and scripted dialogs that record what the screens ask.

#include "platform/db/Database.h"
#include "platform/ui/ScriptedDialogs.h"
#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class FormsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tdb = std::make_unique<karvo::test::TestDatabase>();
        db = std::make_unique<karvo::db::Database>(QStringLiteral("Data_Base"));
        karvo::test::openAsStation(*db, *tdb);
        dialogs = std::make_unique<karvo::ui::ScriptedDialogs>();
    }

    void TearDown() override
    {
        dialogs.reset();
        db.reset();
        tdb.reset();
    }

    std::unique_ptr<karvo::test::TestDatabase> tdb;
    std::unique_ptr<karvo::db::Database> db;
    std::unique_ptr<karvo::ui::ScriptedDialogs> dialogs;
};

// Runs act as soon as form's modal loop runs, with the form as the active window (the
// offscreen platform activates nothing by itself). A form still open 10 s later is hidden
// (which ends its loop) and the test fails.
inline void duringModal(QDialog *form, std::function<void()> act)
{
    QTimer::singleShot(0, form, [form, act = std::move(act)] {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        act();
    });
    QPointer<QDialog> guard = form;
    QTimer::singleShot(10000, form, [guard] {
        if (guard && guard->isVisible()) {
            ADD_FAILURE() << "the form was left open";
            guard->hide();
        }
    });
}
