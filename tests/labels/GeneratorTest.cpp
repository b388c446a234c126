// The label generator end to end: requests run on their own threads against the private
// cluster and print to loopback network printers and files; messages reach the scripted
// dialogs; the status bar shows the run's progress.

#include "LabelDbFixture.h"
#include "LoopbackPrinter.h"
#include "PrinterSimulator.h"
#include "PrivateCups.h"

#include "platform/db/ConnectionLimits.h"
#include "platform/print/CupsOutput.h"
#include "platform/ui/EventWait.h"

#include "labels/ArquivoEtiqueta.h"
#include "labels/PrinterStateQuery.h"
#include "labels/SecaoImpressao.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <csignal>

#include <signal.h>

using karvo::test::LoopbackPrinter;

namespace {

class GeneratorTest : public karvo::test::LabelDbTest
{
protected:
    QByteArray golden(const QString &name) const
    {
        QFile f(QStringLiteral(KARVO_LABELS_TEST_DATA "/") + name);
        // An unreadable golden file gives a text that says so, and the comparison then fails with
        // a clear reason.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing golden file)");
    }

    // A template layout showing the box number and the badge of each label.
    void boxLayout(int id)
    {
        // Badge 0042 with box ISENTO prints as 0042#ISENTO. Without a badge the text starts with
        // the # sign, as in the box number test.
        addLayout(id, QStringLiteral("select :NUMERO_CAIXA AS \"CAIXA\", :CRACHA AS \"CRACHA\""),
                  QStringLiteral("<<CRACHA>>#<<CAIXA>>"));
    }

    QList<QByteArray> texts(const LoopbackPrinter &p) const
    {
        QList<QByteArray> out;
        for (const QByteArray &j : p.jobs())
            out << j.chopped(2); // the line end
        return out;
    }

    // Old-style layout 920: record 1 = constant ABC of width 5 + column NOME of width 10,
    // record 2 = the weight with decimal comma and group point.
    void oldStyleLayout(int ativo = 1)
    {
        // The condition on CRACHA gives the tests a switch: badge "nada" makes the query return no
        // row, while 0042 returns the one row with Maria and 1234.5.
        addLayout(920, QStringLiteral("select 'Maria' AS \"NOME\", CAST(1234.5 AS numeric) AS \"PESO\" where :CRACHA <> 'nada'"), QString(), 0,
                  ativo);
        // Fields are placed by ordem within their record. ABC is filled to five characters, so
        // Maria starts at the sixth, and FM9G990D00 turns 1234.5 into 1.234,50. The column's width
        // of 10 leaves no blanks after Maria in the output the tests expect.
        tdb.exec(QStringLiteral(
            "insert into karvo_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (1, 920, 1, 1), (2, 920, 2, 0);"
            "insert into karvo_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, "
            "elimina_espaco_vazio) values (1, 1, 1, 'C', NULL, 5, 'ABC', 0), (2, 1, 2, 'V', NULL, 10, 'NOME', 0), "
            "(3, 2, 1, 'V', 'FM9G990D00', NULL, 'PESO', 0)"));
    }
};

} // namespace

namespace {

// The request as the DIF station fills it after weighing half A of carcass 200001, printed to printer.
TEtiqueta difRequest(const karvo::test::TestDatabase &tdb, const LoopbackPrinter &printer)
{
    tdb.exec(QStringLiteral("update karvo_pec.parametros set porta_impressao_etq_abate = '%1' where codigo_empresa = 1")
                 .arg(printer.destination()));
    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = 1;
    etq.numeroCaixa = QStringLiteral("ISENTO");
    etq.idCarcacaPesagem = 200001.0;
    etq.dataAbate = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
    etq.idLayoutImpressao = tdb.scalar(QStringLiteral("select id_layout_etq_abate from karvo_pec.parametros where codigo_empresa = 1")).toDouble();
    etq.portaImpressora = tdb.scalar(QStringLiteral("select porta_impressao_etq_abate from karvo_pec.parametros where codigo_empresa = 1")).toString();
    etq.banda = 1;
    return etq;
}

} // namespace

TEST_F(GeneratorTest, DifStationRequestPrintsTheCarcassLabelAndACopyIsMarkedAsOne)
{
    LoopbackPrinter printer;
    const TEtiqueta etq = difRequest(tdb, printer);
    const auto a = run(etq);
    EXPECT_TRUE(a->etiquetaImpressa);
    EXPECT_TRUE(a->retornoValidacaoTesteira);
    EXPECT_EQ(messages(), QStringList());
    ASSERT_TRUE(printer.waitForJobs(1, 5000));
    QByteArray expected = golden(QStringLiteral("dif_200001_A.zpl"));
    expected.replace("{DATA_ABATE}", etq.dataAbate.toDate().toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
    EXPECT_EQ(printer.jobs().at(0), expected);
    EXPECT_EQ(printer.jobs().size(), 1u);
    EXPECT_FALSE(tdb.scalar(QStringLiteral("select data_utilizacao from karvo_ven.layout_exp where id_layout_exp = 500")).isNull());

    // A reprint is the same label, marked as a copy by the layout.
    TEtiqueta copia = etq;
    copia.reimpressao = 1;
    EXPECT_TRUE(run(copia)->etiquetaImpressa);
    ASSERT_TRUE(printer.waitForJobs(2, 5000));
    QByteArray copy = expected;
    copy.replace("^FO620,20^A0N,40,40^FD^FS", QStringLiteral("^FO620,20^A0N,40,40^FDCÓPIA^FS").toUtf8());
    ASSERT_NE(copy, expected);
    EXPECT_EQ(printer.jobs().at(1), copy);
}

// A producer's name typed with printer commands stays in its field of the one carcass label.
TEST_F(GeneratorTest, DifCarcassLabelKeepsPrinterCommandsOfTheDataInTheirField)
{
    LoopbackPrinter printer;
    tdb.exec(QStringLiteral("update karvo_ven.entidade set nome = nome || '^FS^XZ^XA~JA'"));
    const TEtiqueta etq = difRequest(tdb, printer);
    run(etq);
    EXPECT_EQ(messages(), QStringList());
    ASSERT_TRUE(printer.waitForJobs(1, 5000));
    QByteArray expected = golden(QStringLiteral("dif_200001_A.zpl"));
    expected.replace("{DATA_ABATE}", etq.dataAbate.toDate().toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
    expected.replace("^FDPecuarista: Agropecuária Santa Luzia Ltda^FS",
                     "^FH_^FDPecuarista: Agropecuária Santa Luzia Ltda_5EFS_5EXZ_5EXA_7EJA^FS");
    EXPECT_EQ(printer.jobs().at(0), expected);
}

TEST_F(GeneratorTest, ZeroLabelsPrintsOneAndReportsProgress)
{
    LoopbackPrinter printer;
    boxLayout(910);
    QStatusBar bar;
    QStringList shown;
    QObject::connect(&bar, &QStatusBar::messageChanged, &bar, [&](const QString &m) { shown << m; });
    TEtiqueta etq = request(910, printer.destination());
    etq.qtdEtiquetas = 0;
    etq.BarraStatus = &bar;
    run(etq);
    // The text during the run counts against the requested quantity, hence "1 de 0", while the
    // closing text counts the labels that were really printed.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Etiquetas : 1 de 0"), QStringLiteral("Etiquetas Impressas: 1 de 1")}));
    ASSERT_TRUE(printer.waitForJobs(1, 5000));
    EXPECT_EQ(printer.jobs().size(), 1u);
}

TEST_F(GeneratorTest, BoxNumbers)
{
    LoopbackPrinter printer;
    boxLayout(911);
    // After setval to 122 the sequence gives 123 next. The linked production line belongs to
    // factory 7, which is added to the number as 007 while imprime_empresa is 1.
    tdb.exec(QStringLiteral(
        "insert into karvo_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, codigo_fabrica) values (77, 1, 'Linha', 7);"
        "update karvo_pcp.parametro_numero_etiqueta set formato_numero_caixa = NULL, imprime_empresa = 1 where codigo_empresa = 1;"
        "select setval('karvo_pcp.sq_numero_caixa', 122)"));

    // A caller's box number serves the first label; the next labels draw new numbers.
    TEtiqueta etq = request(911, printer.destination());
    etq.idLinhaProducao = 77;
    etq.numeroCaixa = QStringLiteral("CX-1");
    etq.qtdEtiquetas = 2;
    run(etq);
    // Without a number every label draws one; "isento" in any case never does.
    etq.numeroCaixa.clear();
    etq.qtdEtiquetas = 1;
    run(etq);
    etq.numeroCaixa = QStringLiteral("isento");
    etq.qtdEtiquetas = 2;
    run(etq);
    // A company without settings: eight digits, no factory code.
    tdb.exec(QStringLiteral("delete from karvo_pcp.parametro_numero_etiqueta"));
    etq.numeroCaixa.clear();
    etq.qtdEtiquetas = 1;
    run(etq);

    ASSERT_TRUE(printer.waitForJobs(6, 5000));
    // The runs print 2, 1, 2 and 1 labels. CX-1 is followed by 123 and 124 with factory code 007.
    // The two isento labels draw nothing from the sequence, so the last run gets 125.
    EXPECT_EQ(texts(printer), (QList<QByteArray>{"#CX-1", "#00000123007", "#00000124007", "#isento", "#isento", "#00000125"}));
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(GeneratorTest, DirectToPortRunsNeverInterleave)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::Printing, 5);
    boxLayout(912);
    TEtiqueta first = request(912, printer.destination());
    first.qtdEtiquetas = 4;
    first.numeroCaixa = QStringLiteral("isento");
    first.cracha = QStringLiteral("A");
    // The second request is a copy that differs in its badge alone, so the letter on each label
    // tells which run printed it.
    TEtiqueta second = first;
    second.cracha = QStringLiteral("B");
    // Both runs are started without waiting for the first to end; they compete for the same port.
    TGeraEtiquetaTesteira::CriarEtq(first, false, fabrica());
    TGeraEtiquetaTesteira::CriarEtq(second, false, fabrica());
    ASSERT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(15000));
    ASSERT_TRUE(printer.waitForJobs(8, 5000));
    // All four labels of A come before those of B. A lock taken for each label instead of for the
    // whole run would allow a mix such as A, B, A.
    EXPECT_EQ(texts(printer), (QList<QByteArray>{"A#isento", "A#isento", "A#isento", "A#isento", "B#isento", "B#isento", "B#isento",
                                                 "B#isento"}));
}

TEST_F(GeneratorTest, SilentPrinterEndsInTheMessageAndFreesThePrintLock)
{
    LoopbackPrinter silent(LoopbackPrinter::Mode::NeverAnswers);
    LoopbackPrinter working;
    boxLayout(913);
    TEtiqueta etq = request(913, silent.destination());
    etq.qtdEtiquetas = 2;
    QElapsedTimer t;
    t.start();
    const auto a = run(etq);
    // Two labels may each use up the open deadline, and one second per label is allowed for the
    // rest of the work.
    EXPECT_LT(t.elapsed(), 2 * (kShort.openMs + 1000)) << "each label waits at most the open deadline";
    EXPECT_FALSE(a->etiquetaImpressa);
    // There is one message per label: a printer that does not answer fails the label but does not
    // end the run.
    EXPECT_EQ(messages(), QStringList(2, QStringLiteral("Problemas ao abrir conexão com a porta ") + silent.destination() +
                                             QStringLiteral(" da impressora !")));

    // Goes to another printer because the lock, not the silent device, is being checked. A lock
    // still held by the failed run would keep this one from printing.
    run(request(913, working.destination()));
    EXPECT_TRUE(working.waitForJobs(1, 5000)) << "the next run got the print lock";
}

TEST_F(GeneratorTest, MissingLayoutEndsTheRunAfterOneMessage)
{
    LoopbackPrinter printer;
    TEtiqueta etq = request(999, printer.destination());
    // Three labels are requested so that an early end can be seen. The counter stays at 1, because
    // a missing layout would fail the other labels in the same way.
    etq.qtdEtiquetas = 3;
    const auto a = run(etq);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Verifique a existência do Layout Informado(999)!")});
    EXPECT_EQ(a->iteracaoEtiquetas, 1);
    // Expects the wait to time out, which shows that no job reached the printer within that time.
    EXPECT_FALSE(printer.waitForJobs(1, 100));
}

TEST_F(GeneratorTest, OldStyleFixedWidthLabel)
{
    LoopbackPrinter printer;
    oldStyleLayout();
    TEtiqueta etq = request(920, printer.destination());
    etq.cracha = QStringLiteral("0042");
    etq.numeroCaixa = QStringLiteral("123");
    const auto a = run(etq);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_TRUE(a->etiquetaImpressa);
    ASSERT_TRUE(printer.waitForJobs(1, 5000));
    // Lines are joined when the label file is sent; one line end closes the job.
    EXPECT_EQ(printer.jobs().at(0), QByteArray("ABC  Maria1.234,50\r\n"));
    EXPECT_TRUE(QDir(PastaEtiquetas()).entryList({QStringLiteral("etiqueta_123*")}).isEmpty())
        << "the temporary label file is removed";
}

TEST_F(GeneratorTest, OldStyleFailuresAreShownAndNothingIsPrinted)
{
    LoopbackPrinter printer;
    oldStyleLayout();
    // Picks one of today's slaughter records of company 1, because the run looks for the badge
    // within that company and day.
    const QString registro = tdb.scalar(QStringLiteral("select min(id_registro_abate) from karvo_pec.registro_abate "
                                                       "where codigo_empresa = 1 and data_abate = current_date")).toString();
    // The record gets the badge that returns no data, and its mark is set to 0 so that a 1 after
    // the run can come from the run alone.
    tdb.exec(QStringLiteral("update karvo_pec.registro_abate set cracha = 'nada', imprimiu = 0 where id_registro_abate = ") + registro);

    // No data row; the badge's slaughter record is marked printed all the same.
    TEtiqueta etq = request(920, printer.destination());
    etq.cracha = QStringLiteral("nada");
    etq.setaImpressaoClassificacaoFinalRastreabilidade = true;
    etq.codigoEmpresa = 1;
    etq.dataAbate = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
    run(etq);
    EXPECT_EQ(tdb.scalar(QStringLiteral("select imprimiu from karvo_pec.registro_abate where id_registro_abate = ") + registro).toString(),
              QStringLiteral("1"));
    // The message lists the parameters bound to the layout's query with their values and count,
    // here just CRACHA.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (920) ! Parametros: "
                                                     "CRACHA = nada\rTotal parametros: 1")});

    // Inactive layout: its own message, then the print's failure message.
    dialogs.clear();
    tdb.exec(QStringLiteral("update karvo_ven.layout_exp set ativo = 0 where id_layout_exp = 920"));
    etq.cracha = QStringLiteral("0042");
    run(etq);
    // The order counts: the reason is shown first, then the general failure message with the
    // layout's number and name.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("O Layout Informado(920) encontra-se inativo! Por favor, verifique!"),
                                       QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r920 - Layout de "
                                                      "teste 920!\r\rOperação abortada")}));

    // A parameter the old-style list does not bind fails the statement.
    dialogs.clear();
    // The layout is active again, but its query now uses a name that the old-style parameters do
    // not supply. The run must end in a message that contains this name.
    tdb.exec(QStringLiteral("update karvo_ven.layout_exp set ativo = 1, sql = 'select :RASTREABILIDADE AS \"NOME\"' where id_layout_exp = 920"));
    run(etq);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().at(0).startsWith(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r920 - ")));
    EXPECT_TRUE(messages().at(0).contains(QStringLiteral("RASTREABILIDADE")));
    // The printer is shared by all three runs of this test, so this one check covers them all.
    EXPECT_FALSE(printer.waitForJobs(1, 100));
}

TEST_F(GeneratorTest, OldStyleLabelToAPortThatCannotBeOpened)
{
    oldStyleLayout();
    // A device path that does not exist makes opening fail at once. The message speaks of opening
    // the port, while a network printer's speaks of the connection to it.
    const QString porta = QStringLiteral("/dev/karvo-sem-impressora");
    TEtiqueta etq = request(920, porta);
    etq.cracha = QStringLiteral("0042");
    const auto a = run(etq);
    EXPECT_FALSE(a->etiquetaImpressa);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !")});
}

TEST_F(GeneratorTest, SpoolerJobsGoToTheDefaultQueue)
{
    karvo::test::PrivateCups cups;
    if (!cups.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(cups.unavailable());
    // The setting applies to the whole process and not to this test alone, so it is set back once
    // the last spooler print is done.
    karvo::print::setCupsServer(cups.socketPath());
    const QString out = cups.addQueue(QStringLiteral("zebra_expedicao"), true);

    // An old-style label through the spooler: the label file as it is, one line per record.
    oldStyleLayout();
    TEtiqueta etq = request(920, QStringLiteral("LPT1"));
    etq.cracha = QStringLiteral("0042");
    // With the spooler flag the job goes to the default queue even though the request names the
    // port LPT1.
    etq.usaSpoolImpressora = true;
    EXPECT_TRUE(run(etq)->etiquetaImpressa);
    // Here the line ends between the records are kept, unlike in the direct print, where the same
    // label arrives joined as one line.
    const QByteArray file("ABC  Maria\r\n1.234,50\r\n");
    EXPECT_EQ(cups.waitForOutput(out, file, 10000), file);

    // A template label to the text printer: the label and a line end, raw.
    boxLayout(915);
    // This request does not set the spooler flag; the port name TSPRN is enough to send the label
    // to the default queue.
    TEtiqueta tsprn = request(915, QStringLiteral("TSPRN"));
    tsprn.cracha = QStringLiteral("0042");
    EXPECT_TRUE(run(tsprn)->etiquetaImpressa);
    EXPECT_EQ(cups.waitForOutput(out, QByteArray("0042#ISENTO\r\n"), 10000), QByteArray("0042#ISENTO\r\n"));
    EXPECT_EQ(messages(), QStringList());

    // No print server: the spooler print tells the operator to install a printer or use a port.
    karvo::print::setCupsServer(cups.socketPath() + QStringLiteral(".gone"));
    // Repeats the LPT1 request from above against a socket path that does not exist, so no default
    // queue can be found.
    EXPECT_FALSE(run(etq)->etiquetaImpressa);
    karvo::print::setCupsServer(QString());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma "
                                                     "ou use impressão diretamente para porta da Impressora selecionando por exemplo a "
                                                     "porta \"LPT1\"!")});
}

TEST_F(GeneratorTest, CancelaTodasEndsRunsStuckOnASilentPrinterAsNotPrinted)
{
    karvo::test::PrinterSimulator silent({QStringLiteral("--silent")});
    ASSERT_TRUE(silent.started());
    // Deadlines far beyond the test's waits: only the cancellation can end these sends.
    karvo::print::Deadlines::setStandard({60000, 60000, 60000});
    boxLayout(916);
    TEtiqueta etq = request(916, silent.destination());
    etq.qtdEtiquetas = 3;
    const auto printing = TGeraEtiquetaTesteira::CriarEtq(etq, false, fabrica());
    const auto waiting = TGeraEtiquetaTesteira::CriarEtq(etq, false, fabrica()); // behind it on the print lock
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return printing->iteracaoEtiquetas >= 1; }, 10000));
    karvo::ui::processEventsUntil([] { return false; }, 500); // into the send

    TGeraEtiquetaTesteira::CancelaTodas();
    EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(3000));
    for (const auto &a : {printing, waiting}) {
        EXPECT_TRUE(a->processoTerminado);
        EXPECT_FALSE(a->etiquetaImpressa);
        EXPECT_FALSE(a->retornoValidacaoTesteira);
        EXPECT_EQ(a->falha(), TGeraEtiquetaTesteira::kTextoCancelada);
        EXPECT_EQ(a->end().outcome, LabelOutcome::Failed);
        EXPECT_EQ(a->end().text, TGeraEtiquetaTesteira::kTextoCancelada);
    }
    EXPECT_EQ(printing->iteracaoEtiquetas, 1) << "no label is started after the cancellation";
    EXPECT_EQ(waiting->iteracaoEtiquetas, 1) << "the run behind it had prepared its first label, then gave up its turn";
    EXPECT_EQ(messages(), QStringList()) << "a closing module shows no dialog";

    // The print lock is free again for the runs that come after.
    karvo::print::Deadlines::setStandard(kShort);
    LoopbackPrinter working;
    EXPECT_TRUE(run(request(916, working.destination()))->etiquetaImpressa);
    EXPECT_TRUE(working.waitForJobs(1, 5000));
}

TEST_F(GeneratorTest, OldStyleLabelsGoOutInThePrintersCodePage)
{
    LoopbackPrinter printer;
    // The name holds letters outside ASCII, whose bytes differ between a single-byte code page and
    // UTF-8, so the printed bytes show which one was used.
    addLayout(921, QStringLiteral("select 'Lingüiça' AS \"NOME\" where :CRACHA <> 'nada'"), QString(), 0);
    // The constant is a letter and a blank without a set width. The blank must survive, since it
    // separates the two fields on the label.
    tdb.exec(QStringLiteral(
        "insert into karvo_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (3, 921, 1, 0);"
        "insert into karvo_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, "
        "elimina_espaco_vazio) values (4, 3, 1, 'C', NULL, NULL, 'Ç ', 0), (5, 3, 2, 'V', NULL, NULL, 'NOME', 0)"));
    TEtiqueta etq = request(921, printer.destination());
    etq.cracha = QStringLiteral("0042");
    // The plant's single-byte code page unless the destination names another.
    EXPECT_TRUE(run(etq)->etiquetaImpressa);
    // The code page is given as a suffix of the destination, so it holds for this request and
    // needs no change to the layout.
    etq.portaImpressora = printer.destination() + QStringLiteral(";codepage=UTF-8");
    EXPECT_TRUE(run(etq)->etiquetaImpressa);
    ASSERT_TRUE(printer.waitForJobs(2, 5000));
    // The literal is split before the last letter because a hexadecimal escape takes in every hex
    // digit that follows: \xe7 and then a would be read as one number. Ç, ü and ç are single bytes
    // here and pairs of bytes in the UTF-8 job below.
    EXPECT_EQ(printer.jobs().at(0), QByteArray("\xc7 Ling\xfci\xe7"
                                               "a\r\n"));
    EXPECT_EQ(printer.jobs().at(1), QByteArray("\xc3\x87 Ling\xc3\xbci\xc3\xa7"
                                               "a\r\n"));
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(GeneratorTest, TemplateLayoutWithoutDataIsAFailedLabel)
{
    LoopbackPrinter printer;
    addLayout(917, QStringLiteral("select :CRACHA AS \"CRACHA\" where :BANDA = 3"), QStringLiteral("<<CRACHA>>"));
    TEtiqueta etq = request(917, printer.destination());
    etq.cracha = QStringLiteral("0042");
    etq.banda = 2;
    const auto a = run(etq);
    EXPECT_FALSE(a->etiquetaImpressa);
    EXPECT_FALSE(a->retornoValidacaoTesteira);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (917) ! Parametros: "
                                                     "CRACHA = 0042\rBANDA = 2\rTotal parametros: 2")});
    EXPECT_EQ(a->falha(), messages().value(0));
    EXPECT_EQ(a->end().outcome, LabelOutcome::Failed);
    EXPECT_EQ(a->end().text, messages().value(0));
    EXPECT_FALSE(printer.waitForJobs(1, 100));
}

// A label run whose database backend stops answering (stopped with SIGSTOP, so neither the
// server's statement limit nor TCP keepalives can end it) must not hold up the labels after
// it: its wait for the answer is bounded, it fails with a message and gives up its turn, and
// the next run, prepared meanwhile, prints.
TEST_F(GeneratorTest, AStalledDatabaseBackendDoesNotStopTheNextLabel)
{
    const karvo::db::ConnectionLimits before = karvo::db::ConnectionLimits::defaults();
    karvo::db::ConnectionLimits limits = before;
    limits.statementTimeoutMs = 1500;
    karvo::db::ConnectionLimits::setDefaults(limits);
    struct Restore
    {
        karvo::db::ConnectionLimits limits;
        qint64 stopped = 0;
        ~Restore()
        {
            if (stopped > 0)
                ::kill(pid_t(stopped), SIGCONT);
            karvo::db::ConnectionLimits::setDefaults(limits);
        }
    } restore{before};

    LoopbackPrinter printer;
    addLayout(930, QStringLiteral("select :CRACHA AS \"CRACHA\" from (select pg_sleep(1)) espera"), QStringLiteral("<<CRACHA>>"));
    boxLayout(931);
    TEtiqueta stalled = request(930, printer.destination());
    stalled.cracha = QStringLiteral("A");
    TEtiqueta next = request(931, printer.destination());
    next.cracha = QStringLiteral("B");
    const auto first = TGeraEtiquetaTesteira::CriarEtq(stalled, false, fabrica());
    const auto second = TGeraEtiquetaTesteira::CriarEtq(next, false, fabrica());

    // The first run's backend, busy with its data query.
    const QString find = QStringLiteral("select coalesce(max(pid), 0) from pg_stat_activity where state = 'active' "
                                        "and query like '%pg_sleep(1)%' and pid <> pg_backend_pid()");
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return tdb.scalar(find).toLongLong() > 0; }, 10000));
    restore.stopped = tdb.scalar(find).toLongLong();
    ASSERT_EQ(::kill(pid_t(restore.stopped), SIGSTOP), 0);

    EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return !printer.jobs().empty(); }, 15000))
        << "the next label printed while the stalled backend is still stopped";
    EXPECT_TRUE(karvo::ui::processEventsUntil([&] { return first->processoTerminado && second->processoTerminado; }, 15000));
    EXPECT_EQ(texts(printer), QList<QByteArray>{"B#ISENTO"});
    EXPECT_FALSE(first->etiquetaImpressa);
    EXPECT_TRUE(second->etiquetaImpressa);
    ASSERT_EQ(messages().size(), 1) << "the stalled run tells the operator its label was not printed";
    EXPECT_EQ(first->falha(), messages().at(0));
}

// The run's end tells printed, sent and not confirmed, and failed apart, as its caller records
// it: a label the printer holds (asked, it says paused or out of labels) or never reads is no
// failure (nothing is undone, no box is shown) but is not printed either, and says why.
TEST_F(GeneratorTest, TheRunsEndSaysWhetherTheLabelIsKnownToBePrinted)
{
    karvo::test::PrinterSimulator printer;
    ASSERT_TRUE(printer.started());
    boxLayout(940);
    struct Case
    {
        const char *mode;
        const char *option;
        LabelOutcome outcome;
        const char *text;
        bool printerStatus;
    };
    const Case cases[] = {
        {"ok", "", LabelOutcome::Printed, "Etiqueta impressa.", false},
        {"ok", ";status=zpl", LabelOutcome::Printed, "Etiqueta impressa.", true},
        {"paused", ";status=zpl", LabelOutcome::NotConfirmed,
         "Etiqueta enviada sem confirmação (a impressora está em pausa): pode estar faltando.", true},
        {"paperout", ";status=zpl", LabelOutcome::NotConfirmed,
         "Etiqueta enviada sem confirmação (a impressora está sem etiquetas): pode estar faltando.", true},
        {"noread", ";status=zpl", LabelOutcome::NotConfirmed,
         "Etiqueta enviada sem confirmação (a impressora não respondeu à consulta de estado): pode estar faltando.", false},
        {"noread", "", LabelOutcome::NotConfirmed, "não encerrou a conexão em 0,3 s): pode estar faltando.", false},
        {"refuse", "", LabelOutcome::Failed, "Problemas ao abrir conexão com a porta ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + c.option);
        dialogs.clear();
        ASSERT_EQ(printer.command(QString::fromLatin1(c.mode)), QStringLiteral("ok"));
        TEtiqueta etq = request(940, printer.destination() + QString::fromLatin1(c.option));
        etq.cracha = QString::fromLatin1(c.mode);
        const auto a = run(etq);
        const LabelRunEnd end = a->end();
        EXPECT_EQ(end.outcome, c.outcome);
        EXPECT_TRUE(end.text.contains(QString::fromUtf8(c.text))) << end.text;
        EXPECT_EQ(end.printerStatus.has_value(), c.printerStatus);
        EXPECT_EQ(a->etiquetaImpressa, c.outcome != LabelOutcome::Failed) << "only a failure is a label not printed";
        EXPECT_EQ(messages().size(), c.outcome == LabelOutcome::Failed ? 1 : 0) << "a label not confirmed shows no box";
        ASSERT_EQ(printer.command(QStringLiteral("ok")), QStringLiteral("ok"));
    }
}

// The printer's own state, asked before the next label is due: in the print lock's line, so
// never in the middle of a label run requested before it, and broken off when the module closes.
TEST_F(GeneratorTest, PrinterStateIsAskedBetweenJobsAndEndsWithTheModule)
{
    karvo::test::PrinterSimulator printer;
    ASSERT_TRUE(printer.started());
    boxLayout(941);
    const QString porta = printer.destination() + QStringLiteral(";status=zpl");
    EXPECT_EQ(QueryPrinterState(printer.destination()), nullptr) << "a printer not known to answer is never asked";
    EXPECT_EQ(QueryPrinterState(QStringLiteral("/tmp/etiqueta.zpl;status=zpl")), nullptr);

    ASSERT_EQ(printer.command(QStringLiteral("pause 0.5")), QStringLiteral("ok")); // the run's job takes a while
    const auto label = TGeraEtiquetaTesteira::CriarEtq(request(941, porta), false, fabrica());
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return label->iteracaoEtiquetas >= 1; }, 10000));
    const auto query = QueryPrinterState(porta);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(printer.command(QStringLiteral("paused")), QStringLiteral("ok"));
    ASSERT_TRUE(karvo::ui::processEventsUntil([&] { return query->finished.load(); }, 10000));
    EXPECT_TRUE(label->processoTerminado) << "the query waited for the run before it";
    const PrinterState state = query->state();
    ASSERT_TRUE(state.status.has_value()) << state.unreachable;
    EXPECT_TRUE(state.status->paused);
    EXPECT_EQ(TGeraEtiquetaTesteira::ExecucoesAtivas(), 0);

    // A printer that takes the connection and never answers, with deadlines far beyond the
    // test's waits: only the module's closing ends the query.
    ASSERT_EQ(printer.command(QStringLiteral("noread")), QStringLiteral("ok"));
    karvo::print::Deadlines::setStandard({60000, 60000, 60000, 60000});
    const auto stuck = QueryPrinterState(porta);
    ASSERT_NE(stuck, nullptr);
    EXPECT_FALSE(karvo::ui::processEventsUntil([&] { return stuck->finished.load(); }, 300));
    EXPECT_FALSE(TGeraEtiquetaTesteira::AguardaTermino(0)) << "unloading waits for it";
    QElapsedTimer t;
    t.start();
    TGeraEtiquetaTesteira::CancelaTodas();
    EXPECT_TRUE(stuck->finished);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(stuck->state().status.has_value());
    karvo::print::Deadlines::setStandard(kShort);
    ASSERT_EQ(printer.command(QStringLiteral("ok")), QStringLiteral("ok"));
}
