/*
 * Exercises the shared database routines on a station session, and the hex decoding and station
 * naming without a database. The fixture holds two handles: tdb prepares rows and reads expected
 * values, db is the session opened as the station. The lookup routines take no connection
 * argument, so SetUp must open that session before a test calls them.
 */
#include "common/RotinasBanco.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/io/Clock.h"

#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <gtest/gtest.h>

#include <memory>

using karvo::db::Database;
using karvo::db::DatabaseError;

namespace {

class RotinasBancoTest : public ::testing::Test
{
protected:
    // The sequence starts at 41 so that a test can name the exact numbers it draws; the grant lets
    // the role karvo_user draw from it.
    void SetUp() override
    {
        db = std::make_unique<Database>(kDataBase);
        karvo::test::openAsStation(*db, tdb);
        tdb.exec(QStringLiteral("create sequence karvo_pec.sq_teste start 41; grant usage on karvo_pec.sq_teste to karvo_user;"));
    }

    // Declared before db because members are destroyed in reverse order: the Database object goes
    // first, the test database after it.
    karvo::test::TestDatabase tdb;
    std::unique_ptr<Database> db;
};

TEST(HexParaTexto, DecodesLittleEndianUtf16)
{
    // Four digits make one character, low byte first: "4100" is 0x0041, "A".
    EXPECT_EQ(HexParaTexto(QStringLiteral("410042004300")), QStringLiteral("ABC"));
    EXPECT_EQ(HexParaTexto(QStringLiteral("e900")), QStringLiteral("é"));
    EXPECT_EQ(HexParaTexto(QString()), QString());
    EXPECT_EQ(HexParaTexto(QStringLiteral("410042004")), QStringLiteral("AB")) << "odd trailing digit ignored";
    // Eleven digits give five whole bytes; the fifth, 43, has no partner to form a character, so
    // only "AB" is left.
    EXPECT_EQ(HexParaTexto(QStringLiteral("41004200430")), QStringLiteral("AB")) << "odd byte count drops the last byte";
    EXPECT_EQ(HexParaTexto(QStringLiteral("4100ZZ004300")), QStringLiteral("A")) << "stops at an invalid pair";
}

TEST_F(RotinasBancoTest, CompanyNameAndAllCompanies)
{
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-1), QStringLiteral("<Todas>"));
    // The expected name is read from the table, so the test does not depend on the company's name.
    // It must not be empty, or an unknown company's empty result would match it too.
    const QString expected = tdb.scalar(QStringLiteral("select upper(razao_social) from karvo_fis.empresa where codigo_empresa = 1")).toString();
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(NomeEmpresa(1), expected);
    EXPECT_EQ(NomeEmpresa(987654), QString());
}

TEST_F(RotinasBancoTest, LooksUpOneValueWithTheKeyBoundAsText)
{
    // The description itself holds a quote and SQL text, and must come back unchanged as data.
    tdb.exec(QStringLiteral("insert into karvo_pec.especie_gado (id_especie_gado, descricao, pesagem, peso_minimo) values (915, 'Teste''; drop table x', 1, 10)"));
    EXPECT_EQ(BuscaValorTabela(QStringLiteral("KARVO_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                               QStringLiteral("ID_ESPECIE_GADO"), QString(), 915.0)
                  .toString(),
              QStringLiteral("Teste'; drop table x"));
    // Table, column and filter are taken as SQL, so an alias and an expression work: 10 * 2 gives
    // 20. Only the key is passed as a value.
    EXPECT_DOUBLE_EQ(BuscaValorTabela(QStringLiteral("KARVO_PEC.ESPECIE_GADO E"), QStringLiteral("E.PESO_MINIMO * 2"),
                                      QStringLiteral("E.ID_ESPECIE_GADO"), QStringLiteral("E.PESAGEM = 1"), 915)
                         .toDouble(),
                     20.0);
    // The row exists but has pesagem 1, so the filter leaves no row and the result is a null
    // variant.
    EXPECT_TRUE(BuscaValorTabela(QStringLiteral("KARVO_PEC.ESPECIE_GADO E"), QStringLiteral("E.DESCRICAO"),
                                 QStringLiteral("E.ID_ESPECIE_GADO"), QStringLiteral("E.PESAGEM = 0"), 915)
                    .isNull());
    // A key that is only text of a number still finds nothing rather than failing.
    EXPECT_TRUE(BuscaValorTabela(QStringLiteral("KARVO_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                                 QStringLiteral("DESCRICAO"), QString(), QStringLiteral("x' or '1'='1"))
                    .isNull());
}

TEST_F(RotinasBancoTest, SequencesTrimTheNameAndReportAMissingOne)
{
    EXPECT_EQ(ProximoSequencial(QStringLiteral("  karvo_pec.sq_teste ")), 41.0);
    // The upper-case name reaches the same sequence, hence 42 and not a fresh start.
    EXPECT_EQ(ProximoSequencial(QStringLiteral("KARVO_PEC.SQ_TESTE")), 42.0);
    try {
        ProximoSequencial(QStringLiteral(" karvo_pec.sq_nao_existe "));
        FAIL() << "no error";
    } catch (const DatabaseError &e) {
        // The message carries the name already trimmed, without the spaces passed in.
        EXPECT_EQ(e.message(), QStringLiteral("Sequence karvo_pec.sq_nao_existe não existe!"));
    }
    EXPECT_THROW(ProximoSequencial(QStringLiteral("karvo_pec.sq_teste; drop table x")), DatabaseError);
}

TEST_F(RotinasBancoTest, SessionCompanyUserAndServerTime)
{
    db->execute(QStringLiteral("call pkg_karvo.set_empresa(:e)"), {{QStringLiteral("e"), 7.0}});
    EXPECT_EQ(EmpresaSessao().toLongLong(), 7);
    EXPECT_EQ(UsuarioBanco().toLower(), QStringLiteral("karvo_op"));
    const QDateTime server = DataHoraServidor();
    // The server's clock and this machine's may differ a little, so less than five seconds either
    // way passes.
    EXPECT_LT(qAbs(server.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(server.time().msec(), 0);
}

TEST_F(RotinasBancoTest, SessionParametersAreReadInOrderAndConsumedOnce)
{
    // Inserted out of order on purpose: n_value decides the order of the lines, and the repeated
    // LANGUAGE must give two lines, not one.
    db->execute(QStringLiteral("insert into karvo.karvo_session (name, n_value, c_value) values"
                               " ('*BDE*LANGUAGE', 2, '3'), ('*BDE*SERVER NAME', 1, 'plant'),"
                               " ('*BDE*LANGUAGE', 3, '2'), ('OTHER', 0, 'kept')"));
    QString lines;
    LeParametrosSessaoBDE(lines);
    EXPECT_EQ(lines, QStringLiteral("SERVER NAME=plant\nLANGUAGE=3\nLANGUAGE=2\n"));
    // The second call finds no rows left and also empties the text of the first, so the routine
    // replaces its argument and does not append to it.
    LeParametrosSessaoBDE(lines);
    EXPECT_EQ(lines, QString());
    // Only the rows with the *BDE* prefix are consumed; OTHER stays, which makes the count 1.
    karvo::db::Query rest(db.get(), QStringLiteral("select count(*) n from karvo.karvo_session"));
    rest.open();
    EXPECT_EQ(rest.fieldByName(QStringLiteral("n")).asInteger(), 1);
}

TEST_F(RotinasBancoTest, RecordChangedFollowsTheEditState)
{
    // No query, a closed one, one merely open and one in edit with nothing written all count as
    // unchanged.
    EXPECT_FALSE(RegistroAlterado(nullptr));
    karvo::db::Query q(db.get(), QStringLiteral("select 1::numeric as a, null::text as b, 'x'::text as c"));
    EXPECT_FALSE(RegistroAlterado(&q));
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q));
    q.edit();
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName(QStringLiteral("a")).setAsInteger(1); // same text form
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName(QStringLiteral("b")).setAsString(QStringLiteral("new"));
    EXPECT_TRUE(RegistroAlterado(&q));
    // Cancelling drops the written "new", so the inserted record starts with no change of its own.
    q.cancel();
    q.insert();
    EXPECT_FALSE(RegistroAlterado(&q));
    // QString() is null to Qt, yet it is written as an empty text and so differs from the null of
    // a new record.
    q.fieldByName(QStringLiteral("c")).setAsString(QString());
    EXPECT_TRUE(RegistroAlterado(&q)) << "an empty text is not null";
}

TEST_F(RotinasBancoTest, RegistroAlteradoCountsAWrittenLargeObjectInAnyState)
{
    karvo::db::Query q(db.get(), QStringLiteral("select 1::numeric as a, '\\x0102'::bytea as foto"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("a")).setAsInteger(2);
    q.post();
    EXPECT_FALSE(RegistroAlterado(&q)) << "a posted plain field no longer counts";
    q.edit();
    q.fieldByName(QStringLiteral("foto")).setValue(QByteArray("\x03", 1));
    q.post();
    EXPECT_EQ(q.state(), karvo::db::Query::State::Browse);
    EXPECT_TRUE(RegistroAlterado(&q)) << "a written large object counts after the post too";
    // The posted value is now 03, but writing 01 02 again clears the change: a large object is
    // compared with what was first read, not with the last post.
    q.edit();
    q.fieldByName(QStringLiteral("foto")).setValue(QByteArray("\x01\x02", 2)); // written back as read
    q.post();
    EXPECT_FALSE(RegistroAlterado(&q));
}

// Answers each variable name with the same client text, so a test sets the client name without
// knowing which variable is asked for.
class FakeEnvironment : public karvo::io::HostEnvironment
{
public:
    QString client;
    QString computer = QStringLiteral("linha3-dif.planta.local");
    QString variable(const QString &) const override { return client; }
    QString computerName() const override { return computer; }
};

// The fallback is the computer name up to its first dot, in upper case: "linha3-dif.planta.local"
// gives "LINHA3-DIF".
TEST(NomeEstacao, UsesAUsableClientNameElseTheComputerName)
{
    FakeEnvironment env;
    karvo::io::HostEnvironment::install(&env);
    const struct
    {
        const char *client;
        const char *expected;
    } cases[] = {
        {"", "LINHA3-DIF"},          {"   ", "LINHA3-DIF"},       {"Console", "LINHA3-DIF"},
        {"MS Sans Serif", "LINHA3-DIF"}, {"abc", "LINHA3-DIF"}, {"ab?cdef", "LINHA3-DIF"},
        {"dif0007", "DIF0007"},      {" dif7 ", " DIF7 "},        {"term\u00ff01", "LINHA3-DIF"},
    };
    // EXPECT, not ASSERT: leaving the test early would skip the uninstall below.
    for (const auto &c : cases) {
        env.client = QString::fromUtf8(c.client);
        EXPECT_EQ(NomeEstacao(), QString::fromUtf8(c.expected)) << c.client;
    }
    // env is a local object, so its pointer must be taken out before the test ends and destroys
    // it.
    karvo::io::HostEnvironment::install(nullptr);
}

TEST_F(RotinasBancoTest, LayoutUseIsRecorded)
{
    // Takes the lowest layout id present; min gives null on an empty table, and the test then
    // stops here.
    const QVariant id = tdb.scalar(QStringLiteral("select min(id_layout_exp) from karvo_ven.layout_exp"));
    ASSERT_FALSE(id.isNull());
    RegistraUsoLayout(QStringLiteral("DATA_BASE"), id.toDouble());
    EXPECT_FALSE(tdb.scalar(QStringLiteral("select data_utilizacao from karvo_ven.layout_exp where id_layout_exp = %1")
                                .arg(id.toString()))
                     .isNull());
}

} // namespace
