// The station's panel of what follows its weighings, through the real screen: F12 opens it over
// the station with the day's pending work, and a reversal is kept with its registration and
// shown in the half's history. Against the service simulator, the label printer simulator and
// the plant database.

#include "StationFixture.h"

#include "integration/ServiceSim.h"
#include "labels/PrinterSimulator.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "panel/DeliveryPanelWindow.h"
#include "platform/ui/EventWait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

namespace {

using karvo::panel::DeliveryPanelWindow;
using karvo::panel::HistoryEntry;
using karvo::test::ServiceSim;

// Decodes the literal as UTF-8, so that accented text such as "Classificação" compares equal to
// what the widgets show.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

bool ate(const std::function<bool()> &condicao, int ms = 30000)
{
    return karvo::ui::processEventsUntil(condicao, ms);
}

// Connects the station to both simulators through the database. SetUp writes their addresses
// before a test calls abreTela, so the screen is opened with them already in place.
class PanelScreen : public StationFixture
{
protected:
    void SetUp() override
    {
        servicosExternos = true;
        StationFixture::SetUp();
        sim = std::make_unique<ServiceSim>(QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif")});
        // The user and password stored here have to be the pair the simulator was started with.
        tdb->exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                      .arg(sim->baseUrl()));
        // A fatal failure here skips the test body, but TearDown still runs, which is why TearDown
        // checks that there is a screen before using it.
        ASSERT_TRUE(impressora.started());
        tdb->exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1' WHERE codigo_empresa = 1")
                      .arg(impressora.destination()));
    }
    // Waits for the deliveries, the label executions and the panel's reads before taking anything
    // down. These are EXPECTs, not ASSERTs, so a wait that times out still lets the base TearDown
    // run. The service simulator goes last, after the station that calls it.
    void TearDown() override
    {
        if (tela) {
            EXPECT_TRUE(ate([this] { return !tela->servicos()->ocupado(); }, 60000));
            EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(30000));
            if (DeliveryPanelWindow *p = tela->painelEntregas()) {
                EXPECT_TRUE(p->panel().waitForReads(30000));
            }
        }
        StationFixture::TearDown();
        sim.reset();
    }
    // Weighs one half and returns once its deliveries and labels have come to rest, so the panel
    // is opened on a settled state. An ASSERT in here leaves this helper alone, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void pesa(const QString &codigo, double peso)
    {
        le(codigo);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        registra(peso);
        ASSERT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
        ASSERT_TRUE(ate([this] { return !tela->servicos()->ocupado() && TGeraEtiquetaTesteira::ExecucoesAtivas() == 0; }));
    }
    // The operator presses a key with the focus in the station's badge field.
    void tecla(Qt::Key key)
    {
        // Focus takes effect in the active window, and the panel may be in front from an earlier
        // F12, so the station is activated first.
        tela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tela.get()));
        tela->edtEtiqueta->setFocus();
        QTest::keyClick(tela->edtEtiqueta, key);
    }
    // Gives the open panel with its reads finished, so its tables can be checked at once, or null
    // when none is open.
    DeliveryPanelWindow *painel()
    {
        DeliveryPanelWindow *p = tela->painelEntregas();
        if (p) {
            EXPECT_TRUE(p->panel().waitForReads(30000));
        }
        return p;
    }
    QStringList linhas(QTableWidget *g, int coluna)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->item(r, coluna)->text();
        return out;
    }

    std::unique_ptr<ServiceSim> sim;
    karvo::test::PrinterSimulator impressora;
};

TEST_F(PanelScreen, F12OpensThePanelOverTheStationWithTheDaysPendingWork)
{
    // Scripted before the weighing, so the first delivery already meets the 500. The failure has
    // to last, because the panel is expected to report three attempts and a further one to come.
    sim->script(R"({"path": "EnviaClassificacaoAbate", "status": 500, "times": -1})");
    abreTela();
    tela->setVerificaTerminalDIF(true);
    ASSERT_NO_FATAL_FAILURE(pesa(s("1200XXXXXXXXA"), 150.5));

    ASSERT_EQ(tela->painelEntregas(), nullptr);
    ASSERT_NO_FATAL_FAILURE(tecla(Qt::Key_F12));
    DeliveryPanelWindow *p = painel();
    ASSERT_NE(p, nullptr) << "F12 opens the panel";
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(dialogs->shown().isEmpty()) << ultimaMensagem();
    // The day's pending work: the classification that failed; the label printed and the weights
    // delivered are not listed.
    EXPECT_EQ(linhas(p->grdPendencias, 6), QStringList{s("Classificação banda 1")});
    // Just the beginning is compared, because the time of the next attempt follows it. With an
    // empty list, value(0) gives an empty string and the check fails without an out-of-range
    // access.
    EXPECT_TRUE(linhas(p->grdPendencias, 7).value(0).startsWith(s("Falhou, nova tentativa às "))) << linhas(p->grdPendencias, 7).value(0);
    p->grdPendencias->selectRow(0);
    // The selected line in full, under the list.
    EXPECT_TRUE(p->lblDetalhe->text().contains(s("Classificação banda 1: Falhou (3 tentativas)"))) << p->lblDetalhe->text();
    EXPECT_TRUE(p->btnReenviar->isEnabled());
    EXPECT_FALSE(p->btnReimprimir->isEnabled());
    // The totals of the day: the three halves DEMO-DIF weighed earlier and this one.
    EXPECT_EQ(linhas(p->grdTotais, 0).last(), s("Total"));
    EXPECT_EQ(p->grdTotais->item(p->grdTotais->rowCount() - 1, 2)->text(), s("4"));

    // F12 again at the station brings the same panel up; Esc in the panel closes it.
    ASSERT_NO_FATAL_FAILURE(tecla(Qt::Key_F12));
    EXPECT_EQ(tela->painelEntregas(), p);
    QTest::keyClick(p, Qt::Key_Escape);
    // The closing completes in the event loop, hence the wait. The pointer p is not used after
    // Esc.
    ASSERT_TRUE(ate([this] { return tela->painelEntregas() == nullptr; }, 5000)) << "closed and gone";
}

TEST_F(PanelScreen, AReversalIsKeptWithItsRegistrationAndTheHistoryShowsItWithTheLabelsBytes)
{
    abreTela();
    tela->setVerificaTerminalDIF(true);
    ASSERT_NO_FATAL_FAILURE(pesa(s("1201XXXXXXXXA"), 151.0));
    // The label has to reach the printer before the reversal, since its bytes are compared with
    // the history at the end.
    ASSERT_TRUE(impressora.waitForJobs(1, 30000));
    // The answer is queued before the click, because the reversal asks for confirmation while
    // btnEstornarClick runs.
    dialogs->answer(karvo::ui::Button::Yes);
    tela->btnEstornarClick();
    ASSERT_EQ(tela->lblMensagem->text(), s("Pesagem Estornada .."));
    // The three parts are joined in SQL, where a single null makes the whole result null, so a
    // missing user or terminal fails too. The user expected is the one kept by the registration
    // itself.
    EXPECT_EQ(sql(s("SELECT (estornado_em IS NOT NULL) || '|' || usuario_estorno || '|' || terminal_estorno"
                    " FROM karvo_pec.pesagem_dif_registro WHERE id_registro_abate = 100201"))
                  .toString(),
              s("true|%1|DEMO-DIF").arg(sql(s("SELECT usuario FROM karvo_pec.pesagem_dif_registro WHERE id_registro_abate = 100201"))
                                            .toString()));

    ASSERT_NO_FATAL_FAILURE(tecla(Qt::Key_F12));
    DeliveryPanelWindow *p = painel();
    ASSERT_NE(p, nullptr);
    p->edtBusca->setText(s("1201XXXXXXXXA"));
    p->btnBuscar->click();
    ASSERT_TRUE(p->panel().waitForReads(30000));
    ASSERT_EQ(p->panel().histories().size(), 1);
    QStringList titulos;
    QByteArray impresso;
    for (const HistoryEntry &e : p->panel().histories().first().entries) {
        titulos << e.title;
        if (e.kind == HistoryEntry::Kind::Print)
            impresso = e.bytes;
    }
    EXPECT_EQ(titulos.first(), s("Leitura registrada"));
    EXPECT_EQ(titulos.last(), s("Estorno")) << titulos.join(s(" / ")).toStdString();
    EXPECT_FALSE(titulos.contains(s("Pesagem (como está gravada)"))) << "reversed: no weighing row any more";
    // The history has to hold the label exactly as the printer received it. Had there been no
    // Print entry, impresso would still be empty here.
    EXPECT_EQ(impresso, impressora.jobs().first());
    EXPECT_TRUE(p->txtHistorico->toPlainText().contains(s("Estorno")));
    EXPECT_TRUE(p->btnReimprimirHistorico->isEnabled()) << "a copy of a printed label can be asked for";
}

} // namespace
