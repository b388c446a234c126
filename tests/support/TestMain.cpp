// Test entry point: the test environment (offscreen platform, source root, the private
// cluster's address) unless the caller set it, a Qt application object for the test's lifetime, settings isolated in
// a temporary folder, then GoogleTest.

#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef KARVO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

namespace {
void setDefault(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}
} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("KARVO_SOURCE_ROOT", KARVO_TEST_SOURCE_ROOT);
    setDefault("KARVO_PG_DIR", KARVO_TEST_PG_DIR);
    setDefault("KARVO_PG_PORT", KARVO_TEST_PG_PORT);
    // The test databases are the demo deployment's: the module, the host and the tools a test
    // starts enable the application role with its secret, as a configured workstation does.
    setDefault("KARVO_ROLE_PASSWORD", qPrintable(karvo::test::TestDatabase::applicationSecret()));
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    if (home.isValid()) {
        // Working files and settings of the user running the tests stay out of the way, and so
        // does the machine's own settings file (a test that wants one names its own).
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("cache"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("state"))));
        qputenv("KARVO_SETTINGS_FILE", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("no-settings.conf"))));
    }
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
