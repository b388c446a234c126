// Every form of a label printer destination, as the label routines send to it: the label
// reaches the output the destination names, or fails with the operator's printer message;
// nothing ever lands in a file of the working folder. Code pages: the bytes on the wire.

#include "LoopbackPrinter.h"
#include "PrivateCups.h"

#include "labels/ErroEtiqueta.h"
#include "labels/LabelDestination.h"
#include "labels/U_EtiquetaZPL.h"

#include "platform/print/CupsOutput.h"
#include "platform/print/Deadlines.h"

#include "support/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using karvo::test::LoopbackPrinter;
using karvo::test::PrivateCups;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

// Sends one template label; the error's text, or empty when it was sent.
QString send(const QString &texto, const QString &porta)
{
    try {
        EnviaDadosImpressora(texto, porta, false);
    } catch (const ErroEtiqueta &e) {
        return e.mensagem();
    }
    return QString();
}

class LabelDestinationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        karvo::print::Deadlines::setStandard({500, 1000, 500});
        m_previous = QDir::currentPath();
        QDir::setCurrent(work.path()); // the working folder that must stay empty
    }
    void TearDown() override
    {
        QDir::setCurrent(m_previous);
        karvo::print::Deadlines::setStandard({});
        karvo::print::setCupsServer(QString());
    }

    QTemporaryDir work;
    QTemporaryDir out;
    QString m_previous;
};

} // namespace

TEST_F(LabelDestinationTest, EachFormReachesItsOutputOrFailsWithThePrinterMessage)
{
    LoopbackPrinter printer;
    PrivateCups cups;
    const bool haveCups = cups.unavailable().isEmpty();
    QString queueFile;
    if (haveCups) {
        karvo::print::setCupsServer(cups.socketPath());
        queueFile = cups.addQueue(QStringLiteral("zebra_dif"));
    }
    const QString file = out.filePath(QStringLiteral("dif.zpl"));
    enum class Goes { Printer, File, Queue, Fails };
    struct Case
    {
        QString porta;
        Goes goes;
    };
    const std::vector<Case> cases{
        {printer.destination(), Goes::Printer},
        {file, Goes::File},
        {QStringLiteral("file:") + file, Goes::File},
        {QStringLiteral("file://") + file, Goes::File},
        {QStringLiteral("zebra_dif"), haveCups ? Goes::Queue : Goes::Fails},
        {QStringLiteral("\\\\SRV\\zebra_dif"), haveCups ? Goes::Queue : Goes::Fails},
        {QStringLiteral("USB001"), Goes::Fails},
        {QStringLiteral("\\\\SRV\\ZEBRA"), Goes::Fails},
        {QStringLiteral("10.0.0.5:91OO"), Goes::Fails},
        {QStringLiteral("etiqueta.txt"), Goes::Fails},
        {QStringLiteral("tsprn"), Goes::Fails},
        {out.filePath(QStringLiteral("no-such-folder/dif.zpl")), Goes::Fails},
        {QStringLiteral("127.0.0.1:%1;codepage=nonexistent-page").arg(printer.port()), Goes::Fails},
    };
    size_t jobs = 0;
    int n = 0;
    for (const Case &c : cases) {
        const QString texto = QStringLiteral("^XA^FD%1^XZ").arg(++n);
        const QByteArray bytes = texto.toUtf8() + "\r\n";
        const QString erro = send(texto, c.porta);
        switch (c.goes) {
        case Goes::Printer:
            EXPECT_EQ(erro, QString()) << c.porta;
            ASSERT_TRUE(printer.waitForJobs(++jobs, 5000)) << c.porta;
            EXPECT_EQ(printer.jobs().back(), bytes) << c.porta;
            break;
        case Goes::File:
            EXPECT_EQ(erro, QString()) << c.porta;
            EXPECT_EQ(readAll(file), bytes) << c.porta;
            break;
        case Goes::Queue:
            EXPECT_EQ(erro, QString()) << c.porta;
            EXPECT_EQ(cups.waitForOutput(queueFile, bytes, 10000), bytes) << c.porta;
            break;
        case Goes::Fails:
            EXPECT_EQ(erro, QStringLiteral("Problemas ao abrir conexão com a porta ") + c.porta + QStringLiteral(" da impressora !"));
            break;
        }
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "no label went to a file in the working folder";
    EXPECT_EQ(printer.jobs().size(), jobs);
}

TEST_F(LabelDestinationTest, TemplateLabelsGoOutInTheDestinationsCodePage)
{
    LoopbackPrinter printer;
    const QString accented = QStringLiteral("^XA^FDLingüiça Ç ½^FS^XZ");
    struct Case
    {
        QString texto;
        QString opcao;
        QByteArray bytes;
    };
    const Case cases[] = {
        // UTF-8 by default, and the printer is told so in the job
        {accented, QString(), QByteArray("^XA^CI28^FDLing\xc3\xbc"
                                         "i\xc3\xa7"
                                         "a \xc3\x87 \xc2\xbd^FS^XZ\r\n")},
        // a template that sets its code page itself is left as it is
        {QStringLiteral("^XA^CI28^FDç^XZ"), QString(), QByteArray("^XA^CI28^FD\xc3\xa7^XZ\r\n")},
        // plain ASCII needs no code page
        {QStringLiteral("^XA^FDABC^XZ"), QString(), QByteArray("^XA^FDABC^XZ\r\n")},
        // a printer set to the plant's single-byte code page
        {accented, QStringLiteral(";codepage=windows-1252"), QByteArray("^XA^FDLing\xfci\xe7"
                                                                         "a \xc7 \xbd^FS^XZ\r\n")},
        // a character the code page lacks: its closest form or '?'
        {QStringLiteral("^XA^FD€ 日^XZ"), QStringLiteral(";codepage=ISO-8859-1"), QByteArray("^XA^FDEUR ?^XZ\r\n")},
    };
    size_t jobs = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(send(c.texto, printer.destination() + c.opcao), QString()) << c.opcao;
        ASSERT_TRUE(printer.waitForJobs(++jobs, 5000));
        EXPECT_EQ(printer.jobs().back(), c.bytes) << c.texto << c.opcao;
    }
}
