// The weighing logic without a screen: discounts, codes, display patterns and the evaluation
// of the scale's readings.

#include "station/AvaliadorLeitura.h"
#include "station/CodigoLido.h"
#include "station/DescontoPeso.h"
#include "station/FormatoPeso.h"

#include "peripherals/RotinaBalanca.h"

#include "support/TestPrinters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AplicaDesconto, ModesAndTheirThresholds)
{
    // Mode K takes the factor off as a fixed weight (100 - 2 = 98), and P takes it as a percentage
    // times k (200 x 10 % x 0.5 = 10, leaving 190). In mode A the sex picks the rate: F at 1.5 %
    // of 200 loses 3, M at 2 % loses 4. An empty or unknown mode leaves the weight as it is.
    const struct
    {
        const char *modo;
        int fator;
        double k, macho, femea;
        const char *sexo;
        double entrada, saida;
    } casos[] = {
        {"K", 2, 0, 0, 0, "M", 5, 5},       // 3 x 2 = 6 is not below 5
        {"K", 2, 0, 0, 0, "M", 100, 98},
        {"P", 40, 1, 0, 0, "M", 100, 100},  // 40 % is not below one third
        {"P", 10, 1, 0, 0, "M", 200, 180},
        {"P", 10, 0.5, 0, 0, "F", 200, 190},
        {"A", 10, 0, 2, 1.5, "F", 200, 197}, // d = 300
        {"A", 10, 0, 2, 1.5, "M", 200, 196},
        {"A", 10, 0, 0.25, 0, "M", 2, 2},    // d = round(0.5) = 0, halves to even
        {"A", 40, 0, 2, 2, "M", 200, 200},
        {"", 10, 1, 1, 1, "M", 200, 200},
        {"X", 10, 1, 1, 1, "M", 200, 200},
    };
    for (const auto &c : casos) {
        // The parameters are filled by position, so reordering the fields of the struct would
        // silently swap the rates.
        TParametrosPesagem p{QString::fromLatin1(c.modo), c.fator, c.k, c.macho, c.femea};
        EXPECT_DOUBLE_EQ(AplicaDesconto(c.entrada, p, QString::fromLatin1(c.sexo)), c.saida)
            << c.modo << " " << c.fator << " " << c.entrada;
    }
}

TEST(InterpretaCodigo, BadgesAndTraceabilityLabels)
{
    // The expected parts come from the trimmed text: the badge is its first four characters, the
    // id everything after the first one. The side letter is the 13th character and counts only
    // when it is A or B. R marks a traceability label when digits or nothing follow, so
    // RA00000001001 is not one. The last row shows that characters are counted, not UTF-8 bytes.
    const struct
    {
        const char *texto;
        bool rastreabilidade;
        const char *cracha, *letra, *id;
    } casos[] = {
        {"  1150XXXXXXXXA  ", false, "1150", "A", "150XXXXXXXXA"},
        {"1150XXXXXXXXB", false, "1150", "B", "150XXXXXXXXB"},
        {"1150XXXXXXXXC", false, "1150", "", "150XXXXXXXXC"},
        {"1150", false, "1150", "", "150"},
        {"R0000000100150", true, "R000", "", "0000000100150"},
        {"RA00000001001", false, "RA00", "", "A00000001001"},
        {"R", true, "R", "", ""},
        {"ab c", false, "ab c", "", "b c"},
        {"Çãõ€12345678A", false, "Çãõ€", "A", "ãõ€12345678A"},
    };
    for (const auto &c : casos) {
        const TCodigoLido lido = InterpretaCodigo(QString::fromUtf8(c.texto));
        EXPECT_EQ(lido.etiquetaRastreabilidade, c.rastreabilidade) << c.texto;
        EXPECT_EQ(lido.cracha, QString::fromUtf8(c.cracha)) << c.texto;
        EXPECT_EQ(lido.letraBanda, QString::fromUtf8(c.letra)) << c.texto;
        EXPECT_EQ(lido.idTexto, QString::fromUtf8(c.id)) << c.texto;
    }
}

TEST(FormataPeso, PatternsInTheSessionLanguage)
{
    const karvo::lang::Formats portugues(karvo::lang::kPortuguese);
    EXPECT_EQ(FormataPeso(10, 4, portugues), QStringLiteral("0010,0"));
    EXPECT_EQ(FormataPeso(-2.5, 4, portugues), QStringLiteral("-0002,5"));
    EXPECT_EQ(FormataPeso(12345.25, 4, portugues), QStringLiteral("12345,3"));
    EXPECT_EQ(FormataPeso(12.5, 1, portugues), QStringLiteral("12,5"));
    EXPECT_EQ(FormataPeso(-0.01, 1, portugues), QStringLiteral("0,0"));
    EXPECT_EQ(FormataPeso(0, 4, karvo::lang::Formats(karvo::lang::kEnglish)), QStringLiteral("0000.0"));
}

// The demo workstation's readings: STX, status ('S' stable), 7 digits with one decimal, ETX.
QString leitura(double peso, bool estavel)
{
    // The weight travels in tenths, padded to seven digits: 180.2 becomes 0001802. qRound is
    // needed because a product that falls just short of a whole number would lose a tenth if
    // truncated.
    return QStringLiteral("\x02%1%2\x03").arg(estavel ? QLatin1Char('S') : QLatin1Char('M'))
        .arg(qRound(peso * 10), 7, 10, QLatin1Char('0'));
}

class Avaliador : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Positions count from 1 with STX as the first, so the status is at 2 and the weight fills
        // 3 to 9. These values must match the layout built by leitura.
        balanca.setPosicaoCaracterEstabilizacao(2);
        balanca.setCaracterPesoEstavel("S");
        balanca.setPosicaoInicioPeso(3);
        balanca.setTamanhoPeso(7);
        balanca.setCasasDecimaisPeso(1);
        balanca.setUtilizaEstabilizacaoBalanca(1);
        avaliador.NumeroDecimais = 1;
        // With one decimal, an interval of 5 means steps of 0.5.
        avaliador.IntervaloPeso = 5;
        avaliador.vTara = 2.5;
        avaliador.PesoMinimo = 60;
        // A fixed discount of 0 takes nothing off, so the expected weights show only rounding and
        // tare.
        avaliador.parametros = TParametrosPesagem{QStringLiteral("K"), 0, 1, 0, 0};
        avaliador.pausa_leitura = false;
        avaliador.Nova_pesagem = true;
        // Everything lives in one thread, so the slots run during the emit and the vectors are
        // filled when a direct LeituraGenerica call returns.
        QObject::connect(&avaliador, &TAvaliadorLeitura::registra, &avaliador, [this](double p) { registros.push_back(p); });
        QObject::connect(&avaliador, &TAvaliadorLeitura::exibePeso, &avaliador,
                         [this](const TExibicaoPeso &e) { exibidos.push_back(e); });
    }

    karvo::peripherals::TBalanca balanca;
    // Declared after balanca because it keeps its address: it is built later and destroyed first.
    TAvaliadorLeitura avaliador{&balanca, nullptr};
    std::vector<double> registros;
    std::vector<TExibicaoPeso> exibidos;
};

TEST_F(Avaliador, BelowTheTareTheNetShowsTheGross)
{
    avaliador.vTara = 12.5;
    avaliador.parametros.tipo_fator.clear();
    avaliador.LeituraGenerica(leitura(10, false));
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_DOUBLE_EQ(exibidos[0].bruto, 10);
    EXPECT_DOUBLE_EQ(exibidos[0].liquido, 10);
    EXPECT_DOUBLE_EQ(exibidos[0].tara, 12.5);
    EXPECT_EQ(exibidos[0].estado, WeightState::BelowMinimum);
}

TEST_F(Avaliador, OneRegistrationPerLoadReArmedOnlyBelowTheMinimum)
{
    avaliador.LeituraGenerica(leitura(180.2, false)); // in motion: nothing registered
    EXPECT_EQ(exibidos.back().estado, WeightState::Unstable);
    avaliador.LeituraGenerica(leitura(180.2, true));
    EXPECT_EQ(exibidos.front().estado, WeightState::Unstable);
    avaliador.LeituraGenerica(leitura(180.2, true)); // the same load, stable again: not armed
    EXPECT_EQ(exibidos.back().estado, WeightState::NotArmed);
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_DOUBLE_EQ(registros[0], 177.5) << "180.2 rounds to 180.0 (step 0.5 is not met), less the tare";
    EXPECT_FALSE(avaliador.Nova_pesagem);

    avaliador.LeituraGenerica(leitura(30, false)); // unstable, below the minimum: re-arms, registers nothing
    EXPECT_EQ(registros.size(), 1u);
    EXPECT_TRUE(avaliador.Nova_pesagem);
    EXPECT_EQ(exibidos.back().estado, WeightState::BelowMinimum);
    avaliador.LeituraGenerica(leitura(150.5, true));
    ASSERT_EQ(registros.size(), 2u);
    EXPECT_DOUBLE_EQ(registros[1], 148.0);
}

TEST_F(Avaliador, AStableNetOfZeroOrBelowNeverRegisters)
{
    // With the minimum at 0 the net weight alone decides; the readings give nets of 0, -1.5 and
    // -2.5.
    avaliador.PesoMinimo = 0;
    avaliador.LeituraGenerica(leitura(2.5, true));
    avaliador.LeituraGenerica(leitura(1.0, true));
    avaliador.LeituraGenerica(leitura(0, true));
    EXPECT_TRUE(registros.empty());
    EXPECT_DOUBLE_EQ(avaliador.Peso_Gravar, 0);
}

TEST_F(Avaliador, PausedReadingsShowTheTareOnly)
{
    avaliador.pausa_leitura = true;
    // Goes through recebeLeitura, the entry for incoming readings. The 180 is ignored: the display
    // shows gross 0 and net 0 - 2.5, and the evaluation count stays at 0.
    avaliador.recebeLeitura(leitura(180, true));
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_DOUBLE_EQ(exibidos[0].bruto, 0);
    EXPECT_DOUBLE_EQ(exibidos[0].liquido, -2.5);
    EXPECT_TRUE(registros.empty());
    EXPECT_EQ(avaliador.leiturasAvaliadas(), 0u);
}

// Between a registration and the next code nothing is evaluated, but the scale's emptying is
// seen: the half hung after it weighs as soon as its code is accepted; a load that never left
// the hook does not, and the operator is told to hang it again.
TEST_F(Avaliador, AnEmptyingSeenWhilePausedArmsTheNextCodeAndAStayingLoadDoesNot)
{
    for (const bool esvaziada : {false, true}) {
        SCOPED_TRACE(esvaziada ? "emptied while paused" : "never emptied");
        registros.clear();
        const quint64 avaliadas = avaliador.leiturasAvaliadas();
        avaliador.Nova_pesagem = false; // just registered
        avaliador.pausa_leitura = true;
        avaliador.recebeLeitura(leitura(180, true));
        if (esvaziada)
            avaliador.recebeLeitura(leitura(0, true));
        avaliador.recebeLeitura(leitura(170, true)); // the next half hangs before its badge is read
        EXPECT_TRUE(registros.empty());
        EXPECT_EQ(exibidos.back().estado, WeightState::Paused) << "nothing is evaluated while paused";
        EXPECT_EQ(avaliador.leiturasAvaliadas(), avaliadas);
        EXPECT_EQ(avaliador.Nova_pesagem, esvaziada);

        avaliador.liberaLeitura(); // its code is accepted
        exibidos.clear();
        avaliador.LeituraGenerica(leitura(170, true));
        ASSERT_FALSE(exibidos.empty());
        if (esvaziada) {
            ASSERT_EQ(registros.size(), 1u);
            EXPECT_DOUBLE_EQ(registros[0], 167.5);
            EXPECT_EQ(exibidos.front().estado, WeightState::Stable);
        } else {
            EXPECT_TRUE(registros.empty());
            EXPECT_EQ(exibidos.back().estado, WeightState::NotArmed) << "the operator is told to hang it again";
        }
    }
}

// The half just recorded stays on the display, marked, while readings are paused, whatever the
// scale reads; once forgotten (the next code), the paused display is the tare again.
TEST_F(Avaliador, TheRecordedWeightStaysShownUntilTheNextCode)
{
    avaliador.LeituraGenerica(leitura(180.5, true));
    ASSERT_EQ(registros.size(), 1u);
    exibidos.clear();
    avaliador.registroGravado();
    avaliador.pausa_leitura = true;
    for (double carga : {180.5, 90.0, 0.0})
        avaliador.recebeLeitura(leitura(carga, true));
    ASSERT_EQ(exibidos.size(), 4u); // once at the commit, then each reading
    for (const TExibicaoPeso &e : exibidos) {
        EXPECT_EQ(e.estado, WeightState::Recorded);
        EXPECT_DOUBLE_EQ(e.bruto, 180.5);
        EXPECT_DOUBLE_EQ(e.liquido, 178.0);
    }
    avaliador.esqueceRegistrado(false);
    avaliador.recebeLeitura(leitura(0, true));
    EXPECT_EQ(exibidos.back().estado, WeightState::Paused);
    EXPECT_DOUBLE_EQ(exibidos.back().liquido, -2.5);

    // A registration that did not commit leaves nothing to show as recorded.
    avaliador.pausa_leitura = false;
    avaliador.LeituraGenerica(leitura(150, true));
    ASSERT_EQ(registros.size(), 2u);
    avaliador.esqueceRegistrado(false);
    avaliador.registroGravado();
    EXPECT_FALSE(avaliador.mostraRegistrado());
}

// A scale that goes silent while weighing is on is told after the limit; a reading that waited
// longer than the limit is shown but never registered; readings coming again clear it.
TEST_F(Avaliador, ASilentScaleIsToldAndNothingOlderThanTheLimitRegisters)
{
    std::vector<bool> avisos;
    QObject::connect(&avaliador, &TAvaliadorLeitura::semLeituraMudou, &avaliador, [&avisos](bool s) { avisos.push_back(s); });
    const auto aguarda = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    avaliador.LimiteSemLeituraMs = 150;
    avaliador.TempoEspera = 400; // longer than the limit: the reading is stale once evaluated
    avaliador.supervisiona(true);
    avaliador.recebeLeitura(leitura(180, true));
    aguarda(700);
    EXPECT_EQ(avisos, std::vector<bool>{true});
    EXPECT_TRUE(avaliador.semLeitura());
    ASSERT_FALSE(exibidos.empty()) << "the stale reading is still shown";
    for (const TExibicaoPeso &e : exibidos)
        EXPECT_EQ(e.estado, WeightState::Stale) << "shown as the scale's last word, not as a load on it";
    EXPECT_TRUE(registros.empty());
    EXPECT_TRUE(avaliador.Nova_pesagem) << "the stale reading used up nothing";

    avaliador.TempoEspera = 0;
    avaliador.recebeLeitura(leitura(180, true));
    aguarda(50);
    EXPECT_EQ(avisos, (std::vector<bool>{true, false}));
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_DOUBLE_EQ(registros[0], 177.5);
    avaliador.supervisiona(false);
    aguarda(300);
    EXPECT_EQ(avisos.size(), 2u) << "nothing is watched with weighing off";
}

// A scale below zero is shown as it reads and counts as an emptied scale; it never registers.
TEST_F(Avaliador, ANegativeReadingIsShownNegativeAndArmsWithoutRegistering)
{
    avaliador.Nova_pesagem = false;
    avaliador.LeituraGenerica(QStringLiteral("\x02S-001205\x03"));
    ASSERT_EQ(exibidos.size(), 1u);
    EXPECT_DOUBLE_EQ(exibidos[0].bruto, -120.5);
    EXPECT_DOUBLE_EQ(exibidos[0].liquido, -120.5);
    EXPECT_EQ(exibidos[0].estado, WeightState::Negative);
    EXPECT_TRUE(avaliador.Nova_pesagem);
    EXPECT_TRUE(registros.empty());
    EXPECT_DOUBLE_EQ(avaliador.Peso_Gravar, 0);
}

TEST_F(Avaliador, ReadingsFasterThanTheWaitEvaluateOnlyTheNewest)
{
    // No event loop runs while the 51 readings arrive, so the 20 ms wait cannot end between them.
    // Only the last, 160.5 stable, is evaluated, and it registers 160.5 - 2.5 = 158.0.
    avaliador.TempoEspera = 20;
    for (int i = 0; i < 50; ++i)
        avaliador.recebeLeitura(leitura(100 + i, false));
    avaliador.recebeLeitura(leitura(160.5, true));
    QEventLoop espera; // until the first evaluation has run
    QObject::connect(&avaliador, &TAvaliadorLeitura::exibePeso, &espera, &QEventLoop::quit);
    // Ends the wait after 5 s if no evaluation comes, so the test fails on its counts instead of
    // hanging.
    QTimer::singleShot(5000, &espera, &QEventLoop::quit);
    espera.exec();
    EXPECT_EQ(avaliador.leiturasRecebidas(), 51u);
    EXPECT_EQ(avaliador.leiturasAvaliadas(), 1u);
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_DOUBLE_EQ(registros[0], 158.0);
}

TEST_F(Avaliador, GarbageChangesNothing)
{
    // The literal is split after \x00 because the digits 12 would otherwise be read as part of the
    // escape. In the last sample two stray bytes shift the frame, so position 2 no longer holds
    // the S although a valid reading follows.
    for (const char *lixo : {"", "\x02", "ZZZZZZZZZZZZZ", "\x02S00\x00" "12\x03", "\xff\xfe\x02S0001805\x03"})
        avaliador.LeituraGenerica(QString::fromLatin1(lixo));
    EXPECT_TRUE(registros.empty());
}

} // namespace
