// karvo-label against the demo production day: one box label request from a JSON file and
// options, printed to the label printer simulator named by the workstation's configuration.

#include "PrinterSimulator.h"

#include "support/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using karvo::test::PrinterSimulator;
using karvo::test::TestDatabase;

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

class LabelCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(printer.started());
        tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set porta_impressora_1 = '%1' where estacao = 'DEMO-DESOSSA'")
                     .arg(printer.destination()));
        hoje = QDate::fromString(tdb.scalar(QStringLiteral("select current_date::text")).toString(), Qt::ISODate);
        // A box of two picanha pieces for today's deboning order, checked as a production
        // screen would ask for it.
        const QJsonObject request{
            {QStringLiteral("validaTesteira"), true},
            {QStringLiteral("imprimeTesteira"), true},
            {QStringLiteral("numeroCaixa"), QStringLiteral("CLI-0001")},
            {QStringLiteral("idLayoutImpressao"), 600},
            {QStringLiteral("origemProcessoLinha"), QStringLiteral("D")},
            {QStringLiteral("idLinhaProducao"), 20},
            {QStringLiteral("idTabelaPcp"), 5001},
            {QStringLiteral("idItemTabelaPcp"), 50011},
            {QStringLiteral("numeroLote"), 7001},
            {QStringLiteral("sequencialProduto"), 4001},
            {QStringLiteral("codigoProduto"), QStringLiteral("PIC001")},
            {QStringLiteral("unidadeMedidaProduto"), QStringLiteral("KG")},
            {QStringLiteral("qtdPC"), 2},
            {QStringLiteral("pesoLiquido"), 14.2},
            {QStringLiteral("tara"), 1.2},
            {QStringLiteral("validaPeso"), true},
            {QStringLiteral("validaTara"), true},
            {QStringLiteral("validaPcPrdRastreabilidade"), true},
            {QStringLiteral("dataProducao"), hoje.toString(Qt::ISODate)},
            {QStringLiteral("dataValidade"), hoje.addDays(20).toString(Qt::ISODate)},
            {QStringLiteral("idIdioma"), 1},
        };
        QFile f(folder.filePath(QStringLiteral("caixa.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(request).toJson());
        requestFile = f.fileName();
    }

    Outcome label(const QStringList &extra)
    {
        QProcess p;
        p.start(QStringLiteral(KARVO_LABEL_PATH), QStringList{QStringLiteral("--conninfo"), tdb.conninfo(), QStringLiteral("--workstation"),
                                                              QStringLiteral("demo-desossa"), QStringLiteral("--timeout"), QStringLiteral("30")} +
                                                      extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QByteArray golden() const
    {
        QFile f(QStringLiteral(KARVO_LABELS_TEST_DATA "/box_PIC001.zpl"));
        QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing golden file)");
        bytes.replace("{PRODUCAO}", hoje.toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
        bytes.replace("{VALIDADE}", hoje.addDays(20).toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
        return bytes;
    }

    TestDatabase tdb;
    PrinterSimulator printer;
    QTemporaryDir folder;
    QString requestFile;
    QDate hoje;
};

} // namespace

TEST_F(LabelCommandTest, AcceptedRequestPrintsTheBoxLabelAtTheWorkstationsPrinter)
{
    const Outcome r = label({QStringLiteral("--request"), requestFile});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("printer ") + printer.destination())) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("label 1 of 1"))) << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains(QStringLiteral("message"))) << qPrintable(r.out);
    ASSERT_TRUE(printer.waitForJobs(1, 5000));
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{golden()});
}

TEST_F(LabelCommandTest, RefusedRequestShowsTheOperatorsMessageAndPrintsNothing)
{
    // An option overrides the file: six pieces, one more than the traced raw material allows.
    const Outcome r = label({QStringLiteral("--request"), requestFile, QStringLiteral("--field"), QStringLiteral("qtdPC=6")});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("message (size 18):\nRastreabilidade Ativada para esta OP!\n\nQuantidade de Peças informada (6) "
                                              "ultrapassou a quantidade restante possível(5)")))
        << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("not printed"))) << qPrintable(r.out);
    EXPECT_FALSE(printer.waitForJobs(1, 500));
}

TEST_F(LabelCommandTest, UnusableRequestsAndWorkstations)
{
    const Outcome unknown = label({QStringLiteral("--request"), requestFile, QStringLiteral("--field"), QStringLiteral("pesoLiquidoo=1")});
    EXPECT_EQ(unknown.exitCode, 64);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("pesoLiquidoo: no such request field"))) << qPrintable(unknown.err);
    const Outcome badNumber = label({QStringLiteral("--request"), requestFile, QStringLiteral("--field"), QStringLiteral("qtdPC=duas")});
    EXPECT_EQ(badNumber.exitCode, 64);
    EXPECT_TRUE(badNumber.err.contains(QStringLiteral("qtdPC: \"duas\" is not a whole number"))) << qPrintable(badNumber.err);

    tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set porta_impressora_1 = NULL where estacao = 'DEMO-DESOSSA'"));
    const Outcome noPrinter = label({QStringLiteral("--request"), requestFile});
    EXPECT_EQ(noPrinter.exitCode, 2);
    EXPECT_TRUE(noPrinter.err.contains(QStringLiteral("has no label printer: set porta_impressora_1"))) << qPrintable(noPrinter.err);
    EXPECT_FALSE(printer.waitForJobs(1, 200));
}

TEST_F(LabelCommandTest, ALabelThePrinterHoldsIsSentAndNotConfirmed)
{
    tdb.exec(QStringLiteral("update karvo_pcp.parametro_balanca set porta_impressora_1 = porta_impressora_1 || ';status=zpl' "
                            "where estacao = 'DEMO-DESOSSA'"));
    ASSERT_EQ(printer.command(QStringLiteral("paused")), QStringLiteral("ok"));
    const Outcome r = label({QStringLiteral("--request"), requestFile});
    EXPECT_EQ(r.exitCode, 4) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("sent, not confirmed by the printer: Etiqueta enviada sem confirmação (a impressora está "
                                              "em pausa): pode estar faltando.")))
        << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains(QStringLiteral("message"))) << qPrintable(r.out);
    ASSERT_EQ(printer.command(QStringLiteral("ok")), QStringLiteral("ok"));
    ASSERT_TRUE(printer.waitForJobs(1, 5000)) << "the printer prints what it held once it resumes";
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{golden()});
}
