// The shared lookup dialogs come with the module's load and go with its exit.

#include "forms/PesquisasGlobais.h"
#include "forms/U_PesquisaGlobal.h"
#include "forms/U_PesquisaGlobal2.h"
#include "forms/U_PesquisaGlobal5.h"
#include "forms/U_PesquisaGlobal5Report.h"
#include "module/ModuleLifecycle.h"

#include <gtest/gtest.h>

namespace {

TEST(PesquisasGlobais, CreatedWhenTheModuleLoadsAndFreedWhenItExits)
{
    ModuleLifecycle::ensureLoaded();
    ASSERT_TRUE(F_PesquisaGlobal);
    ASSERT_TRUE(F_PesquisaGlobal2);
    ASSERT_TRUE(F_PesquisaGlobal5);
    ASSERT_TRUE(F_PesquisaGlobal5Report);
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

} // namespace
