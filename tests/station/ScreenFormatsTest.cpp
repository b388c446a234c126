// Numbers and dates on the station in the session's language: the weight displays, the day's
// grid, the status line and the boxes; and the same screen following a change of language.

#include "StationFixture.h"

#include "forms/DBGrid.h"
#include "platform/lang/LanguageDispatcher.h"

#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

QString leitura(double peso, bool estavel)
{
    return QStringLiteral("\x02%1%2\x03").arg(estavel ? QLatin1Char('S') : QLatin1Char('M')).arg(qRound(peso * 10), 7, 10, QLatin1Char('0'));
}

struct Formas
{
    int idioma;
    const char *zero, *bruto, *tara, *liquido, *pesoNaGrade, *espera;
};

// What the operator reads in each language.
const Formas kFormas[] = {
    {karvo::lang::kPortuguese, "0,0", "0186,5", "-2,5", "0184,0", "1.234,5", "nova tentativa em 0,5 s"},
    {karvo::lang::kSpanish, "0,0", "0186,5", "-2,5", "0184,0", "1.234,5", "nova tentativa em 0,5 s"},
    {karvo::lang::kEnglish, "0.0", "0186.5", "-2.5", "0184.0", "1,234.5", "nova tentativa em 0.5 s"},
};

class ScreenFormats : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // A weighing of the day heavy enough to be grouped, and a scale that does not answer (its
        // wait before the next attempt shows on the status line).
        tdb->exec(QStringLiteral("update karvo_pec.carcaca_pesagem set peso1 = 1234.5 where id_carcaca_pesagem = 200135"));
        QTcpServer livre;
        livre.listen(QHostAddress::LocalHost);
        tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                      .arg(livre.serverPort()));
    }

    // The grid's weight of the half of slaughter sequence 135.
    QString pesoNaGrade() const
    {
        const QAbstractItemModel *m = tela->cxGridPrincipal->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->data(m->index(row, 1)).toString() == QLatin1String("135"))
                return m->data(m->index(row, 3)).toString();
        return QStringLiteral("(no row)");
    }

    void confere(const Formas &f)
    {
        SCOPED_TRACE(f.idioma);
        EXPECT_EQ(tela->lblPesoBruto->text(), s(f.bruto));
        EXPECT_EQ(tela->lblTara->text(), s(f.tara));
        EXPECT_EQ(tela->lblPesoLiquido->text(), s(f.liquido));
        EXPECT_EQ(pesoNaGrade(), s(f.pesoNaGrade));
    }

    karvo::lang::LanguageDispatcher idioma;
};

TEST_F(ScreenFormats, DisplaysGridStatusAndBoxesInEachLanguage)
{
    for (const Formas &f : kFormas) {
        SCOPED_TRACE(f.idioma);
        idioma.setActiveLanguage(f.idioma);
        abreTela(&idioma);
        EXPECT_EQ(tela->lblPesoBruto->text(), s(f.zero)) << "before the first reading";
        EXPECT_EQ(tela->lblPesoLiquido->text(), s(f.zero));
        tela->btnIniciarPesagemClick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tela->lblEstadoBalanca->text().endsWith(s(f.espera)); }, 10000))
            << tela->lblEstadoBalanca->text().toStdString();

        dialogs->clear();
        le(QStringLiteral("9999XXXXXXXXA")); // not found: the box gives the day as dd/mm/yyyy
        ASSERT_EQ(dialogs->shown().size(), 1);
        EXPECT_TRUE(dialogs->shown()[0].text.contains(QStringLiteral("(\"%1\")").arg(QDate::currentDate().toString(s("dd/MM/yyyy")))))
            << dialogs->shown()[0].text.toStdString();

        tela->btnIniciarPesagemClick(); // the refusal switched it off
        le(QStringLiteral("1139XXXXXXXXA"));
        ASSERT_FALSE(tela->avaliador->pausa_leitura) << ultimaMensagem();
        EXPECT_EQ(tela->lblTara->text(), s(f.tara)) << "the tare of the code accepted, with its minus";
        tela->avaliador->LeituraGenerica(leitura(186.5, false));
        confere(f);
        tela.reset();
    }
}

// The session's language changes while the station is open: what it shows follows.
TEST_F(ScreenFormats, AChangeOfLanguageIsShownAtOnce)
{
    idioma.setActiveLanguage(karvo::lang::kPortuguese);
    abreTela(&idioma);
    tela->btnIniciarPesagemClick();
    le(QStringLiteral("1139XXXXXXXXA"));
    tela->avaliador->LeituraGenerica(leitura(186.5, false));
    confere(kFormas[0]);
    idioma.setActiveLanguage(karvo::lang::kEnglish);
    confere(kFormas[2]);
}

// Going back to a destination that is weighed shows the tare as the readings do, with its minus.
TEST_F(ScreenFormats, TheTareKeepsItsMinusAcrossAChangeOfDestination)
{
    abreTela();
    le(QStringLiteral("1139XXXXXXXXA"));
    EXPECT_EQ(tela->lblTara->text(), s("-2,5"));
    escolheDestino(5);
    escolheDestino(1);
    EXPECT_EQ(tela->lblTara->text(), s("-2,5"));
}

} // namespace
