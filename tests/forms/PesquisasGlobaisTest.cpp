// The shared lookup dialogs come with the module's load and go with its exit.

#include "forms/GradeSelecao.h"
#include "forms/PesquisasGlobais.h"
#include "forms/U_PesquisaGlobal.h"
#include "forms/U_PesquisaGlobal2.h"
#include "forms/U_PesquisaGlobal5.h"
#include "forms/U_PesquisaGlobal5Report.h"
#include "module/DataModuleLibrary.h"
#include "module/ModuleGlobals.h"
#include "module/ModuleLifecycle.h"
#include "platform/db/QueryModel.h"
#include "platform/lang/LanguageDispatcher.h"

#include <gtest/gtest.h>

namespace {

// Loads the module, then inspects the lookup dialogs through their global pointers and the shared
// language dispatcher. The first test follows the dialogs from creation to destruction, while the
// second switches languages and reads back what each grid's formats report. Both begin with
// ensureLoaded and end with releaseAll, so the later test works on a fresh load.
TEST(PesquisasGlobais, CreatedWhenTheModuleLoadsAndFreedWhenItExits)
{
    ModuleLifecycle::ensureLoaded();
    ASSERT_TRUE(F_PesquisaGlobal);
    ASSERT_TRUE(F_PesquisaGlobal2);
    ASSERT_TRUE(F_PesquisaGlobal5);
    ASSERT_TRUE(F_PesquisaGlobal5Report);
    // Each QPointer turns null when its object is destroyed. These copies are independent of the
    // globals, so the loop at the end still notices a dialog that was merely dropped from its
    // global.
    const QPointer<QObject> dialogs[] = {F_PesquisaGlobal.data(), F_PesquisaGlobal2.data(), F_PesquisaGlobal5.data(),
                                         F_PesquisaGlobal5Report.data()};
    EXPECT_EQ(F_PesquisaGlobal5Report->parametrosPesquisa.DefaultOperator.toInt(), 3) << "defaults at creation";

    ModuleLifecycle::ensureLoaded(); // loading twice keeps the same dialogs
    EXPECT_EQ(F_PesquisaGlobal.data(), dialogs[0].data());

    ModuleLifecycle::releaseAll();
    EXPECT_FALSE(F_PesquisaGlobal || F_PesquisaGlobal2 || F_PesquisaGlobal5 || F_PesquisaGlobal5Report);
    for (const QPointer<QObject> &d : dialogs)
        EXPECT_TRUE(d.isNull()) << "freed, not only forgotten";
}

// Their grids show numbers and dates in the session's language, as it changes.
TEST(PesquisasGlobais, GridsFollowTheSessionLanguage)
{
    ModuleLifecycle::ensureLoaded();
    ASSERT_TRUE(DataModule_Library);
    karvo::lang::LanguageDispatcher *idioma = DataModule_Library->siLangDispatcher_Main;
    for (int language : {karvo::lang::kEnglish, karvo::lang::kSpanish, karvo::lang::kPortuguese}) {
        // The formats are read straight after the switch, with no event loop in between, so the
        // change has to reach the grids synchronously.
        idioma->setActiveLanguage(language);
        // A braced list in a range-for needs one element type, hence the cast of the last entry to
        // the base pointer.
        for (karvo::db::QueryModel *grade : {F_PesquisaGlobal->DataSource1, F_PesquisaGlobal2->DataSource1,
                                            F_PesquisaGlobal5->DataSource1,
                                            static_cast<karvo::db::QueryModel *>(F_PesquisaGlobal5Report->DataSource1)})
            EXPECT_EQ(grade->formats().language(), language);
    }
    ModuleLifecycle::releaseAll();
}

} // namespace
