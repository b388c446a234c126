// What the station says against what happened: each row puts one situation that the screen once
// told wrongly into a short run of weighings (the real screen, the scale simulator over a socket,
// the service simulator and its catalogue, a file as the label printer, a real wait), and the
// run ends by comparing the database, the operator's messages in order and the sounds asked for
// in order (each error sound as its box appears).

#include "FaultMatrix.h"

#include "station/FormatoPeso.h"
#include "station/WeightState.h"
#include "station/PesagemDIFDados.h"
#include "station/ServicosPadrao.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/Database.h"
#include "platform/ui/ExceptionEdge.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

using karvo::forms::Sound;
using karvo::lang::Formats;
using karvo::test::espera;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
constexpr QChar A = QLatin1Char('A');
constexpr QChar B = QLatin1Char('B');

// The station's connection to the scale is up and weighing is on.
void comandoOk(FaultMatrix &t, const QString &comando)
{
    ASSERT_EQ(t.balanca->comando(comando), s("ok")) << comando.toStdString();
}

// Lets the screen run for ms.
void aguarda(int ms)
{
    espera([] { return false; }, ms);
}

// 1. The stored time is when the half was weighed: its code is accepted (the transaction opens),
// the half is hung seconds later, and the weighing and classification times are that moment.
void horaDaPesagem(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_TRUE(t.banco().inTransaction());
    const QString aceito = t.consulta(s("SELECT clock_timestamp()::timestamp::text")).toString();
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    aguarda(2600);
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, A, 181));
    EXPECT_EQ(
        t.consulta(
             s("SELECT r.data_pesagem_banda_a >= date_trunc('second', '%1'::timestamp) + interval '2 seconds'"
               "   AND r.data_classificacao = r.data_pesagem_banda_a"
               "   AND cp.data_criacao >= date_trunc('second', '%1'::timestamp) + interval '2 seconds'"
               "   AND r.data_pesagem_banda_a <= karvo.agora()"
               "  FROM karvo_pec.registro_abate r JOIN karvo_pec.carcaca_pesagem cp"
               "    ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem WHERE r.id_registro_abate = %2")
                 .arg(aceito)
                 .arg(FaultMatrix::registro(k)))
            .toString(),
        s("t"))
        << "accepted at " << aceito.toStdString() << ", stored "
        << t.consulta(s("SELECT data_pesagem_banda_a::text FROM karvo_pec.registro_abate WHERE "
                        "id_registro_abate = %1")
                          .arg(FaultMatrix::registro(k)))
               .toString()
               .toStdString();
}

// 2. A step that fails after the commit (the occurrences cannot be read again): the half is said
// to be recorded and what failed, never that the registration failed; the confirmation sounds,
// then the error as its box appears.
void falhaDepoisDoRegistro(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    t.exec(s("REVOKE SELECT ON karvo_pec.local_ocorrencia FROM karvo_user"));
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("load 178")));
    const qsizetype desde = t.mostradas();
    ASSERT_NO_FATAL_FAILURE(t.registrada(k, A, 178, 0, s("a leitura da tela.")));
    t.exec(s("GRANT SELECT ON karvo_pec.local_ocorrencia TO karvo_user"));
    EXPECT_TRUE(t.mensagensTela().last().contains(s("permission denied for table local_ocorrencia")));
    EXPECT_EQ(t.estacao().lblMensagem->text(), s("Pesagem registrada - falha após o registro"));
    EXPECT_FALSE(t.estacao().lblMensagem->property("erro").toBool())
        << "the message line is not a failed registration's";
    // The box names the half, and its weight reads as the screen's numbers do.
    const auto caixa = t.dialogos().shown().value(desde);
    EXPECT_TRUE(caixa.text.startsWith(s("A pesagem FOI registrada (banda A, %1 kg)")
                                          .arg(FormataPeso(178 - FaultMatrix::tara(k), 1, Formats()))))
        << caixa.text.toStdString();
    EXPECT_TRUE(caixa.text.contains(QLatin1Char(','))) << caixa.text.toStdString();
    EXPECT_TRUE(caixa.subject.startsWith(s("Lote "))) << caixa.subject.toStdString();
    EXPECT_TRUE(caixa.subject.endsWith(s(" - Banda A"))) << caixa.subject.toStdString();
}

// 3. Every refusal and failure sounds the error once, as its box appears: a badge that does not
// exist, a classified badge, a duplicated occurrence, and a label the printer cannot take.
void recusasSoam(FaultMatrix &t)
{
    auto *servicos = dynamic_cast<TServicosPadrao *>(t.estacao().servicos());
    ASSERT_NE(servicos, nullptr);
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    ASSERT_NO_FATAL_FAILURE(
        t.recusa(s("9999XXXXXXXXA"), s("ATENÇÃO! Não foi localizado o Registro Abate para o Crachá")));
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
    ASSERT_NO_FATAL_FAILURE(
        t.recusa(FaultMatrix::codigo(0, A), s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada.")));
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());

    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.anotaOcorrencia("CT-TR", A));
    const qsizetype desde = t.mostradas();
    t.estacao().btnAdicionarOcorrenciaClick();
    ASSERT_EQ(t.mensagensTela(desde), QStringList{s("Ocorrência já informada para essa banda!")});
    t.esperaMensagem(s("Ocorrência já informada para essa banda!"));
    t.esperaSom(Sound::Error);

    // The label destination becomes a folder: the printer's file cannot be opened.
    const QString destino =
        t.consulta(s("SELECT porta_impressao_etq_abate FROM karvo_pec.parametros WHERE codigo_empresa = 1"))
            .toString();
    ASSERT_TRUE(!destino.isEmpty() && QDir::isAbsolutePath(destino)) << destino.toStdString();
    ASSERT_TRUE(espera([servicos] { return !servicos->ocupado(); }, 60000));
    ASSERT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(60000));
    QFile::remove(destino);
    ASSERT_TRUE(QDir().mkpath(destino));
    t.dialogos().showForReal(s("TF_MensagemPadrao"));
    const auto etiquetas = [&t] {
        qsizetype n = 0;
        for (const auto &d : t.dialogos().shown())
            n += d.kind == QLatin1String("TF_MensagemPadrao") ? 1 : 0;
        return n;
    };
    const qsizetype antes = etiquetas();
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, A, 177));
    ASSERT_TRUE(espera([&] { return etiquetas() > antes; }, 60000)) << "the label's failure was not shown";
    t.esperaSom(Sound::Error);
    ASSERT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(60000));
    EXPECT_TRUE(espera([&t] {
        return t.estacao().lblEstadoImpressora->text() == s("Impressora: etiqueta NÃO impressa");
    })) << t.estacao().lblEstadoImpressora->text().toStdString();
    ASSERT_TRUE(QDir(destino).removeRecursively());
}

// 4. A scale that stops sending while weighing is on: past the limit the status line says so
// and the weights turn grey; nothing registers meanwhile, and readings coming again clear it.
void balancaCalada(FaultMatrix &t)
{
    TF_PesagemDIF &tela = t.estacao();
    qputenv("KARVO_SCALE_NO_READING_MS", "700");
    tela.btnIniciarPesagemClick(); // the limit is read when weighing is switched on
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_TRUE(espera([&] { return tela.lblEstadoBalanca->text() == s("Balança conectada"); }));

    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("pause")));
    ASSERT_TRUE(
        espera([&] { return tela.lblEstadoBalanca->text() == s("Balança conectada - sem leitura"); }, 5000))
        << tela.lblEstadoBalanca->text().toStdString();
    for (QLabel *mostrador : {tela.lblPesoBruto, tela.lblTara, tela.lblPesoLiquido})
        EXPECT_EQ(mostrador->property("corTexto").toString(), s("#707070"))
            << mostrador->objectName().toStdString();
    const qsizetype antes = t.registradas.size();
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("load 179")));
    aguarda(1500);
    EXPECT_EQ(t.registradas.size(), antes) << "registered while the scale was silent";
    EXPECT_EQ(tela.lblEstadoBalanca->text(), s("Balança conectada - sem leitura"));

    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("resume")));
    ASSERT_NO_FATAL_FAILURE(t.registrada(k, A, 179));
    EXPECT_EQ(tela.lblEstadoBalanca->text(), s("Balança conectada"));
    EXPECT_EQ(tela.lblPesoBruto->property("corTexto").toString(), s("#F0F0F0"));
    qunsetenv("KARVO_SCALE_NO_READING_MS");
    tela.btnIniciarPesagemClick();
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
}

// 5. A half hung after the last one left the hook, before its badge is read, weighs once its
// code is accepted; a half that never left the hook does not, and the message line says what to do.
void pendidaAntesDoCracha(FaultMatrix &t)
{
    TF_PesagemDIF &tela = t.estacao();
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 180.5));
    ASSERT_FALSE(tela.avaliador->Nova_pesagem);
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    ASSERT_TRUE(espera([&] { return tela.avaliador->Nova_pesagem; }))
        << "the emptying was not seen while paused";
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("load 172")));
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(10));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, B));
    ASSERT_NO_FATAL_FAILURE(t.registrada(k, B, 172));
    EXPECT_FALSE(t.vaziaVista()) << "it weighed without another emptying";

    const int outra = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.leAceito(outra, A)); // the last half still hangs
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(15));
    EXPECT_EQ(tela.lblMensagem->text(), s("Retire a banda e pendure-a de novo"));
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(outra, A, 183));
}

// 6. The recorded half's weight stays on the display, marked as recorded, until the next code is
// accepted, whatever the scale reads meanwhile.
void pesoRegistradoFica(FaultMatrix &t)
{
    TF_PesagemDIF &tela = t.estacao();
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 177));
    for (const char *carga : {"load 177", "off"}) {
        ASSERT_NO_FATAL_FAILURE(comandoOk(t, s(carga)));
        t.exibidas.clear();
        ASSERT_TRUE(espera([&] { return t.exibidas.size() >= 8; }));
        for (const TExibicaoPeso &e : std::as_const(t.exibidas)) {
            EXPECT_EQ(e.estado, WeightState::Recorded) << carga;
            EXPECT_DOUBLE_EQ(e.bruto, 177) << carga;
            EXPECT_DOUBLE_EQ(e.liquido, 177 - FaultMatrix::tara(k)) << carga;
        }
        EXPECT_TRUE(tela.lblPesoRegistrado->isVisible());
        EXPECT_EQ(tela.lblPesoRegistrado->text(), s("PESAGEM REGISTRADA"));
        EXPECT_EQ(tela.lblPesoLiquido->text(), FormataPeso(177 - FaultMatrix::tara(k), 4, Formats()));
    }
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, B));
    t.exibidas.clear();
    ASSERT_TRUE(espera([&] { return !t.exibidas.isEmpty(); }));
    EXPECT_NE(t.exibidas.last().estado, WeightState::Recorded);
    EXPECT_FALSE(tela.lblPesoRegistrado->isVisible());
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, B, 169));
}

// 7. A badge read while a message box is open is kept and processed once it is closed.
void crachaDuranteCaixa(FaultMatrix &t)
{
    TF_PesagemDIF &tela = t.estacao();
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    t.dialogos().whileShown([&tela, k](const karvo::ui::ScriptedDialogs::Shown &caixa) {
        if (caixa.text.contains(s("Etiqueta já Classificada")))
            tela.ComDataPacketLeitorPacket(FaultMatrix::codigo(k, A) + s("\r\n"));
    });
    ASSERT_NO_FATAL_FAILURE(
        t.recusa(FaultMatrix::codigo(0, A), s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada.")));
    t.dialogos().whileShown({});
    ASSERT_TRUE(espera([&] {
        return tela.edtEtiqueta->text() == FaultMatrix::codigo(k, A) && !tela.avaliador->pausa_leitura;
    })) << "the code read during the box was lost: "
        << tela.edtEtiqueta->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, A, 176));
}

// 8. The reversal question names the weighing it would undo; a weighing made while it is open
// is not reversed in its place.
void estornoNomeia(FaultMatrix &t)
{
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.esperaSegundoNovo());
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 174));
    EXPECT_TRUE(t.estorna(k, A));

    const int perguntada = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.esperaSegundoNovo());
    ASSERT_NO_FATAL_FAILURE(t.pesa(perguntada, A, 175));
    const int seguinte = t.nova();
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("off")));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(seguinte, A));
    ASSERT_NO_FATAL_FAILURE(t.esperaVazia());
    ASSERT_NO_FATAL_FAILURE(t.esperaSegundoNovo());
    const qsizetype desde = t.mostradas();
    const qsizetype antes = t.registradas.size();
    TF_PesagemDIF &tela = t.estacao();
    // While the question is read, the next half is hung and weighed.
    t.dialogos().whileShown([&](const karvo::ui::ScriptedDialogs::Shown &caixa) {
        if (!caixa.text.startsWith(s("Deseja estornar a ultima pesagem?")))
            return;
        ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("load 171")));
        ASSERT_TRUE(espera([&] { return t.registradas.size() > antes && !tela.registroEmCurso(); }));
    });
    t.dialogos().answer(karvo::ui::Button::Yes);
    karvo::ui::guarded(&tela, [&tela] { tela.btnEstornarClick(); });
    t.dialogos().whileShown({});
    const QStringList novas = t.mensagensTela(desde);
    ASSERT_EQ(novas.size(), 2) << novas.join(s(" | ")).toStdString();
    EXPECT_TRUE(novas[0].contains(s("seq. %1 - banda A - %2 kg")
                                      .arg(3000 + perguntada)
                                      .arg(FormataPeso(175 - FaultMatrix::tara(perguntada), 1, Formats()))))
        << novas[0].toStdString();
    EXPECT_EQ(
        novas[1],
        s("A última pesagem mudou enquanto a pergunta estava aberta: nada foi estornado. Pressione Estornar "
          "novamente."));
    ASSERT_EQ(t.registradas.size(), antes + 1);
    t.anotaRegistrada(seguinte, A, 171);
    t.esperaMensagem(novas[0]);
    t.esperaMensagem(novas[1]);
    t.esperaSom(Sound::Error);
    ASSERT_NO_FATAL_FAILURE(t.ligaBalanca());
}

// 9. A scale below zero is shown as it reads, in red, never registered, and counts as an emptied
// scale: frames with and without signs, then the half that still hung weighs after a negative.
void pesosNegativos(FaultMatrix &t)
{
    TF_PesagemDIF &tela = t.estacao();
    const int k = t.nova();
    ASSERT_NO_FATAL_FAILURE(t.pesa(k, A, 181));
    ASSERT_NO_FATAL_FAILURE(t.leAceito(k, B)); // half A still hangs: not armed
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(5));
    ASSERT_FALSE(tela.avaliador->Nova_pesagem);
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("pause")));
    aguarda(300);
    const struct
    {
        const char *quadro;
        double mostrado;
        bool vermelho;
    } quadros[] = {
        {"\\x02S+001810\\x03\\r\\n", 181.0,
         false}, // a plus sign is a plain weight (not armed: not registered)
        {"\\x02S-001205\\x03\\r\\n", -120.5, true},
        {"\\x02M-000015\\x03\\r\\n", -1.5, true},
        {"\\x02S-000000\\x03\\r\\n", 0.0, true},
    };
    for (const auto &q : quadros) {
        SCOPED_TRACE(q.quadro);
        t.exibidas.clear();
        const qsizetype antes = t.registradas.size();
        ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("raw %1").arg(QLatin1String(q.quadro))));
        ASSERT_TRUE(espera([&] { return !t.exibidas.isEmpty(); }, 10000));
        EXPECT_DOUBLE_EQ(t.exibidas.last().bruto, q.mostrado);
        EXPECT_EQ(lookOf(t.exibidas.last().estado, karvo::lang::kPortuguese).net == WeightColour::Red,
                  q.vermelho);
        EXPECT_EQ(tela.lblPesoBruto->text(), FormataPeso(q.mostrado, 4, Formats()));
        aguarda(200);
        EXPECT_EQ(t.registradas.size(), antes);
    }
    EXPECT_TRUE(tela.avaliador->Nova_pesagem) << "a negative reading is an emptied scale";
    // The generator below zero: shown negative, never registered.
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("load -120.5")));
    ASSERT_NO_FATAL_FAILURE(comandoOk(t, s("resume")));
    ASSERT_NO_FATAL_FAILURE(t.nadaRegistraEm(15));
    EXPECT_EQ(tela.lblPesoBruto->text(), FormataPeso(-120.5, 4, Formats()));
    EXPECT_EQ(tela.lblMensagem->text(), s("Peso negativo - zere a balança"));
    ASSERT_NO_FATAL_FAILURE(t.carregaERegistra(k, B, 170));
}

const FalhaDoPiso kVerdades[] = {
    {"StoredTimeIsWhenTheHalfIsWeighed", 1, horaDaPesagem},
    {"RecordedHalfWhoseLaterStepFailsIsToldRecorded", 2, falhaDepoisDoRegistro},
    {"EveryRefusalSoundsAsItsBoxAppears", 2, recusasSoam},
    {"SilentScaleIsShownSilentAndRegistersNothing", 1, balancaCalada},
    {"HalfHungBeforeItsBadgeWeighsAndAStayingHalfDoesNot", 1, pendidaAntesDoCracha},
    {"RecordedWeightStaysOnTheDisplay", 1, pesoRegistradoFica},
    {"BadgeReadWhileABoxIsOpenIsTakenAfterIt", 1, crachaDuranteCaixa},
    {"ReversalQuestionNamesTheWeighingAndKeepsAChangedOne", 1, estornoNomeia},
    {"NegativeWeightsAreShownAndNeverRegistered", 1, pesosNegativos},
};

using ScreenTruth = FaultMatrix;

TEST_P(ScreenTruth, TheScreenTheSoundsAndTheDatabaseSayWhatHappened)
{
    corrida();
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenTruth, ::testing::ValuesIn(kVerdades),
                         [](const ::testing::TestParamInfo<FalhaDoPiso> &i) {
                             return std::string(i.param.nome);
                         });

} // namespace
