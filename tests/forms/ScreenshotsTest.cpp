// Renders the error dialog, the message box, an entry screen and the report's first page,
// checks that they show what they should, and keeps the pictures in KARVO_SCREENSHOT_DIR
// when it is set.

#include "FormsFixture.h"
#include "TestForms.h"

#include "forms/U_Erro.h"
#include "forms/U_MensagemPadrao.h"
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "platform/lang/LanguageDispatcher.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Draws each widget into an image without needing it on screen, then checks the image size or
// counts pixels near an expected colour inside a child's rectangle. No reference pictures are
// compared, so small font differences do not matter. The report takes a longer path: it is printed
// to PDF, turned into a PNG by an external tool and checked for its page proportions. Every test
// passes its pictures to keep, which has no influence on the other checks.
class ScreenshotsTest : public FormsFixture
{
protected:
    void keep(const QImage &image, const QString &name)
    {
        const QString dir = qEnvironmentVariable("KARVO_SCREENSHOT_DIR");
        // Without the variable nothing is written. With it, the directory must already exist,
        // because save does not create one, and the file extension selects the format.
        if (!dir.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(dir).filePath(name)));
        }
    }

    // How many pixels of the rectangle are close to colour.
    static int pixelsNear(const QImage &image, const QRect &area, const QColor &colour)
    {
        int n = 0;
        // The bounds are inclusive because QRect::bottom() is top + height - 1: top 10 and height
        // 20 give 29. The area must lie inside the image.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each channel may differ by up to 59, which lets in the blended edges of smoothed
                // text. Against navy (0, 0, 128), a pixel of (40, 40, 150) counts and one of (60,
                // 0, 128) does not.
                if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60
                    && std::abs(c.blue() - colour.blue()) < 60)
                    ++n;
            }
        return n;
    }
};

TEST_F(ScreenshotsTest, ErrorDialog)
{
    TF_Erro erro(nullptr);
    erro.Translate(nullptr, karvo::db::DatabaseError(QStringLiteral(
                                "ERROR: update or delete on table \"animal\" violates foreign key constraint "
                                "\"pesagem_animal_fk\" on table \"pesagem\"")));
    // The fixture records the dialog, so the test goes on without a user, and the form still holds
    // its text for the grab.
    ASSERT_EQ(dialogs->shown().size(), 1);
    const QImage image = erro.grab().toImage();
    // grab() scales with the device pixel ratio, so the exact size and the child rectangles used
    // below fit a ratio of 1.
    EXPECT_EQ(image.size(), QSize(479, 208));
    // The threshold is low on purpose: it tells drawn text from an empty memo, not one wording
    // from another.
    EXPECT_GT(pixelsNear(image, erro.Memo1->geometry(), QColor(0, 0, 128)), 50) << "navy message text";
    EXPECT_GT(pixelsNear(image, erro.Image2->geometry(), QColor(200, 0, 0)), 50) << "error icon";
    keep(image, QStringLiteral("erro.png"));
}

TEST_F(ScreenshotsTest, MessageBox)
{
    TF_MensagemPadrao box(nullptr);
    box.Prepara(QStringLiteral("  Etiqueta da meia-carcaça 0123-A não foi impressa: a impressora ZEBRA-DIF "
                               "não respondeu. Verifique o cabo e o papel.  "),
                20, false);
    const QImage image = box.grab().toImage();
    EXPECT_EQ(image.size(), QSize(710, 295));
    EXPECT_GT(pixelsNear(image, box.lblMsg->geometry(), QColor(255, 0, 0)), 300) << "red message text";
    // The box has not been shown, so isVisible() would be false for both buttons. isVisibleTo()
    // tells whether each would appear once the box is.
    EXPECT_TRUE(box.btnOk->isVisibleTo(&box));
    EXPECT_FALSE(box.btnSim->isVisibleTo(&box));
    keep(image, QStringLiteral("mensagem-padrao.png"));
}

TEST_F(ScreenshotsTest, EntryScreenToolbar)
{
    // The form receives pointers to the dispatcher and the query. Declared first, they are
    // destroyed after it.
    karvo::lang::LanguageDispatcher lang(nullptr);
    karvo::db::Query itens;
    itens.setDatabaseName(QStringLiteral("Data_Base"));
    itens.setSql(QStringLiteral("select codigo_empresa, razao_social, cidade, uf from karvo_fis.empresa"));
    itens.open();
    FormCadastro form(&lang, &itens);
    form.resize(520, 420);
    const QImage image = form.grab().toImage();
    EXPECT_GT(pixelsNear(image, form.Panel_ToolBar->geometry(), QColor(0, 0, 128)), 30) << "navy button captions";
    keep(image, QStringLiteral("detailgrid5.png"));
}

TEST_F(ScreenshotsTest, ReportFirstPage)
{
    // Three rows with descriptions of different lengths, few enough for the report to fit on one
    // page.
    tdb->exec(QStringLiteral(
        "insert into karvo_fis.inconsistencia_contabil_pendente"
        " (id_inconsistencia, codigo_empresa, data, chave, especie, documento, descricao_erro) values"
        " (1, 1, '2026-03-02 08:10:00', 48211, 'NF-e', '000123', 'Conta contábil de receita não parametrizada "
        "para o CFOP 5101 na operação de venda de carcaças.'),"
        " (2, 1, '2026-03-02 09:40:00', 48212, 'CT-e', '000987', 'Centro de custo 4.01.002 inativo.'),"
        " (3, 1, '2026-03-03 14:05:00', 48230, 'NF-e', '000131', 'Histórico padrão 118 sem conta de "
        "contrapartida; o lançamento foi recusado pela contabilização online e precisa ser refeito depois "
        "da correção do cadastro do histórico no plano de contas da empresa.')"));
    karvo::db::Query grava;
    grava.setDatabaseName(QStringLiteral("Data_Base"));
    grava.setSql(QStringLiteral("CALL pkg_inconsistencia_contabil.grava_inconsistencia()"));
    grava.execSql();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TF_ProcessarContabilizacaoInconsistencia form(nullptr);
    form.resize(900, 300);
    // Kept as a picture only; the checks in this test concern the printed page.
    keep(form.grab().toImage(), QStringLiteral("inconsistencias.png"));
    // Handing a printer straight to ImprimeRelatorio avoids the print dialog that the form's
    // button opens.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("r.pdf")));
    EXPECT_EQ(form.ImprimeRelatorio(&printer), 1);
    QProcess p;
    // With -singlefile, just the first page is converted and its name gets no page number, so the
    // root "page" becomes page.png.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), dir.filePath(QStringLiteral("r.pdf")),
                                         dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // At 80 dpi an A4 page is about 661 by 935 pixels, a ratio near 1.414, and the tolerance
    // absorbs rounding to whole pixels. Letter paper, at about 1.294, would fail. The cast
    // prevents an integer division, which would give 1.
    EXPECT_NEAR(double(page.height()) / page.width(), 297.0 / 210.0, 0.01) << "A4 portrait";
    keep(page, QStringLiteral("relatorio-inconsistencias.png"));
}

} // namespace
