// The station read from the operator's two metres: at full HD and at 1366x768 the texts are
// drawn at least as tall as the goals say (measured on a picture of the screen), the layout
// holds still whatever the screen shows, boxes come in the same large type and name their half,
// and each state of the weight has its word as well as its colour.

#include "StationFixture.h"

#include "TextHeight.h"

#include "forms/DBGrid.h"
#include "forms/ElidedLabel.h"
#include "station/PesagemDIFTextos.h"
#include "station/WeightState.h"
#include "platform/lang/Formats.h"
#include "platform/lang/LanguageDispatcher.h"
#include "platform/ui/LargeMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

// The demo workstation's reading: STX, 'S' stable or 'M' in motion, 7 digits with one decimal, ETX.
QString leitura(double peso, bool estavel)
{
    return QStringLiteral("\x02%1%2\x03").arg(estavel ? QLatin1Char('S') : QLatin1Char('M')).arg(qRound(peso * 10), 7, 10, QLatin1Char('0'));
}

// A loopback port where nothing listens: the scale is then shown as not connected.
int portaFechada()
{
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost);
    return servidor.serverPort();
}

QRect naTela(const QWidget *w, const QWidget *tela)
{
    return QRect(w->mapTo(tela, QPoint(0, 0)), w->size());
}

// The height of the first capital or digit the widget shows, on a picture of the whole screen.
int alturaDoTexto(QWidget *tela, QWidget *w)
{
    const QImage imagem = tela->grab().toImage();
    const int margem = std::min(6, std::min(w->width(), w->height()) / 8);
    return karvo::tools::firstGlyphHeight(imagem, naTela(w, tela).adjusted(margem, margem, -margem, -margem));
}

int alturaDaPrimeiraLinha(TF_PesagemDIF *tela)
{
    karvo::forms::DBGrid *grade = tela->cxGridPrincipal;
    const QRect celula = grade->visualRect(grade->model()->index(0, 0));
    return karvo::tools::firstGlyphHeight(tela->grab().toImage(),
                                          celula.translated(grade->viewport()->mapTo(tela, QPoint(0, 0))));
}

int metaEm(int altura, int fracao)
{
    return (altura + fracao - 1) / fracao;
}

class ScreenAtSize : public StationFixture, public ::testing::WithParamInterface<QSize>
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        qputenv("KARVO_STATION_WINDOW_SIZE", QStringLiteral("%1x%2").arg(GetParam().width()).arg(GetParam().height()).toUtf8());
        // The scale does not answer: its state shows on the status line.
        tdb->exec(QStringLiteral("update karvo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca = 1")
                      .arg(portaFechada()));
    }
    void TearDown() override
    {
        qunsetenv("KARVO_STATION_WINDOW_SIZE");
        StationFixture::TearDown();
    }

    // The station weighing a half in motion: every text the operator reads from afar is on it.
    void pesando()
    {
        abreTela();
        ASSERT_EQ(tela->size(), GetParam());
        tela->btnIniciarPesagemClick();
        le(QStringLiteral("1139XXXXXXXXA"));
        ASSERT_FALSE(tela->avaliador->pausa_leitura) << ultimaMensagem();
        tela->avaliador->LeituraGenerica(leitura(186.5, false));
        ASSERT_EQ(tela->lblMensagem->text(), s("Estabilizando Peso.."));
        ASSERT_TRUE(QTest::qWaitFor([this] { return tela->lblEstadoBalanca->isVisible(); }, 10000));
        QTest::qWait(50);
    }
};

TEST_P(ScreenAtSize, TextsAreTallEnoughToReadFromTwoMetres)
{
    pesando();
    const int h = tela->height();
    EXPECT_EQ(tela->lblPesoLiquido->text(), s("0184,0"));
    EXPECT_GE(alturaDoTexto(tela.get(), tela->lblPesoLiquido), metaEm(h, 8)) << "net weight";
    EXPECT_GE(alturaDoTexto(tela.get(), tela->lblMensagem), metaEm(h, 30)) << "message line";
    EXPECT_EQ(tela->lblLote->text(), s("2403"));
    EXPECT_GE(alturaDoTexto(tela.get(), tela->lblLote), metaEm(h, 30)) << "carcass header";
    EXPECT_TRUE(tela->lblEstadoBalanca->text().startsWith(s("Balança"))) << tela->lblEstadoBalanca->text().toStdString();
    EXPECT_GE(alturaDoTexto(tela.get(), tela->lblEstadoBalanca), metaEm(h, 30)) << "status line";
    ASSERT_GT(tela->cxGridPrincipal->model()->rowCount(), 0);
    EXPECT_GE(alturaDaPrimeiraLinha(tela.get()), metaEm(h, 45)) << "day's grid";
}

// The status line holds, whole and in large type, the states a bad hour shows at once: a label the
// printer did not confirm beside reports failing with the time of their next try; the last label
// printed, reports owed and the database back; the database lost, whose state comes first (the
// reports' state, which the station cannot know then, may be cut).
TEST_P(ScreenAtSize, TheStatusLineShowsEveryStateWhole)
{
    pesando();
    struct Hora
    {
        QStringList estados; // scale, reader, printer, reports, database; empty: not shown
        bool relatoriosInteiros = true;
    };
    const Hora horas[] = {
        {{s("Balança conectada"), s("Leitor conectado"), s("Impressora em pausa: etiqueta SEM CONFIRMAÇÃO - confira"),
          s("Rastreabilidade: 3 a enviar, 12 com falha (de novo às 14:05:30)"), QString()}},
        {{s("Balança conectada"), s("Leitor conectado"), s("Impressora pronta: etiqueta impressa"),
          s("Rastreabilidade: 3 a enviar, 1 sem resposta"), s("Banco de dados reconectado")}},
        {{s("Balança conectada"), s("Leitor conectado"), s("Impressora pronta: etiqueta impressa"),
          s("Rastreabilidade: relatórios entregues"), s("Banco de dados sem conexão - nova tentativa em 4,5 s")},
         false},
    };
    QLabel *const rotulos[] = {tela->lblEstadoBalanca, tela->lblEstadoLeitor, tela->lblEstadoImpressora,
                               tela->lblEstadoServico, tela->lblEstadoBanco};
    const int h = tela->height();
    for (const Hora &hora : horas) {
        for (int i = 0; i < 5; ++i) {
            rotulos[i]->setText(hora.estados[i]);
            rotulos[i]->setVisible(!hora.estados[i].isEmpty());
        }
        tela->pnlEstado->layout()->activate();
        for (int i = 0; i < 5; ++i) {
            if (hora.estados[i].isEmpty() || (rotulos[i] == tela->lblEstadoServico && !hora.relatoriosInteiros))
                continue;
            auto *cabe = qobject_cast<karvo::forms::ElidedLabel *>(rotulos[i]);
            ASSERT_NE(cabe, nullptr);
            EXPECT_FALSE(cabe->elided()) << hora.estados[i].toStdString() << " is cut";
            EXPECT_TRUE(tela->pnlEstado->rect().contains(rotulos[i]->geometry())) << hora.estados[i].toStdString();
            EXPECT_GE(QFontMetrics(cabe->shownFont()).capHeight(), metaEm(h, 30) - 1) << hora.estados[i].toStdString();
        }
    }
}

// Choosing a destination recorded without weight puts the confirmation in the weights' place:
// nothing else moves and no scroll bar comes; nor does a long message or owner's name move
// anything.
TEST_P(ScreenAtSize, TheConfirmationPanelAndLongTextsMoveNothing)
{
    pesando();
    const QList<QWidget *> paineis{tela->pnlCracha,    tela->pnlClassificacao, tela->pnlOcorrencia,
                                   tela->pnlCabecalho, tela->pesoOuConfirmacao(), tela->lblMensagem,
                                   tela->pnlEstado,    tela->cxGridPrincipal};
    const auto geometrias = [&] {
        QList<QRect> g;
        for (QWidget *w : paineis)
            g << naTela(w, tela.get());
        return g;
    };
    const QList<QRect> antes = geometrias();

    escolheDestino(5); // Graxaria: recorded without weight
    QTest::qWait(50);
    ASSERT_TRUE(tela->pnlConfirmaSemPeso->isVisible());
    ASSERT_FALSE(tela->pnlPeso->isVisible());
    EXPECT_EQ(geometrias(), antes);
    EXPECT_FALSE(tela->cxGridPrincipal->horizontalScrollBar()->isVisible());
    // In the weights' own place, laid out in it.
    EXPECT_EQ(naTela(tela->pnlConfirmaSemPeso, tela.get()), naTela(tela->pesoOuConfirmacao(), tela.get()));
    EXPECT_TRUE(tela->pnlConfirmaSemPeso->rect().contains(tela->btnConfirma->geometry()));
    EXPECT_GE(alturaDoTexto(tela.get(), tela->btnConfirma), metaEm(tela->height(), 30)) << "CONFIRMAR";

    escolheDestino(1); // Liberado: weighed
    QTest::qWait(50);
    ASSERT_TRUE(tela->pnlPeso->isVisible());
    EXPECT_EQ(geometrias(), antes);

    tela->mostrarMensagem(true, s("Erro ao Registrar Pesagem - uma mensagem muito mais longa do que a linha, que não cabe nela"));
    tela->lblPecuarista->setText(s("Agropecuária de Nome Comprido dos Campos Gerais do Norte do Estado Ltda"));
    QTest::qWait(50);
    EXPECT_EQ(geometrias(), antes);
    EXPECT_FALSE(tela->cxGridPrincipal->horizontalScrollBar()->isVisible());
}

// The station's own words for the message line and the recorded mark, in each of its languages,
// are drawn whole and at least as tall as the goal: a long one in smaller type, never cut.
TEST_P(ScreenAtSize, TheStationsWordsAreWholeAndTallInEachLanguage)
{
    karvo::lang::LanguageDispatcher idioma;
    abreTela(&idioma);
    ASSERT_EQ(tela->size(), GetParam());
    QTest::qWait(50);
    const int meta = metaEm(tela->height(), 30);
    for (const int lingua : {karvo::lang::kPortuguese, karvo::lang::kSpanish, karvo::lang::kEnglish}) {
        idioma.setActiveLanguage(lingua);
        QStringList palavras{TextoEstacaoEm(TextoEstacao::LinhaRegistradaFalhouDepois, lingua)};
        for (const WeightState e : {WeightState::Unstable, WeightState::Stable, WeightState::NotArmed,
                                    WeightState::BelowMinimum, WeightState::Negative, WeightState::Stale})
            palavras << lookOf(e, lingua).word;
        for (const QString &palavra : std::as_const(palavras)) {
            ASSERT_FALSE(palavra.isEmpty());
            tela->mostrarMensagem(false, palavra);
            EXPECT_FALSE(tela->lblMensagem->elided()) << palavra.toStdString();
            EXPECT_GE(alturaDoTexto(tela.get(), tela->lblMensagem), meta) << palavra.toStdString();
        }
        const QString marca = lookOf(WeightState::Recorded, lingua).mark;
        ASSERT_FALSE(marca.isEmpty());
        EXPECT_LE(QFontMetrics(tela->lblPesoRegistrado->font()).horizontalAdvance(marca),
                  tela->lblPesoRegistrado->contentsRect().width())
            << marca.toStdString();
    }
}

// A box over the station is in the station's large type, names the half it is about above the
// Part's text, and keeps its buttons.
TEST_P(ScreenAtSize, BoxesAreInTheSameLargeTypeAndNameTheirHalf)
{
    abreTela();
    karvo::ui::Dialogs::install(nullptr); // the real boxes
    int altura = 0;
    QString texto;
    QStringList botoes;
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, &olha, [&] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *caixa = qobject_cast<karvo::ui::LargeMessageBox *>(modal);
        if (modal && !caixa) { // a box in the platform's own size: the test fails, and goes on
            ADD_FAILURE() << "not a large box";
            modal->reject();
            return;
        }
        if (!caixa)
            return;
        QTest::qWait(20);
        const QImage imagem = caixa->grab().toImage();
        altura = karvo::tools::firstGlyphHeight(imagem, naTela(caixa->textLabel(), caixa));
        texto = caixa->textLabel()->text();
        for (QPushButton *b : caixa->findChildren<QPushButton *>())
            botoes << b->text();
        caixa->findChildren<QPushButton *>().value(0)->click();
    });
    olha.start(20);
    le(QStringLiteral("1001XXXXXXXXA")); // already classified
    karvo::ui::Dialogs::install(dialogs.get());
    EXPECT_GE(altura, metaEm(tela->height(), 30));
    EXPECT_TRUE(texto.startsWith(s("<b>Lote 2401 - Seq. Abate 1 - Banda A</b>"))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada."))) << texto.toStdString();
    EXPECT_EQ(botoes, QStringList{s("OK")});
}

// A long box shows every line of its text and stays on the screen with its buttons: what failed
// after a recorded weighing, with the database's text, in the box itself; the halves owing work
// after a restart, more than the screen holds, scrolled inside it to the last.
TEST_P(ScreenAtSize, ALongBoxShowsAllItsText)
{
    abreTela();
    karvo::ui::Dialogs::install(nullptr); // the real boxes
    struct Vista
    {
        bool vista = false;
        int altura = 0, precisa = 0;
        QRect caixa, botao;
        bool rola = false, chegaAoFim = false;
    };
    const auto olhaACaixa = [](Vista &v) {
        auto *caixa = qobject_cast<karvo::ui::LargeMessageBox *>(QApplication::activeModalWidget());
        if (!caixa || v.vista)
            return;
        QTest::qWait(20);
        v.vista = true;
        QLabel *texto = caixa->textLabel();
        v.altura = texto->height();
        v.precisa = texto->heightForWidth(texto->width());
        v.caixa = caixa->frameGeometry();
        QPushButton *ok = caixa->findChildren<QPushButton *>().value(0);
        v.botao = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        if (QScrollArea *rolagem = caixa->textScroll()) {
            v.rola = rolagem->verticalScrollBar()->isVisible();
            rolagem->verticalScrollBar()->setValue(rolagem->verticalScrollBar()->maximum());
            v.chegaAoFim = rolagem->verticalScrollBar()->value() + rolagem->viewport()->height() >= v.precisa;
        }
        ok->click();
    };
    const auto confere = [&](Vista &v, bool deveRolar) {
        ASSERT_TRUE(v.vista);
        EXPECT_GE(v.altura, v.precisa) << "the text's last lines are cut";
        EXPECT_TRUE(tela->frameGeometry().contains(v.caixa)) << "the box leaves the screen";
        EXPECT_TRUE(QRect(tela->mapToGlobal(QPoint(0, 0)), tela->size()).contains(v.botao)) << "its button is off the screen";
        EXPECT_EQ(v.rola, deveRolar);
        if (deveRolar) {
            EXPECT_TRUE(v.chegaAoFim) << "the text's end cannot be scrolled to";
        }
    };

    Vista falha;
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, &olha, [&] { olhaACaixa(falha); });
    olha.start(20);
    tela->falhaAposRegistro(TF_PesagemDIF::PassoAposCommit::Releitura,
                            s("ERROR:  permission denied for table local_ocorrencia (SQLSTATE 42501)"), s("A"), 177.5);
    olha.stop();
    confere(falha, false);

    Vista pendencias;
    QStringList linhas{s("Atenção! Meias-carcaças pesadas hoje nesta estação com pendências:"), QString()};
    for (int seq = 140; seq < 160; ++seq)
        linhas << s("- Crachá %1 - Seq. %1 - Banda A (260,0 kg): relatório de pesos a enviar; etiqueta sem confirmação de "
                    "impressão (a estação foi encerrada)").arg(seq);
    karvo::ui::Message longa;
    longa.icon = karvo::ui::Icon::Warning;
    longa.text = linhas.join(QLatin1Char('\n'));
    QObject::disconnect(&olha, nullptr, nullptr, nullptr);
    QObject::connect(&olha, &QTimer::timeout, &olha, [&] { olhaACaixa(pendencias); });
    olha.start(20);
    tela->activateWindow();
    karvo::ui::Dialogs::current().message(longa);
    olha.stop();
    karvo::ui::Dialogs::install(dialogs.get());
    confere(pendencias, true);
}

INSTANTIATE_TEST_SUITE_P(FloorScreens, ScreenAtSize, ::testing::Values(QSize(1920, 1080), QSize(1366, 768)),
                         [](const auto &tamanho) {
                             return std::to_string(tamanho.param.width()) + "x" + std::to_string(tamanho.param.height());
                         });

using StationWindow = StationFixture;

TEST_F(StationWindow, OpensMaximisedUnlessTheDeploymentGivesASize)
{
    for (const char *dado : {"", "grande", "150x150"}) {
        qputenv("KARVO_STATION_WINDOW_SIZE", dado);
        abreTela();
        EXPECT_TRUE(tela->isMaximized()) << dado;
        tela.reset();
    }
    qputenv("KARVO_STATION_WINDOW_SIZE", "1366x768");
    abreTela();
    EXPECT_FALSE(tela->isMaximized());
    EXPECT_EQ(tela->size(), QSize(1366, 768));
    qunsetenv("KARVO_STATION_WINDOW_SIZE");
}

// The boxes about a half name it; those about none name nothing.
TEST_F(StationWindow, BoxesNameTheHalfTheyAreAbout)
{
    abreTela();
    tela->btnAdicionarOcorrenciaClick();
    tela->btnAdicionarOcorrenciaClick(); // the same occurrence again, before any code: the band box's half
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_EQ(dialogs->shown().last().text, s("Ocorrência já informada para essa banda!"));
    EXPECT_EQ(dialogs->shown().last().subject, s("Banda A"));

    dialogs->clear();
    le(QStringLiteral("9999XXXXXXXXA")); // no such badge: no half
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().last().subject, QString());

    dialogs->clear();
    le(QStringLiteral("1139XXXXXXXXB"));
    ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    registra(tela->avaliador->PesoMinimo); // not above the species' minimum: refused
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_EQ(dialogs->shown().last().text, s("Peso miníno inválido para está espécie!"));
    EXPECT_EQ(dialogs->shown().last().subject, s("Lote 2403 - Seq. Abate 139 - Banda B"));
}

// Colour is never the only signal: each state of the weight puts its word on the message line,
// or, for the half just recorded, its mark on the display.
TEST_F(StationWindow, EachStateOfTheWeightHasItsWord)
{
    abreTela();
    tela->btnIniciarPesagemClick();
    le(QStringLiteral("1139XXXXXXXXA"));
    ASSERT_FALSE(tela->avaliador->pausa_leitura) << ultimaMensagem();
    QString palavraEstavel;
    QObject escuta;
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, &escuta, [&](const TExibicaoPeso &e) {
        if (e.estado == WeightState::Stable)
            palavraEstavel = tela->lblMensagem->text(); // as shown, before the registration's own message
    });
    const auto cor = [this] { return tela->lblPesoLiquido->styleSheet().section(QStringLiteral("color: "), -1); };
    const struct
    {
        double peso;
        bool estavel;
        const char *palavra;
        const char *cor;
    } leituras[] = {
        {20, true, "Aguardando Pesagem..", "#FF2020;"},     // below the minimum: the scale may weigh again
        {186.5, false, "Estabilizando Peso..", "#FFFF00;"}, // in motion
    };
    for (const auto &l : leituras) {
        tela->avaliador->LeituraGenerica(leitura(l.peso, l.estavel));
        EXPECT_EQ(tela->lblMensagem->text(), s(l.palavra)) << l.peso;
        EXPECT_EQ(cor(), s(l.cor)) << l.peso;
    }
    // Stable and armed: its word, then the registration.
    tela->avaliador->LeituraGenerica(leitura(186.5, true));
    EXPECT_EQ(palavraEstavel, s("Peso Estável.."));
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    // Recorded: the weight stays, green and marked, while the paused scale reads on; the message
    // line keeps what the registration told.
    const QString liquidoRegistrado = tela->lblPesoLiquido->text();
    tela->avaliador->recebeLeitura(leitura(190, false));
    EXPECT_EQ(tela->lblPesoLiquido->text(), liquidoRegistrado);
    EXPECT_TRUE(tela->lblPesoRegistrado->isVisible());
    EXPECT_EQ(tela->lblPesoRegistrado->text(), s("PESAGEM REGISTRADA"));
    EXPECT_EQ(cor(), s("#00C000;"));
    EXPECT_EQ(tela->lblMensagem->text(), s("Aguardando Leitura Crachá.. "));
    // The same load, stable, after the registration and a new code: not armed until emptied.
    le(QStringLiteral("1139XXXXXXXXB"));
    ASSERT_FALSE(tela->avaliador->pausa_leitura) << ultimaMensagem();
    // The half recorded before is not the one whose code was accepted: it leaves at once.
    EXPECT_FALSE(tela->lblPesoRegistrado->isVisible());
    EXPECT_EQ(tela->lblPesoLiquido->text(), s("-0002,5"));
    tela->avaliador->LeituraGenerica(leitura(186.5, true));
    EXPECT_EQ(tela->lblMensagem->text(), s("Retire a banda e pendure-a de novo"));
    EXPECT_EQ(cor(), s("#00C000;"));
    EXPECT_FALSE(tela->lblPesoRegistrado->isVisible());
    // Below zero: as the scale reads it, red, with its own word.
    tela->avaliador->LeituraGenerica(QStringLiteral("\x02S-001205\x03"));
    EXPECT_EQ(tela->lblPesoBruto->text(), s("-0120,5"));
    EXPECT_EQ(tela->lblMensagem->text(), s("Peso negativo - zere a balança"));
    EXPECT_EQ(cor(), s("#FF2020;"));
    // Silent past its limit: every weight grey, and its word; a reading again clears it.
    tela->avaliador->LimiteSemLeituraMs = 200;
    tela->avaliador->supervisiona(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return tela->lblMensagem->text() == s("Sem leitura da balança.."); }, 5000))
        << tela->lblMensagem->text().toStdString();
    for (QLabel *mostrador : {tela->lblPesoBruto, tela->lblTara, tela->lblPesoLiquido})
        EXPECT_EQ(mostrador->property("corTexto").toString(), s("#707070")) << mostrador->objectName().toStdString();
    tela->avaliador->recebeLeitura(leitura(20, true));
    ASSERT_TRUE(QTest::qWaitFor([this] { return tela->lblMensagem->text() == s("Aguardando Pesagem.."); }, 5000))
        << tela->lblMensagem->text().toStdString();
    EXPECT_EQ(cor(), s("#FF2020;"));
    EXPECT_EQ(tela->lblPesoBruto->property("corTexto").toString(), s("#F0F0F0"));
    tela->avaliador->supervisiona(false);
}

} // namespace
