// Loading a workstation's peripheral configuration from a copy of the demo database.

#include "peripherals/ParametrizacaoPeriferico.h"
#include "platform/db/Database.h"
#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <gtest/gtest.h>

using namespace karvo::peripherals;

namespace {

// Checks how CarregaParametrizacaoPeriferico builds one configuration record for a company and
// station, and how the text columns for parity and flow control become enum members. Each fixture
// test starts on a database copy opened for the station, adds or changes rows through m_test where
// it needs them, then calls the loader, which takes no database argument. The record draws on up
// to three layers: the station's general row, one of its items, and the scale model that item
// points to. A station that isn't found gives a reset record with Parametrizado false, while a
// failing query throws.
class PeripheralConfig : public ::testing::Test
{
protected:
    void SetUp() override { karvo::test::openAsStation(m_db, m_test); }

    // Members are destroyed in reverse order, so m_db goes first and the copy it was opened on
    // outlives it. Keep this order.
    karvo::test::TestDatabase m_test;
    karvo::db::Database m_db{QStringLiteral("Data_Base")};
};

TEST(PeripheralEnumerations, TextsMapToMembers)
{
    // Case doesn't matter but the accent does: "ímpar" gives ppImpar in lower case and also with a
    // combining accent, while plain "IMPAR" lands on ppEspaco, just as the unknown "X" does. An
    // empty text gives ppNenhum instead.
    const std::pair<const char *, TParidadePeriferico> parities[] = {
        {"NENHUM", ppNenhum},       {"par", ppPar},  {"ímpar", ppImpar},
        {"I\xcc\x81MPAR", ppImpar}, // decomposed accent
        {"Marca", ppMarca},         {"X", ppEspaco}, {"IMPAR", ppEspaco},
        {"ESPACO", ppEspaco},       {"", ppNenhum},
    };
    for (const auto &[text, member] : parities)
        EXPECT_EQ(paridadeDoTexto(QString::fromUtf8(text)), member) << text;
    // Unknown text ends differently here than for parity: "X" gives cfNenhum, where parity gives
    // ppEspaco.
    const std::pair<const char *, TControleFluxo> flows[] = {
        {"NENHUM", cfNenhum}, {"hardware", cfHardware}, {"Software", cfSoftware},
        {"X", cfNenhum},      {"", cfNenhum},
    };
    for (const auto &[text, member] : flows)
        EXPECT_EQ(controleFluxoDoTexto(QString::fromUtf8(text)), member) << text;
}

TEST_F(PeripheralConfig, DemoWorkstationReadsTheSimulatorOverTcp)
{
    const TParametrizacaoPeriferico p = CarregaParametrizacaoPeriferico(1, QStringLiteral("DEMO-DIF"));
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(p.Balanca, QStringLiteral("INDICADOR TCP (SIMULADOR)"));
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(p.balancaIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.balancaIpPorta, 9101);
    EXPECT_EQ(p.CaracterInicio, 2);
    EXPECT_EQ(p.CaracterFim, 3);
    EXPECT_EQ(p.PosicoesInicioEstab, 2);
    EXPECT_EQ(p.CaracterEstab, QStringLiteral("S"));
    EXPECT_EQ(p.PosicoesInicioPeso, 3);
    EXPECT_EQ(p.TamanhoString, 7);
    EXPECT_EQ(p.NumeroDecimais, 1);
    EXPECT_EQ(p.IntervaloPeso, 5);
    EXPECT_EQ(p.TempoEspera, 50);
    EXPECT_EQ(p.QuantidadeVerificacaoPeso, 3);
    EXPECT_EQ(p.terminalDIF, 1);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 1.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 1.0);
}

TEST_F(PeripheralConfig, MissingWorkstationGivesTheResetRecord)
{
    // Two ways to miss: a station that doesn't exist, and an existing station name asked for under
    // another company. Both parts of the key must match.
    for (const auto &[empresa, estacao] : {std::pair{1, "NO-SUCH-STATION"}, std::pair{2, "DEMO-DIF"}}) {
        const TParametrizacaoPeriferico p =
            CarregaParametrizacaoPeriferico(empresa, QString::fromLatin1(estacao));
        EXPECT_FALSE(p.Parametrizado);
        EXPECT_TRUE(p.TipoRotinaBalanca.isEmpty());
        EXPECT_TRUE(p.PortaComunicacao.isEmpty());
        // The reset record has both stabilization switches on. A found row with a null column
        // gives 0 instead, so the two cases must not share one default.
        EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
        EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
        EXPECT_EQ(p.TempoEspera, 0);
        EXPECT_EQ(p.BitsParada, 0.0);
        EXPECT_EQ(p.Paridade, ppNenhum);
        EXPECT_EQ(p.id_parametro_balanca_item, QVariant(0));
    }
}

TEST_F(PeripheralConfig, WorkstationWithoutItemOrModel)
{
    // One general row with no item rows, so no model can be reached either. The values are picked
    // to show conversion: lower-case names, a two-character stability text, an unknown parity and
    // flow control, a fraction in a whole-number column, and a null switch.
    m_test.exec(QStringLiteral(
        "INSERT INTO karvo_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca, "
        "porta,"
        "  caracter_estab, paridade, controle_fluxo, variacao_verificacao_peso, bits_parada, paridade_leitor,"
        "  porta_leitor, bits_parada_leitor, equip_clas_bits_parada, sleep, utiliza_estabilizacao_balanca)"
        " VALUES (100, 1, 'SEM-ITEM', 'modelo x', 'com3', 'ST', 'ímpar', 'X', 0.4, 1.5, 'X',"
        "  '/dev/serial/by-id/usb-Plant_Reader-if00', 2, 1.5, 30, NULL)"));
    const TParametrizacaoPeriferico p = CarregaParametrizacaoPeriferico(1, QStringLiteral("SEM-ITEM"));
    ASSERT_TRUE(p.Parametrizado);
    // With no model to name a routine, the type falls back to "G".
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(p.TamanhoBuffer, 0);
    EXPECT_EQ(p.Balanca, QStringLiteral("MODELO X"));
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM3"));
    // The reader port keeps its case although "com3" above became "COM3": a device path is
    // case-sensitive, and upper-casing it would name another file.
    EXPECT_EQ(p.PortaComunicacaoLeitor, QStringLiteral("/dev/serial/by-id/usb-Plant_Reader-if00"));
    // Just the first character of 'ST' is kept.
    EXPECT_EQ(p.CaracterEstab, QStringLiteral("S"));
    EXPECT_EQ(p.Paridade, ppImpar);
    EXPECT_EQ(p.ControleFluxo, cfNenhum);
    EXPECT_EQ(p.ParidadeLeitor, ppEspaco);
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 0.0); // read as a whole number
    EXPECT_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.BitsParadaLeitor, 2.0);
    EXPECT_EQ(p.TempoEspera, 30);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0); // a null column reads as 0 once a row is found
    // Item-level columns are null without an item.
    EXPECT_TRUE(p.balancaComunicacao.isEmpty());
    EXPECT_TRUE(p.balancaIP.isEmpty());
    EXPECT_EQ(p.balancaIpPorta, 0);
    // A station can be found and still have item id 0, so the id can't stand in for Parametrizado.
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 100.0);
}

// Adds a station that has all three layers, with nulls placed so that each fallback from item to
// general row or model shows in a value of its own.
class ItemPrecedence : public PeripheralConfig
{
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so without the call the station would not be
        // opened for these tests.
        PeripheralConfig::SetUp();
        // Station row 200 has two items. Item 201 is not the default and has no model; item 202 is
        // the default and points to model 30. Where layers overlap their values differ, such as
        // COM1, COM9 and COM7 for the port, so a result shows which layer it came from.
        m_test.exec(QStringLiteral(
            "INSERT INTO karvo_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso,"
            "  posicao_inicio_seq_pesagem, tamanho_seq_pesagem) VALUES (30, 'Modelo Sequencia', NULL, 1, 2, "
            "5);"
            "INSERT INTO karvo_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
            "balanca, porta,"
            "  sleep, posicoes_peso, tamanho_string, numero_decimais, paridade, caracter_estab, "
            "porta_leitor, terminal_dif)"
            " VALUES (200, 1, 'PRECEDENCIA', 'geral', 'COM1', 40, 3, 7, 1, 'PAR', 'E', 'COM2', 1);"
            "INSERT INTO karvo_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, "
            "id_balanca,"
            "  padrao, porta, sleep, posicoes_peso, paridade, forma_envio_peso, tamanho_seq_pesagem, "
            "tamanho_buffer,"
            "  comunicacao, ip, ip_porta, protocolo_captura_peso) VALUES"
            " (201, 200, NULL, 0, 'COM9', 90, 9, 'MARCA', NULL, NULL, 12, 'S', NULL, NULL, 2),"
            " (202, 200, 30, 1, 'COM7', NULL, 4, NULL, NULL, 4, NULL, 'I', '127.0.0.9', 40001, NULL);"));
    }
};

TEST_F(ItemPrecedence, DefaultItemOverGeneralAndModel)
{
    // No item id is given, so the loader picks the item marked as default, 202.
    const TParametrizacaoPeriferico p = CarregaParametrizacaoPeriferico(1, QStringLiteral("PRECEDENCIA"));
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 202.0);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM7"));    // item
    EXPECT_EQ(p.TempoEspera, 40);                             // item null: general
    EXPECT_EQ(p.PosicoesInicioPeso, 4);                       // item
    EXPECT_EQ(p.TamanhoString, 7);                            // general
    EXPECT_EQ(p.Paridade, ppPar);                             // item null: general
    EXPECT_EQ(p.FormaEnvioPeso, 1);                           // item null: model
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 2);            // model
    EXPECT_EQ(p.TamanhoIndicadorPesagem, 4);                  // item over model
    EXPECT_EQ(p.Balanca, QStringLiteral("MODELO SEQUENCIA")); // model over general
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));      // model without routine
    EXPECT_EQ(p.TamanhoBuffer, 0);                            // item null: 0
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(p.balancaIP, QStringLiteral("127.0.0.9"));
    // 40001 is above 32767, so a signed 16-bit field would hold it as 40001 - 65536 = -25535. The
    // cast to uint16_t turns that back into 40001 before the comparison.
    EXPECT_EQ(static_cast<uint16_t>(p.balancaIpPorta), 40001); // 16 bits, read unsigned by the socket
    EXPECT_EQ(p.protocoloCapturaPeso, 0);
    EXPECT_EQ(p.PortaComunicacaoLeitor, QStringLiteral("COM2")); // general only
    EXPECT_EQ(p.terminalDIF, 1);
}

TEST_F(ItemPrecedence, ExplicitItemIsTakenEvenWhenNotDefault)
{
    const TParametrizacaoPeriferico p =
        CarregaParametrizacaoPeriferico(1, QStringLiteral("PRECEDENCIA"), 201);
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 201.0);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM9"));
    EXPECT_EQ(p.TempoEspera, 90);
    EXPECT_EQ(p.Paridade, ppMarca);
    EXPECT_EQ(p.TamanhoBuffer, 12);
    EXPECT_EQ(p.protocoloCapturaPeso, 2);
    // Both protocol fields come out as 2, the value of the item's protocolo_captura_peso.
    EXPECT_EQ(p.protocoloBalancaPrix, 2);
    EXPECT_EQ(p.Balanca, QStringLiteral("GERAL")); // no model on this item
    // The item's value is null and there is no model to fall back on, so the result is 0.
    EXPECT_EQ(p.FormaEnvioPeso, 0);

    // An item id that doesn't exist gives the reset record. The loader doesn't fall back to
    // default item 202, which would quietly configure another scale.
    EXPECT_FALSE(CarregaParametrizacaoPeriferico(1, QStringLiteral("PRECEDENCIA"), 999).Parametrizado);
}

TEST_F(ItemPrecedence, NullMarkCountsAsDefaultAndNoDefaultFindsNothing)
{
    // The marks are swapped: 201 goes from 0 to null and 202 from 1 to 0. Picking 201 now proves
    // that null counts as default while 0 doesn't.
    m_test.exec(QStringLiteral(
        "UPDATE karvo_pcp.parametro_balanca_item SET padrao = NULL WHERE id_parametro_balanca_item = 201;"
        "UPDATE karvo_pcp.parametro_balanca_item SET padrao = 0 WHERE id_parametro_balanca_item = 202"));
    TParametrizacaoPeriferico p = CarregaParametrizacaoPeriferico(1, QStringLiteral("PRECEDENCIA"));
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 201.0);

    // Now both items are marked 0. A station whose items include no default counts as not found,
    // unlike SEM-ITEM, which has no items and still loads from its general row.
    m_test.exec(QStringLiteral(
        "UPDATE karvo_pcp.parametro_balanca_item SET padrao = 0 WHERE id_parametro_balanca = 200"));
    p = CarregaParametrizacaoPeriferico(1, QStringLiteral("PRECEDENCIA"));
    EXPECT_FALSE(p.Parametrizado);
    // Not even the general row's COM1 comes through.
    EXPECT_TRUE(p.PortaComunicacao.isEmpty());
}

TEST_F(ItemPrecedence, TwoDefaultItemsTakeTheMarkedOneFirst)
{
    // Both items now qualify as default, 201 by its null and 202 by its 1. The explicit mark must
    // win, although 201 has the lower id.
    m_test.exec(QStringLiteral(
        "UPDATE karvo_pcp.parametro_balanca_item SET padrao = NULL WHERE id_parametro_balanca_item = 201"));
    // Loaded several times, since a choice left to the database's row order could differ between
    // calls.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CarregaParametrizacaoPeriferico(1, QStringLiteral("PRECEDENCIA"))
                      .id_parametro_balanca_item.toDouble(),
                  202.0);
}

TEST_F(PeripheralConfig, DatabaseErrorReachesTheCaller)
{
    // Renaming a column the loader reads makes its query fail. The error must come out as an
    // exception: a reset record would look the same as a station that isn't configured.
    m_test.exec(QStringLiteral("ALTER TABLE karvo_pcp.parametro_balanca_item RENAME COLUMN ip TO ip_antigo"));
    EXPECT_THROW(CarregaParametrizacaoPeriferico(1, QStringLiteral("DEMO-DIF")), karvo::db::DatabaseError);
}

} // namespace
