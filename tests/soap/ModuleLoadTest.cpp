// Loading the module registers the trip-monitoring binding under both units' names.

#include "module/ModuleLifecycle.h"
#include "soap/IsmpRegistration.h"

#include <gtest/gtest.h>

namespace karvo::soap {
namespace {

TEST(ModuleLoad, RegistersTheBindingOfBothUnits)
{
    ModuleLifecycle::ensureLoaded();
    for (const QString &unit : {kIsmpUnitProd, kIsmpUnit}) {
        const std::optional<RegisteredInterface> iface = soapRuntime().invocations.find(unit, QStringLiteral("ISMP"));
        ASSERT_TRUE(iface.has_value()) << unit.toStdString();
        EXPECT_EQ(iface->operations.size(), 12);
        EXPECT_TRUE(soapRuntime().types.findClass(unit, QStringLiteral("SMPModeloIntegracao2")).has_value());
    }
    ModuleLifecycle::releaseAll();
}

} // namespace
} // namespace karvo::soap
