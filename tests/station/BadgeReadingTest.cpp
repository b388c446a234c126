// Reading badges and traceability labels through the real screen.

#include "StationFixture.h"
#include "SimuladorBalanca.h"

#include "station/PesagemDIFDados.h"

#include "platform/db/Query.h"
#include "platform/ui/EventWait.h"

#include "peripherals/PortHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPort>
#include <QTest>

namespace {

// Today's date as the screen writes it in its not-found messages.
QString hoje()
{
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

using BadgeReading = StationFixture;

TEST_F(BadgeReading, EachRefusalWithItsMessage)
{
    // Gives each record one reason for refusal. Record 100150 also has classificado cleared, so
    // the DIF message appears instead of the plain "já Classificada" one, and 100153 moves to
    // yesterday so that a search on today's date misses it.
    tdb->exec(QStringLiteral(
        "update karvo_pec.registro_abate set classificado = 0, classificado_dif = 1 where id_registro_abate = 100150;"
        "update karvo_pec.registro_abate set classificado_dif_banda_b = 1 where id_registro_abate = 100151;"
        "update karvo_pec.registro_abate set classificado_banda_b = 1 where id_registro_abate = 100152;"
        "update karvo_pec.registro_abate set data_abate = current_date - 1 where id_registro_abate = 100153;"
        "update karvo_pec.parametros set utiliza_class_auto_carcaca = 1 where codigo_empresa = 1;"));
    abreTela();
    // Badge codes begin with a four-character number and may end in the letter of the half:
    // "1151XXXXXXXXB" is badge 1151, half B. Codes starting with R and digits are traceability
    // labels that carry the record's id.
    const struct
    {
        const char *codigo;
        karvo::ui::Icon icone;
        QString mensagem;
    } casos[] = {
        {"1001XXXXXXXXA", karvo::ui::Icon::Error, QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada.")},
        {"1150XXXXXXXXA", karvo::ui::Icon::Error, QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada no DIF.")},
        {"1151XXXXXXXXB", karvo::ui::Icon::Error,
         QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada no DIF para Banda B.")},
        {"1152XXXXXXXXB", karvo::ui::Icon::Error, QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada para Banda B.")},
        {"1295XXXXXXXXA", karvo::ui::Icon::Error,
         QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Classificação automática da banda A não informada . Por favor verifique.")},
        {"1296XXXXXXXXB", karvo::ui::Icon::Error,
         QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Classificação automática da banda B não informada . Por favor verifique.")},
        {"9999", karvo::ui::Icon::Warning,
         QStringLiteral("ATENÇÃO! Não foi localizado o Registro Abate para o Crachá (\"9999\") e na Data Abate (\"%1\") . Por Favor verifique.").arg(hoje())},
        {"R9999999999999", karvo::ui::Icon::Warning,
         QStringLiteral("ATENÇÃO! Não foi localizado o Registro Abate para a Etiqueta Rastreabilidade (\"R9999999999999\") e na Data Abate (\"%1\") . Por Favor verifique.").arg(hoje())},
        {"R0000000100153", karvo::ui::Icon::Warning,
         QStringLiteral("ATENÇÃO! Não foi localizado o Registro Abate para a Etiqueta Rastreabilidade (\"R0000000100153\") e na Data Abate (\"%1\") . Por Favor verifique.").arg(hoje())},
    };
    for (const auto &c : casos) {
        tela->btnIniciarPesagemClick(); // the scale is on: a refusal switches it off
        ASSERT_TRUE(tela->pesagemLigada());
        dialogs->clear(); // no scale answers here: its warning is not what this test reads
        le(QString::fromLatin1(c.codigo));
        const auto shown = dialogs->shown();
        // Exactly one dialog may appear, so a refusal that falls through to a second check is
        // caught as well.
        ASSERT_EQ(shown.size(), 1) << c.codigo;
        EXPECT_EQ(shown[0].text, c.mensagem) << c.codigo;
        EXPECT_EQ(shown[0].icon, c.icone) << c.codigo;
        EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty()) << c.codigo;
        EXPECT_FALSE(tela->pesagemLigada()) << c.codigo;
        // A refused code must leave nothing armed: the field is empty, the scale is off, readings
        // are paused and no transaction stays open.
        EXPECT_TRUE(tela->avaliador->pausa_leitura) << c.codigo;
        EXPECT_FALSE(db->inTransaction()) << c.codigo;
    }
}

// A bare badge number leaves the choice of half to the screen, which also locks the selector so
// that the operator cannot change it.
TEST_F(BadgeReading, WithoutABandLetterTheFirstUnweighedHalfIsTaken)
{
    abreTela();
    le(QStringLiteral("1200"));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(tela->vBanda, QStringLiteral("A"));
    EXPECT_EQ(tela->cmbBanda->currentText(), QStringLiteral("A"));
    EXPECT_FALSE(tela->cmbBanda->isEnabled());

    // Marks half A of the same animal as weighed, so reading the unchanged code a second time has
    // to arrive at B.
    tdb->exec(QStringLiteral("update karvo_pec.registro_abate set data_pesagem_banda_a = localtimestamp(0),"
                             " classificado_dif = 1 where id_registro_abate = 100200"));
    db->rollback(); // the accepted code's transaction
    le(QStringLiteral("1200"));
    EXPECT_EQ(tela->vBanda, QStringLiteral("B"));
    EXPECT_EQ(tela->cmbBanda->currentText(), QStringLiteral("B"));
    EXPECT_FALSE(tela->cmbBanda->isEnabled());
    EXPECT_EQ(tela->lblBanda->text(), QStringLiteral("B"));
}

TEST_F(BadgeReading, AcceptedCodeArmsTheWeighing)
{
    abreTela();
    // The digits after the R are the record's id, 100200; the screen shows its slaughter sequence,
    // 200.
    le(QStringLiteral("R0000000100200"));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(tela->lblSeqAbate->text(), QStringLiteral("200"));
    EXPECT_EQ(tela->lblGenero->text(), QStringLiteral("BOI"));
    // Accepting a code opens a transaction that stays open until the weighing is registered, and
    // lifts the pause on readings.
    EXPECT_TRUE(db->inTransaction());
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    EXPECT_DOUBLE_EQ(tela->avaliador->vTara, 2.5);
    EXPECT_DOUBLE_EQ(tela->avaliador->PesoMinimo, 60);
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Aguardando Pesagem .. "));

    // "RA..." is a badge: its first four characters are looked up as a badge number.
    le(QStringLiteral("RA00000001001"));
    EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral("ATENÇÃO! Não foi localizado o Registro Abate para o Crachá")));
}

// A serial reader beeps and sends whatever the screen shows: a badge read while the box of the
// code before it is open waits in the port (its arrival is not told while the box is up) and
// is taken once the box is closed, as if it had just been read.
TEST_F(BadgeReading, ABadgeReadWhileABoxIsOpenIsTakenOnceItIsClosed)
{
    karvo::test::Pty leitor;
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca set tipo_leitor = 'S', porta_leitor = '%1',"
                             " string_inicio_leitor = '', string_fim_leitor = E'\\r\\n' where id_parametro_balanca = 1")
                  .arg(leitor.slavePath()));
    abreTela();
    ASSERT_TRUE(tela->ComPortLeitor->isOpen());
    dialogs->whileShown([&leitor](const karvo::ui::ScriptedDialogs::Shown &caixa) {
        if (!caixa.text.contains(QStringLiteral("Etiqueta já Classificada")))
            return;
        // The operator reads the next badge while the box is up; the box's own event loop runs.
        leitor.write("1200XXXXXXXXA\r\n");
        karvo::ui::processEventsUntil([] { return false; }, 400);
    });
    leitor.write("1001XXXXXXXXA\r\n"); // classified by the line: refused with a box
    ASSERT_TRUE(karvo::ui::processEventsUntil([this] { return dialogs->shown().size() == 1; }, 10000));
    ASSERT_TRUE(karvo::ui::processEventsUntil([this] { return tela->edtEtiqueta->text() == QStringLiteral("1200XXXXXXXXA"); },
                                              10000))
        << "the badge read during the box was lost";
    ASSERT_TRUE(esperaAceitacao(*tela));
    EXPECT_EQ(dialogs->shown().size(), 1) << ultimaMensagem();
    EXPECT_EQ(tela->lblSeqAbate->text(), QStringLiteral("200"));
    EXPECT_FALSE(tela->avaliador->pausa_leitura);
    dialogs->whileShown({});
}

// Without the weighing parameters a carcass would be weighed with the previous one's discount,
// tare and minimum: the code is refused and nothing can be registered for it.
TEST_F(BadgeReading, WithoutWeighingParametersTheCodeIsRefused)
{
    const QString semParametros = QStringLiteral(
        "OPERAÇÃO NÃO PERMITIDA! Parâmetros de Pesagem (tipo de fator e fator de desconto) não cadastrados. Por favor verifique.");
    const struct
    {
        const char *preparo;
        const char *desfaz;
        QString mensagem;
    } casos[] = {
        {"update karvo_pec.parametro_pesagem set fator = null", "update karvo_pec.parametro_pesagem set fator = 0", semParametros},
        {"delete from karvo_pec.parametro_pesagem",
         "insert into karvo_pec.parametro_pesagem (id_parametro_pesagem, tipo_fator, fator, k, fator_macho, fator_femea)"
         " values (1, 'K', 0, 1, 0, 0)",
         semParametros},
        {"alter table karvo_pec.parametro_pesagem rename to parametro_pesagem_fora",
         "alter table karvo_pec.parametro_pesagem_fora rename to parametro_pesagem",
         QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Não foi possível carregar os Parâmetros de Pesagem: ")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.preparo);
        tdb->exec(QString::fromLatin1(c.preparo));
        tela.reset();
        abreTela();
        dialogs->clear();
        le(QStringLiteral("1206XXXXXXXXA"));
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_TRUE(dialogs->shown()[0].text.startsWith(c.mensagem)) << dialogs->shown()[0].text.toStdString();
        EXPECT_EQ(dialogs->shown()[0].icon, karvo::ui::Icon::Error);
        EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty());
        EXPECT_TRUE(tela->avaliador->pausa_leitura);
        registra(150);
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Informe a Etiqueta."));
        EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100206")).toInt(), 0);
        tdb->exec(QString::fromLatin1(c.desfaz));
    }
    // With the parameters back the same code is weighed.
    dialogs->clear();
    le(QStringLiteral("1206XXXXXXXXA"));
    registra(150);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100206")).toInt(), 1);
}

TEST_F(BadgeReading, OddCodesNeverBuildSqlOrCrash)
{
    abreTela();
    for (const QString &codigo : {QStringLiteral("'; drop table karvo_pec.registro_abate; --"), QString(1000, QLatin1Char('9')),
                                  QStringLiteral("Çãõ€ ôü"), QString::fromUtf8("12\0" "4XXXXXXXXA", 13), QStringLiteral("1")}) {
        dialogs->clear();
        le(codigo);
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_EQ(dialogs->shown()[0].icon, karvo::ui::Icon::Warning);
    }
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate")).toInt(), 305);
    // Blanks only: nothing happens.
    dialogs->clear();
    le(QStringLiteral("    "));
    EXPECT_TRUE(dialogs->shown().isEmpty());
    // A label whose digits are not a number: the conversion error is shown in an error box.
    dialogs->clear();
    le(QStringLiteral("R12X4"));
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].icon, karvo::ui::Icon::Error);
    EXPECT_TRUE(dialogs->shown()[0].text.contains(QStringLiteral("'12X4' is not a valid number")))
        << dialogs->shown()[0].text.toStdString();
    EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty());
}

// A keyboard reader types where the focus is: a code typed while a selector has it (after F4, or
// a bounced Enter that moved on) goes to the badge field; no selector takes its letters ("A" would
// pick the first reason starting with A).
TEST_F(BadgeReading, ACodeTypedOnASelectorGoesToTheBadgeFieldAndChangesNoSelection)
{
    abreTela();
    QList<QComboBox *> seletores{tela->dbcMotivo, tela->dbcDestino, tela->dbcTipificacao, tela->dbcQualidade,
                                 tela->dbcEndereco, tela->cmbBanda, tela->dbcOcorrencia};
    QList<int> antes;
    for (QComboBox *c : seletores) {
        ASSERT_GT(c->count(), 1) << c->objectName().toStdString();
        antes << c->currentIndex();
    }
    for (QComboBox *c : seletores) {
        tela->edtEtiqueta->clear();
        c->setFocus();
        QTest::keyClicks(c, QStringLiteral("A"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("B1200XXXXXXXXA"));
        EXPECT_EQ(tela->edtEtiqueta->text(), QStringLiteral("AB1200XXXXXXXXA")) << c->objectName().toStdString();
    }
    for (int i = 0; i < seletores.size(); ++i)
        EXPECT_EQ(seletores[i]->currentIndex(), antes[i]) << seletores[i]->objectName().toStdString() << " changed";
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
}

// The reader's repeat window is a setting of the deployment: each test sets it.
class BadgeReadingBounce : public StationFixture
{
protected:
    void TearDown() override
    {
        qunsetenv("KARVO_READER_REPEAT_MS");
        StationFixture::TearDown();
    }
};

// A reader that sends one code twice within its repeat window (a bounce) made one read: the
// copy, arriving while the half is registered or just after, is ignored with a note on the
// message line, no box and the scale left on. Outside the window the same code is a new read,
// refused as classified.
TEST_F(BadgeReadingBounce, ACopyOfTheCodeJustReadIsIgnoredWithinTheWindow)
{
    qputenv("KARVO_READER_REPEAT_MS", "60000");
    SimuladorBalanca balanca;
    ASSERT_GT(balanca.portaTcp, 0);
    tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                  .arg(balanca.portaTcp));
    abreTela();
    tela->btnIniciarPesagemClick();
    ASSERT_TRUE(tela->pesagemLigada());
    const QString codigo = QStringLiteral("1200XXXXXXXXA");
    tela->ComDataPacketLeitorPacket(codigo + QStringLiteral("\r\n"));
    ASSERT_TRUE(esperaAceitacao(*tela));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    tela->RegistraPesagemDIF(150.5);
    tela->ComDataPacketLeitorPacket(codigo + QStringLiteral("\r\n")); // while it registers
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    tela->ComDataPacketLeitorPacket(codigo + QStringLiteral("\r\n")); // just after
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem().toStdString();
    EXPECT_EQ(tela->lblMensagem->text(), QStringLiteral("Leitura repetida da mesma etiqueta ignorada"));
    EXPECT_TRUE(tela->pesagemLigada()) << "the scale was switched off for one read";
    EXPECT_EQ(sql(QStringLiteral("select count(*) from karvo_pec.registro_abate_dif where id_registro_abate = 100200")).toInt(), 1);

    qputenv("KARVO_READER_REPEAT_MS", "0");
    tela->ComDataPacketLeitorPacket(codigo + QStringLiteral("\r\n"));
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_TRUE(dialogs->shown()[0].text.contains(QStringLiteral("Etiqueta já Classificada"))) << ultimaMensagem().toStdString();
}

} // namespace
