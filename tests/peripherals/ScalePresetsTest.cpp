// The shipped scale presets (db/scale-presets.sql) loaded as a workstation's configuration
// and fed sample frames of their indicators through the scale parser.

#include "peripherals/ParametrizacaoPeriferico.h"
#include "peripherals/RotinaBalanca.h"
#include "platform/db/Database.h"
#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

using namespace karvo::peripherals;

namespace {

struct Frame
{
    const char *preset; // workstation name of the preset
    std::string bytes;  // one reading as the port delivers it
    double weight;
    bool stable;
};

// The case as its name: the preset and the frame, control characters written as \xNN.
void PrintTo(const Frame &f, std::ostream *os)
{
    *os << f.preset << ' ';
    for (const char c : f.bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F)
            *os << "\\x" << "0123456789ABCDEF"[u >> 4] << "0123456789ABCDEF"[u & 0xF];
        else
            *os << c;
    }
}

class ScalePresets : public ::testing::TestWithParam<Frame>
{
protected:
    static void SetUpTestSuite()
    {
        s_test = new karvo::test::TestDatabase;
        QProcess psql;
        psql.start(QStringLiteral("psql"), {s_test->adminConninfo(), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"),
                                            qEnvironmentVariable("KARVO_SOURCE_ROOT") + QStringLiteral("/db/scale-presets.sql")});
        ASSERT_TRUE(psql.waitForFinished(60000));
        ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().constData();
        s_db = new karvo::db::Database(QStringLiteral("Data_Base"));
        karvo::test::openAsStation(*s_db, *s_test);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_test;
    }

    static karvo::test::TestDatabase *s_test;
    static karvo::db::Database *s_db;
};

karvo::test::TestDatabase *ScalePresets::s_test = nullptr;
karvo::db::Database *ScalePresets::s_db = nullptr;

TEST_P(ScalePresets, FrameReadsAsItsIndicatorMeans)
{
    const Frame &f = GetParam();
    const TParametrizacaoPeriferico p = CarregaParametrizacaoPeriferico(1, QString::fromLatin1(f.preset));
    ASSERT_TRUE(p.Parametrizado) << f.preset;
    ASSERT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    TBalanca scale;
    ConfiguraBalanca(scale, p, ',');
    scale.processarString(f.bytes);
    EXPECT_TRUE(scale.StringProcessada());
    EXPECT_DOUBLE_EQ(scale.Peso(), f.weight);
    EXPECT_EQ(scale.PesoEstavel(), f.stable);
}

// A fresh parser starts from 0 kg: a weight field it refuses (an overload without digits)
// keeps 0. A scale below zero reads negative: by a minus in the weight field, or by the
// preset's negative flag (the status-byte frame's sign bit, the ST,GS sign character).
INSTANTIATE_TEST_SUITE_P(
    Frames, ScalePresets,
    ::testing::Values(
        Frame{"PRESET-STATUS-BYTE", "\x02" "10 002485000000\r", 248.5, true},
        Frame{"PRESET-STATUS-BYTE", "\x02" "18 002490000000\r", 249.0, false},
        Frame{"PRESET-STATUS-BYTE", "\x02" "12 000015000000\r", -1.5, false},  // negative: sign bit, never stable
        Frame{"PRESET-STATUS-BYTE", "\x02" "1: 001205000000\r", -120.5, false}, // negative and in motion
        Frame{"PRESET-STATUS-BYTE", "\x02" "14 999999000000\r", 99999.9, false}, // over range, never stable
        Frame{"PRESET-S-S-LINES", "S S      248.5 kg\r\n", 248.5, true},
        Frame{"PRESET-S-S-LINES", "S D      248.7 kg\r\n", 248.7, false},
        Frame{"PRESET-S-S-LINES", "S S       -1.5 kg\r\n", -1.5, true},
        Frame{"PRESET-S-S-LINES", "S +\r\n", 0.0, false},
        Frame{"PRESET-CSV", "   248.5,kg,S\r\n", 248.5, true},
        Frame{"PRESET-CSV", "   251.0,kg,M\r\n", 251.0, false},
        Frame{"PRESET-CSV", "    -1.5,kg,S\r\n", -1.5, true},
        Frame{"PRESET-CSV", "--------,kg,O\r\n", 0.0, false},
        Frame{"PRESET-ST-GS", "ST,GS,+0248.5kg\r\n", 248.5, true},
        Frame{"PRESET-ST-GS", "US,GS,+0248.7kg\r\n", 248.7, false},
        Frame{"PRESET-ST-GS", "OL,GS,+9999.9kg\r\n", 9999.9, false},
        Frame{"PRESET-ST-GS", "ST,GS,-0120.5kg\r\n", -120.5, true},
        Frame{"PRESET-ST-GS", "ST,GS,-0000.0kg\r\n", 0.0, true},
        Frame{"PRESET-DEMO", "\x02S0002485\x03\r\n", 248.5, true},
        Frame{"PRESET-DEMO", "\x02M0002490\x03\r\n", 249.0, false},
        Frame{"PRESET-DEMO", "\x02S-001205\x03\r\n", -120.5, true}));

} // namespace
