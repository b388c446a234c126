// One production hour at a DIF station, end to end: a few hundred halves read and weighed
// through the real screen, on the scale simulator over a loopback socket, registered in a fresh
// copy of the plant database, reported to the service simulator and labelled on the loopback
// label printer. The hour brings refusals, quality occurrences, a confirmation without weight
// and a reversal, while the service answers errors, then is unreachable, and the printer fails,
// each for a while. The script keeps its own model of what every step must leave; afterwards the
// database, the service's request log and the printer's folder must hold exactly that.
//
// KARVO_E2E_HALVES sets how many halves the hour registers (at least kMinimoMetades).

#include "station/StationFixture.h"

#include "E2eSupport.h"

#include "integration/ServiceSim.h"

#include "labels/U_GeraEtiquetaProducao.h"
#include "station/ServicosPadrao.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using karvo::test::ServiceSim;
using karvo::test::Simulador;
using karvo::test::espera;
using karvo::ui::Icon;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

constexpr int kMetadesPadrao = 250; // about two and a half minutes on the loaded 2-core build machine
constexpr int kMinimoMetades = 40; // room for every event of the script, windows apart
constexpr int kPrimeiroRegistro = 2000000;
constexpr int kPrimeiroCracha = 2000;
constexpr double kTara = 2.5; // the demo workstation's hook tare, taken off every scale weight
constexpr int kDestinoLiberado = 1;
constexpr int kDestinoGraxaria = 5; // recorded without weight (pesagem_carcaca_dif = 1)
// Registrations inside each failure window.
constexpr int kJanela = 3;
// Operation attempts the service answers with status 500 in its error window.
constexpr int kFalhas500 = 7;
// The label generator's messages come in this dialog; everything else is the screen's own.
const QString kMensagemEtiqueta = QStringLiteral("TF_MensagemPadrao");
const char *const kOcorrencias[] = {"CT-DI", "CT-TR", "CT-CO", "CF-TR", "CB-VA", "CI-PE", "AB-DI", "AB-PE"};

int metadesDaHora()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KARVO_E2E_HALVES", &ok);
    return ok ? std::clamp(n, kMinimoMetades, 5000) : kMetadesPadrao;
}

int portaLivre()
{
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    return servidor.serverPort();
}

// A GET on the service simulator's control port, answered with JSON.
QJsonDocument controleServico(int porta, const char *caminho)
{
    QTcpSocket so;
    so.connectToHost(QHostAddress::LocalHost, quint16(porta));
    if (!so.waitForConnected(10000))
        return {};
    so.write(QByteArray("GET ") + caminho + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray resposta;
    qsizetype fimCabecalho = -1;
    qsizetype tamanho = -1;
    while (tamanho < 0 || resposta.size() < fimCabecalho + 4 + tamanho) {
        if (!so.waitForReadyRead(20000) && so.bytesAvailable() == 0)
            break;
        resposta += so.readAll();
        if (fimCabecalho < 0 && (fimCabecalho = resposta.indexOf("\r\n\r\n")) >= 0) {
            const auto m = QRegularExpression(QStringLiteral("Content-Length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption)
                               .match(QString::fromLatin1(resposta.left(fimCabecalho)));
            tamanho = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        }
    }
    return QJsonDocument::fromJson(resposta.mid(fimCabecalho + 4));
}

// Compares two sequences and, when they differ, shows where they part.
void comparaSequencia(const QStringList &esperado, const QStringList &obtido, const char *oque)
{
    qsizetype i = 0;
    while (i < esperado.size() && i < obtido.size() && esperado[i] == obtido[i])
        ++i;
    if (i == esperado.size() && i == obtido.size())
        return;
    const qsizetype de = std::max<qsizetype>(0, i - 2);
    ADD_FAILURE() << oque << ": " << esperado.size() << " expected, " << obtido.size() << " found; first difference at " << i
                  << "\n  expected: " << esperado.mid(de, 6).join(QStringLiteral("\n            ")).toStdString()
                  << "\n  found:    " << obtido.mid(de, 6).join(QStringLiteral("\n            ")).toStdString();
}

QString codigoDeBarras(int registro) { return QStringLiteral("R%1").arg(registro, 13, 10, QLatin1Char('0')); }

// --- the script's model of the hour ------------------------------------------------------------

// What one carcass of the run must hold in the database.
struct Carcaca
{
    double pesoA = -1; // -1: the half has no weighing
    double pesoB = -1;
    int destinoA = 0;
    bool linhaPesagem = false; // its carcass weighing row exists
    bool linhaDif = false;     // its DIF row exists
    QString saidaA = QStringLiteral("-"), saidaB = QStringLiteral("-"); // the DIF row's exit weights
    QStringList ocorrencias;   // "code:band"

    bool temOcorrencia(QChar banda) const
    {
        return std::any_of(ocorrencias.begin(), ocorrencias.end(), [banda](const QString &o) { return o.endsWith(banda); });
    }
};

enum class Servico { Normal, Erro500, Fechado };

class ProductionHour : public StationFixture
{
protected:
    void SetUp() override
    {
        servicosExternos = true;
        // Reports that failed go again 1 s later, 2 s at most: the hour's windows are short.
        qputenv("KARVO_DELIVERY_RETRY_FIRST", "1");
        qputenv("KARVO_DELIVERY_RETRY_MAX", "2");
        StationFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The control port is chosen here: the simulator's log with each answer's status is read
        // from it. A port taken meanwhile by someone else only means another try.
        for (int tentativa = 0; tentativa < 3 && !sim; ++tentativa) {
            portaControleServico = portaLivre();
            try {
                sim = std::make_unique<ServiceSim>(QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"),
                                                               s("pw-dif"), s("--control-port"),
                                                               QString::number(portaControleServico)});
            } catch (const std::exception &e) {
                std::fprintf(stderr, "service simulator: %s\n", e.what());
            }
        }
        ASSERT_TRUE(sim);
        ASSERT_TRUE(pasta.isValid());
        balanca = std::make_unique<Simulador>(s("scale_sim.py"), QStringList{s("--tcp"), s("0"), s("--control"), s("0"),
                                                                            s("--interval"), s("0.05"), s("--no-stdin")});
        impressora = std::make_unique<Simulador>(s("label_printer_sim.py"),
                                                 QStringList{s("--port"), s("0"), s("--control"), s("0"), s("--folder"), pasta.path()});
        ASSERT_GT(balanca->porta("tcp"), 0);
        ASSERT_GT(impressora->porta("port"), 0);

        tdb->exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                      .arg(sim->baseUrl()));
        tdb->exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '127.0.0.1:%1' WHERE codigo_empresa = 1")
                      .arg(impressora->porta("port")));
        tdb->exec(s("UPDATE karvo_pcp.parametro_balanca_item SET ip_porta = %1 WHERE id_parametro_balanca = 1")
                      .arg(balanca->porta("tcp")));
        // Today's carcasses of the hour, in lots of 50: records 2000000.., badges 2000..
        tdb->exec(s(R"(
INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data)
SELECT 840000 + l, 7001, 10 + l, 8000 + l, 1, CURRENT_DATE FROM generate_series(0, (%1 - 1) / 50) l;
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, procedencia_classfinal, procedencia_classfinal_b, id_classificacao_auto,
        id_classificacao_auto_b, id_qualidade, id_qualidade_b)
SELECT %2 + k, 1, 840000 + k / 50, 1000 + k, 1, (%3 + k)::text, CURRENT_DATE, 'M', 1 + k % 5, 1 + k % 4, 1, 1,
       1 + k % 5, 1 + (k + 1) % 5, 1 + k % 5, 1 + (k + 1) % 5
  FROM generate_series(0, %1 - 1) k;
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);
ANALYZE;)")
                      .arg(carcacas)
                      .arg(kPrimeiroRegistro)
                      .arg(kPrimeiroCracha));
        // The weight report names its carcass by lot and sequence.
        for (const QString &l : linhas(s("SELECT oc.id_ordem_compra_gado || '-' || l.sequencia || '|' || r.sequencia_abate"
                                         " || '|' || r.id_registro_abate FROM karvo_pec.registro_abate r"
                                         " JOIN karvo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate"
                                         " JOIN karvo_pec.ordem_compra_gado oc ON oc.id_ordem_compra_gado = l.id_ordem_compra_gado"
                                         " WHERE r.id_registro_abate >= %1").arg(kPrimeiroRegistro)))
            registroPorSequencia.insert(l.section(QLatin1Char('|'), 0, 1), l.section(QLatin1Char('|'), 2).toInt());
        ultimaPesagemAntes = sql(s("SELECT coalesce(max(id_carcaca_pesagem), 0) FROM karvo_pec.carcaca_pesagem")).toLongLong();
        fotoDemo = fotografiaDemo();

        abreTela();
        servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());
        ASSERT_NE(servicos, nullptr);
        // The demo company reports final weights (mode 2) and DEMO-DIF is a DIF terminal: every
        // registration also sends the carcass weight report.
        ASSERT_TRUE(tela->VerificaTerminalDIF());
        QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, tela.get(),
                         [this](const TExibicaoPeso &e) { vazia = vazia || e.estado == WeightState::BelowMinimum; });
        QObject::connect(tela.get(), &TF_PesagemDIF::pesagemRegistrada, tela.get(),
                         [this](double registro, const QString &banda, double peso) {
                             registradas.append(QStringLiteral("%1 %2 %3").arg(qint64(registro)).arg(banda).arg(peso));
                         });
        ASSERT_NO_FATAL_FAILURE(ligaBalanca());
    }

    void TearDown() override
    {
        if (tela && servicos)
            espera([this] { return !servicos->ocupado(); }, 60000);
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(60000));
        StationFixture::TearDown();
        balanca.reset();
        impressora.reset();
        sim.reset();
        qunsetenv("KARVO_DELIVERY_RETRY_FIRST");
        qunsetenv("KARVO_DELIVERY_RETRY_MAX");
    }

    // --- database ------------------------------------------------------------------------------

    // The first column of every row, as text.
    QStringList linhas(const QString &consulta) const { return karvo::test::linhas(tdb->adminConninfo(), consulta); }

    // Everything the demo day held before the hour: refused codes and the hour's work must leave it.
    QString fotografiaDemo() const
    {
        return sql(s("SELECT md5(coalesce((SELECT string_agg(t::text, '|' ORDER BY t.id_registro_abate) FROM karvo_pec.registro_abate t"
                     "  WHERE t.id_registro_abate < %1), '') ||"
                     " coalesce((SELECT string_agg(t::text, '|' ORDER BY t.id_carcaca_pesagem) FROM karvo_pec.carcaca_pesagem t"
                     "  WHERE t.id_carcaca_pesagem <= %2), '') ||"
                     " coalesce((SELECT string_agg(t::text, '|' ORDER BY t.id_registro_abate_dif) FROM karvo_pec.registro_abate_dif t"
                     "  WHERE t.id_registro_abate < %1), '') ||"
                     " coalesce((SELECT string_agg(t::text, '|' ORDER BY t.id_registro_abate_ocorrencia)"
                     "  FROM karvo_pec.registro_abate_ocorrencia t WHERE t.id_registro_abate < %1), ''))")
                       .arg(kPrimeiroRegistro)
                       .arg(ultimaPesagemAntes))
            .toString();
    }

    // --- the screen ----------------------------------------------------------------------------

    // The screen's own dialogs since index desde (the label generator's messages left out).
    QList<karvo::ui::ScriptedDialogs::Shown> mensagensTela(qsizetype desde) const
    {
        QList<karvo::ui::ScriptedDialogs::Shown> out;
        const auto todas = dialogs->shown();
        for (qsizetype i = desde; i < todas.size(); ++i)
            if (todas[i].kind != kMensagemEtiqueta)
                out << todas[i];
        return out;
    }
    static QString textos(const QList<karvo::ui::ScriptedDialogs::Shown> &lista)
    {
        QStringList t;
        for (const auto &m : lista)
            t << m.text;
        return t.join(QStringLiteral(" | "));
    }

    // Starts the scale with nothing on it: a new start takes the first stable weight above the
    // minimum, so a carcass still hanging from the last weighing would count for the next code.
    void ligaBalanca()
    {
        ASSERT_EQ(balanca->comando(s("off")), s("ok"));
        if (!tela->pesagemLigada())
            tela->btnIniciarPesagemClick();
        ASSERT_TRUE(tela->pesagemLigada());
        ASSERT_TRUE(espera([this] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }));
    }

    // Until every report and label run has ended and no report waits for its next try.
    void aguarda()
    {
        ASSERT_TRUE(espera(
            [this] {
                return !tela->registroEmCurso() && !servicos->ocupado() && TGeraEtiquetaTesteira::ExecucoesAtivas() == 0 &&
                       (servico != Servico::Normal ||
                        sql(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega WHERE tipo <> 'ETIQUETA' AND situacao = 'PENDENTE'"))
                                .toInt() == 0);
            },
            180000));
    }

    // Notes an occurrence on the station's occurrence box: before a code is read it waits for
    // the next weighed half; after, it belongs to the half read.
    void anotaOcorrencia(const char *codigo, QChar bandaDaCaixa)
    {
        if (tela->edtEtiqueta->text().isEmpty())
            tela->cmbBanda->setCurrentText(bandaDaCaixa);
        // The selector shows each code with its name.
        tela->dbcOcorrencia->setCurrentIndex(
            tela->dbcOcorrencia->findText(QString::fromLatin1(codigo) + QStringLiteral(" - "), Qt::MatchStartsWith));
        ASSERT_TRUE(tela->dbcOcorrencia->currentText().startsWith(QString::fromLatin1(codigo) + QStringLiteral(" - ")));
        const qsizetype desde = dialogs->shown().size();
        tela->btnAdicionarOcorrenciaClick();
        ASSERT_TRUE(mensagensTela(desde).isEmpty()) << textos(mensagensTela(desde));
        pendentes << QString::fromLatin1(codigo);
    }

    void leAceito(const QString &codigo)
    {
        const qsizetype desde = dialogs->shown().size();
        vazia = false;
        le(codigo);
        ASSERT_TRUE(mensagensTela(desde).isEmpty()) << codigo << ": " << textos(mensagensTela(desde));
        ASSERT_FALSE(tela->avaliador->pausa_leitura) << codigo;
    }

    void recusa(const QString &codigo, const QString &texto, Icon icone)
    {
        const qsizetype desde = dialogs->shown().size();
        le(codigo);
        const auto novas = mensagensTela(desde);
        ASSERT_EQ(novas.size(), 1) << codigo << ": " << textos(novas);
        EXPECT_EQ(novas[0].text, texto);
        EXPECT_EQ(novas[0].icon, icone);
        EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty());
        esperadasTela << texto;
        // The refusal switched the scale off; the operator starts it again.
        ASSERT_NO_FATAL_FAILURE(ligaBalanca());
    }

    // Reads the half's code and weighs it: the scale emptied, the code accepted, the empty scale
    // seen, then the load, until the registration's commit.
    void pesa(int k, QChar banda, double carga, const std::function<void()> &aposLeitura = {})
    {
        ASSERT_EQ(balanca->comando(s("off")), s("ok"));
        ASSERT_NO_FATAL_FAILURE(leAceito(codigo(k, banda)));
        if (aposLeitura) {
            ASSERT_NO_FATAL_FAILURE(aposLeitura());
        }
        ASSERT_TRUE(espera([this] { return vazia; })) << "no empty reading after " << codigo(k, banda);
        const qsizetype desde = dialogs->shown().size();
        const qsizetype antes = registradas.size();
        ASSERT_EQ(balanca->comando(QStringLiteral("load %1").arg(carga, 0, 'f', 1)), s("ok"));
        ASSERT_TRUE(espera([&] { return registradas.size() > antes || !mensagensTela(desde).isEmpty(); }))
            << codigo(k, banda) << " not registered: " << tela->lblMensagem->text();
        ASSERT_TRUE(mensagensTela(desde).isEmpty()) << codigo(k, banda) << ": " << textos(mensagensTela(desde));
        ASSERT_EQ(registradas.size(), antes + 1);
        EXPECT_EQ(registradas.last(), QStringLiteral("%1 %2 %3").arg(registro(k)).arg(banda).arg(carga - kTara));
        registrada(k, banda, carga - kTara, kDestinoLiberado);
    }

    // Half A on a destination recorded without weight, confirmed with F5.
    void confirmaSemPeso(int k)
    {
        ASSERT_EQ(balanca->comando(s("off")), s("ok"));
        ASSERT_NO_FATAL_FAILURE(leAceito(codigo(k, QLatin1Char('A'))));
        escolheDestino(kDestinoGraxaria);
        ASSERT_TRUE(tela->pnlConfirmaSemPeso->isVisible());
        const qsizetype desde = dialogs->shown().size();
        const qsizetype antes = registradas.size();
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        ASSERT_TRUE(tela->FormKeyDown(&f5));
        ASSERT_TRUE(esperaFimDoRegistro(*tela));
        ASSERT_TRUE(mensagensTela(desde).isEmpty()) << textos(mensagensTela(desde));
        ASSERT_EQ(registradas.size(), antes + 1);
        EXPECT_EQ(registradas.last(), QStringLiteral("%1 A 0").arg(registro(k)));
        registrada(k, QLatin1Char('A'), 0, kDestinoGraxaria);
        // Back to the ordinary destination; choosing the other one had switched the scale off.
        escolheDestino(kDestinoLiberado);
        ASSERT_TRUE(tela->pnlPeso->isVisible());
        ASSERT_NO_FATAL_FAILURE(ligaBalanca());
    }

    // Reverses the workstation's last weighing, half B of carcass k (its half A stays).
    void estornaMetadeB(int k)
    {
        const qsizetype desde = dialogs->shown().size();
        dialogs->answer(karvo::ui::Button::Yes);
        ASSERT_TRUE(esperaFimDoRegistro(*tela));
        tela->btnEstornarClick();
        const auto novas = mensagensTela(desde);
        ASSERT_EQ(novas.size(), 1) << textos(novas);
        // The question names the half it undoes: this carcass's half B.
        EXPECT_TRUE(novas[0].text.startsWith(s("Deseja estornar a ultima pesagem?\nCarcaça: lote ")) &&
                    novas[0].text.contains(s("lote %1, seq. %2 - banda B - ").arg(8000 + k / 50).arg(1000 + k)))
            << novas[0].text.toStdString();
        esperadasTela << novas[0].text;
        EXPECT_EQ(tela->lblMensagem->text(), s("Pesagem Estornada .."));
        Carcaca &c = modelo[k];
        c.pesoB = -1;
        c.saidaB = QStringLiteral("-");
        c.ocorrencias.removeIf([](const QString &o) { return o.endsWith(QLatin1Char('B')); });
        // Checked at once: a reversal of another half would be hidden by the weighing again.
        EXPECT_EQ(sql(s("SELECT cp.peso1::float8 || '/' || cp.peso2::float8 || '/' || coalesce(r.classificado_dif_banda_b, 0)"
                        " FROM karvo_pec.registro_abate r JOIN karvo_pec.carcaca_pesagem cp"
                        " ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem WHERE r.id_registro_abate = %1")
                          .arg(registro(k)))
                      .toString(),
                  QStringLiteral("%1/0/0").arg(c.pesoA));
        ASSERT_NO_FATAL_FAILURE(ligaBalanca());
    }

    // The model after a registration of half banda of carcass k: the database, the reports the
    // service must see and the label the printer must print.
    void registrada(int k, QChar banda, double peso, int destino)
    {
        Carcaca &c = modelo[k];
        const QString valor = QString::number(peso);
        if (banda == QLatin1Char('A')) {
            c.pesoA = peso;
            c.destinoA = destino;
        } else {
            c.pesoB = peso;
        }
        c.linhaPesagem = c.linhaDif = true;
        // The DIF row keeps the exit weight of the half registered last, the other band empty.
        c.saidaA = banda == QLatin1Char('A') ? valor : QStringLiteral("-");
        c.saidaB = banda == QLatin1Char('B') ? valor : QStringLiteral("-");
        for (const QString &o : std::as_const(pendentes))
            c.ocorrencias << o + QLatin1Char(':') + banda;
        pendentes.clear();

        // The client sends each report with up to three attempts, each after a login of its own
        // (TFMXEcoTrace::enviaComTentativas); a report whose three attempts fail stays pending and
        // is sent again after a wait, so the registration's next reports and its label still go,
        // and every report reaches the service once in the end. With the service port closed
        // every login is refused: no attempt reaches the service. With the error rule the next
        // kFalhas500 operation attempts get status 500 (logins spared).
        QStringList relatos;
        for (const QChar b : {QLatin1Char('A'), QLatin1Char('B')}) {
            if (b == QLatin1Char('B') && banda != QLatin1Char('B'))
                break;
            relatos << QStringLiteral("EnviaClassificacaoAbate %1 banda %2 destino %3 contusao %4")
                           .arg(codigoDeBarras(registro(k)))
                           .arg(b == QLatin1Char('A') ? 1 : 2)
                           .arg(c.destinoA)
                           .arg(c.temOcorrencia(b) ? 1 : 0);
        }
        relatos << QStringLiteral("AtualizaPesoResgate %1").arg(codigoDeBarras(registro(k)));
        for (const QString &r : std::as_const(relatos)) {
            servicoEsperado << r + QStringLiteral(" -> 200");
            if (servico != Servico::Erro500)
                continue;
            for (int tentativa = 1; tentativa <= 3 && falhasRestantes > 0; ++tentativa) {
                --falhasRestantes;
                falhasEsperadas << r + QStringLiteral(" -> 500");
            }
        }
        if (impressoraLigada)
            etiquetasEsperadas << QStringLiteral("%1 BANDA %2 Peso %3").arg(codigoDeBarras(registro(k))).arg(banda).arg(peso, 0, 'f', 1);
        else
            ++etiquetasPerdidas;
        ++registros;
    }

    // --- what the hour left --------------------------------------------------------------------

    QStringList servicoObtido()
    {
        QStringList out;
        for (const QJsonValue &v : controleServico(portaControleServico, "/requests").array()) {
            const QJsonObject o = v.toObject();
            const QString caminho = o.value(QLatin1String("path")).toString();
            if (caminho.endsWith(QLatin1String("/Autenticacao")) || caminho.endsWith(QLatin1String("/get-token")))
                continue;
            const QJsonObject corpo = QJsonDocument::fromJson(o.value(QLatin1String("body")).toString().toUtf8()).object();
            const QString status = o.contains(QLatin1String("status")) ? QString::number(o.value(QLatin1String("status")).toInt())
                                                                       : QStringLiteral("closed");
            const auto campo = [&corpo](const char *nome) { return corpo.value(QLatin1String(nome)).toVariant().toString(); };
            if (caminho.endsWith(QLatin1String("/EnviaClassificacaoAbate"))) {
                out << QStringLiteral("EnviaClassificacaoAbate %1 banda %2 destino %3 contusao %4 -> %5")
                           .arg(campo("in_cod_barra_ind"), campo("in_nr_banda"), campo("in_id_destino_abate"),
                                campo("in_flag_contusao"), status);
            } else if (caminho.endsWith(QLatin1String("/AtualizaPesoResgate"))) {
                const QString chave = campo("in_nr_lote_abate") + QLatin1Char('|') + campo("in_nr_sequencial");
                out << QStringLiteral("AtualizaPesoResgate %1 -> %2")
                           .arg(registroPorSequencia.contains(chave) ? codigoDeBarras(registroPorSequencia.value(chave))
                                                                     : QStringLiteral("unknown carcass ") + chave,
                                status);
            } else {
                out << o.value(QLatin1String("method")).toString() + QLatin1Char(' ') + caminho + QStringLiteral(" -> ") + status;
            }
        }
        return out;
    }

    QStringList etiquetasImpressas() const
    {
        QStringList out;
        const QDir dir(pasta.path());
        for (const QString &nome : dir.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(nome));
            const QString texto = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            const auto cod = QRegularExpression(QStringLiteral("\\^FD(R\\d{13})\\^FS")).match(texto);
            const auto banda = QRegularExpression(QStringLiteral("BANDA ([AB])")).match(texto);
            const auto peso = QRegularExpression(QStringLiteral("Peso: ([0-9.]+) kg")).match(texto);
            if (cod.hasMatch() && banda.hasMatch() && peso.hasMatch())
                out << QStringLiteral("%1 BANDA %2 Peso %3").arg(cod.captured(1), banda.captured(1), peso.captured(1));
            else
                out << nome + QStringLiteral(" unreadable: ") + texto.left(120);
        }
        return out;
    }

    QStringList bancoEsperado() const
    {
        QStringList out;
        for (int k = 0; k < carcacas; ++k) {
            const auto it = modelo.find(k);
            const Carcaca c = it == modelo.end() ? Carcaca{} : it->second;
            QStringList oc = c.ocorrencias;
            oc.sort();
            const auto peso = [&c](double p) { return !c.linhaPesagem ? QStringLiteral("-") : QString::number(std::max(p, 0.0)); };
            out << QStringLiteral("%1 dif %2/%3 pesada %4/%5 peso %6/%7 %8 linhas-dif %9 saida %10/%11 ocorrencias %12")
                       .arg(registro(k))
                       .arg(c.pesoA >= 0 ? 1 : 0)
                       .arg(c.pesoB >= 0 ? 1 : 0)
                       .arg(c.pesoA >= 0 ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(c.pesoB >= 0 ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(peso(c.pesoA), peso(c.pesoB))
                       .arg(c.linhaPesagem ? QStringLiteral("DEMO-DIF") : QStringLiteral("-"))
                       .arg(c.linhaDif ? 1 : 0)
                       .arg(c.saidaA, c.saidaB, oc.join(QLatin1Char(',')));
        }
        return out;
    }

    QStringList bancoObtido() const
    {
        return linhas(s(R"(
SELECT r.id_registro_abate || ' dif ' || coalesce(r.classificado_dif, 0) || '/' || coalesce(r.classificado_dif_banda_b, 0)
       || ' pesada ' || (r.data_pesagem_banda_a IS NOT NULL) || '/' || (r.data_pesagem_banda_b IS NOT NULL)
       || ' peso ' || coalesce(cp.peso1::float8::text, '-') || '/' || coalesce(cp.peso2::float8::text, '-')
       || ' ' || coalesce(cp.nome_terminal, '-')
       || ' linhas-dif ' || (SELECT count(*) FROM karvo_pec.registro_abate_dif d WHERE d.id_registro_abate = r.id_registro_abate)
       || ' saida ' || coalesce((SELECT string_agg(coalesce(d.peso_banda1_saida::float8::text, '-') || '/'
                                                   || coalesce(d.peso_banda2_saida::float8::text, '-'), ';')
                                   FROM karvo_pec.registro_abate_dif d WHERE d.id_registro_abate = r.id_registro_abate), '-/-')
       || ' ocorrencias ' || coalesce((SELECT string_agg(oq.codigo || ':' || o.banda, ',' ORDER BY oq.codigo || ':' || o.banda COLLATE "C")
                                         FROM karvo_pec.registro_abate_ocorrencia o
                                         JOIN karvo_pec.ocorrencia_qualidade oq ON oq.id_ocorrencia_qualidade = o.id_ocorrencia_qualidade
                                        WHERE o.id_registro_abate = r.id_registro_abate), '')
  FROM karvo_pec.registro_abate r
  LEFT JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
 WHERE r.id_registro_abate >= %1
 ORDER BY r.id_registro_abate)")
                          .arg(kPrimeiroRegistro));
    }

    static QString codigo(int k, QChar banda) { return QStringLiteral("%1XXXXXXXX%2").arg(kPrimeiroCracha + k).arg(banda); }
    static int registro(int k) { return kPrimeiroRegistro + k; }

    const int metades = metadesDaHora();
    const int carcacas = metades + 10;

    std::unique_ptr<ServiceSim> sim;
    int portaControleServico = 0;
    std::unique_ptr<Simulador> balanca;
    std::unique_ptr<Simulador> impressora;
    QTemporaryDir pasta;
    TServicosPadrao *servicos = nullptr;
    bool vazia = false;
    QStringList registradas; // "record band weight" of every commit signal
    QHash<QString, int> registroPorSequencia;
    qint64 ultimaPesagemAntes = 0;
    QString fotoDemo;

    // The model.
    std::map<int, Carcaca> modelo;
    QStringList pendentes; // occurrences noted for the next weighed half
    int registros = 0;
    Servico servico = Servico::Normal;
    int falhasRestantes = 0;
    bool impressoraLigada = true;
    QStringList servicoEsperado; // each report answered 200, once
    QStringList falhasEsperadas; // the attempts the error rule answers 500
    QStringList etiquetasEsperadas;
    int etiquetasPerdidas = 0;
    QStringList esperadasTela; // the screen's dialogs, in order
};

TEST_F(ProductionHour, EachHalfIsRecordedReportedAndLabelledOnceWhileTheServiceAndThePrinterFailForAWhile)
{
    const int recusas = metades / 10, semPeso = metades / 5, erro500 = 3 * metades / 10, fechado = metades / 2,
              semImpressora = 7 * metades / 10, estorno = 17 * metades / 20;
    bool recusou = false, confirmou = false, estornou = false;
    int fim500 = -1, fimFechado = -1, fimImpressora = -1;

    // The halves in the order the line brings them: A then B of each carcass, but every tenth
    // carcass leaves with its half A only.
    int k = 0;
    QChar banda = QLatin1Char('A');
    const auto proxima = [&] {
        if (banda == QLatin1Char('A') && k % 10 != 7) {
            banda = QLatin1Char('B');
        } else {
            ++k;
            banda = QLatin1Char('A');
        }
    };
    const auto carga = [](int n) { return 130 + (n * 7) % 60 + 0.5 * (n % 2); };

    while (registros < metades) {
        const int n = registros;
        SCOPED_TRACE(QStringLiteral("registration %1, next half %2").arg(n).arg(codigo(k, banda)).toStdString());

        if (!recusou && n >= recusas) {
            // Carcass 0 was weighed on both halves in this hour; 1050 at the line; 0999 is nobody.
            const QString dia = tela->DataAbate().date().toString(QStringLiteral("dd/MM/yyyy"));
            ASSERT_NO_FATAL_FAILURE(recusa(s("1050XXXXXXXXA"), s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada."), Icon::Error));
            ASSERT_NO_FATAL_FAILURE(
                recusa(s("1050XXXXXXXXB"), s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada para Banda B."), Icon::Error));
            ASSERT_NO_FATAL_FAILURE(recusa(codigo(0, QLatin1Char('A')), s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada."),
                                           Icon::Error));
            ASSERT_NO_FATAL_FAILURE(recusa(codigo(0, QLatin1Char('B')),
                                           s("OPERAÇÃO NÃO PERMITIDA! Etiqueta já Classificada no DIF para Banda B."), Icon::Error));
            ASSERT_NO_FATAL_FAILURE(recusa(s("0999XXXXXXXXA"),
                                           s("ATENÇÃO! Não foi localizado o Registro Abate para o Crachá (\"0999XXXXXXXXA\") e na "
                                             "Data Abate (\"%1\") . Por Favor verifique.")
                                               .arg(dia),
                                           Icon::Warning));
            recusou = true;
        }

        // The failure windows open and close between registrations, once the reports and labels
        // before them have ended, so that the model knows which registrations they hit.
        if (fim500 < 0 && n >= erro500) {
            ASSERT_NO_FATAL_FAILURE(aguarda());
            sim->script(QStringLiteral(R"({"path": "*", "status": 500, "times": %1, "operations": true})").arg(kFalhas500).toUtf8());
            servico = Servico::Erro500;
            falhasRestantes = kFalhas500;
            fim500 = n + kJanela;
        } else if (servico == Servico::Erro500 && n >= fim500) {
            ASSERT_NO_FATAL_FAILURE(aguarda());
            ASSERT_EQ(falhasRestantes, 0) << "the window is too short for the error rule";
            EXPECT_EQ(controleServico(portaControleServico, "/script").array().size(), 0) << "error rule not used up";
            servico = Servico::Normal;
        }
        if (fimFechado < 0 && n >= fechado) {
            ASSERT_NO_FATAL_FAILURE(aguarda());
            sim->setListening(false);
            servico = Servico::Fechado;
            fimFechado = n + kJanela;
        } else if (servico == Servico::Fechado && n >= fimFechado) {
            ASSERT_NO_FATAL_FAILURE(aguarda());
            sim->setListening(true);
            servico = Servico::Normal;
        }
        if (fimImpressora < 0 && n >= semImpressora) {
            ASSERT_NO_FATAL_FAILURE(aguarda());
            ASSERT_EQ(impressora->comando(s("fail")), s("ok"));
            impressoraLigada = false;
            fimImpressora = n + kJanela;
        } else if (!impressoraLigada && n >= fimImpressora) {
            ASSERT_NO_FATAL_FAILURE(aguarda());
            ASSERT_EQ(impressora->comando(s("ok")), s("ok"));
            impressoraLigada = true;
        }

        if (!confirmou && n >= semPeso && banda == QLatin1Char('A')) {
            ASSERT_NO_FATAL_FAILURE(confirmaSemPeso(k));
            confirmou = true;
            proxima();
            continue;
        }

        // Occurrences: some noted before the code is read, some after.
        if (n % 9 == 4) {
            ASSERT_NO_FATAL_FAILURE(anotaOcorrencia(kOcorrencias[n % 8], banda));
        }
        std::function<void()> aposLeitura;
        if (n % 13 == 6)
            aposLeitura = [&, n] { anotaOcorrencia(kOcorrencias[(n + 3) % 8], banda); };

        if (!estornou && n >= estorno && banda == QLatin1Char('B')) {
            // The reversal takes the workstation's weighing with the latest time, in whole
            // seconds: the half is read once the server's clock has passed every weighing of the day.
            ASSERT_TRUE(espera([this] {
                return sql(s("SELECT karvo.agora() > max(greatest(data_pesagem_banda_a, data_pesagem_banda_b))"
                             " FROM karvo_pec.registro_abate WHERE data_abate = current_date"))
                           .toString() == QLatin1String("t");
            }));
            ASSERT_NO_FATAL_FAILURE(anotaOcorrencia(kOcorrencias[(n + 5) % 8], banda));
            ASSERT_NO_FATAL_FAILURE(pesa(k, banda, carga(n), aposLeitura));
            ASSERT_NO_FATAL_FAILURE(aguarda());
            ASSERT_NO_FATAL_FAILURE(estornaMetadeB(k));
            ASSERT_NO_FATAL_FAILURE(pesa(k, banda, carga(n) + 5));
            estornou = true;
            proxima();
            continue;
        }

        ASSERT_NO_FATAL_FAILURE(pesa(k, banda, carga(n), aposLeitura));
        proxima();
    }
    ASSERT_NO_FATAL_FAILURE(aguarda());
    ASSERT_TRUE(recusou && confirmou && estornou && fim500 >= 0 && fimFechado >= 0 && fimImpressora >= 0);
    ASSERT_EQ(servico, Servico::Normal);
    ASSERT_TRUE(impressoraLigada);

    // The database: per carcass, the halves weighed and their weights, the DIF row, the
    // occurrences; one weighing row per weighed carcass and none left over; the demo's own
    // records untouched by the refusals.
    comparaSequencia(bancoEsperado(), bancoObtido(), "carcasses in the database");
    int comLinha = 0;
    for (const auto &[carcaca, c] : modelo)
        comLinha += c.linhaPesagem ? 1 : 0;
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.carcaca_pesagem WHERE id_carcaca_pesagem > %1").arg(ultimaPesagemAntes)).toInt(),
              comLinha);
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.carcaca_pesagem cp WHERE cp.id_carcaca_pesagem > %1 AND"
                    " (SELECT count(*) FROM karvo_pec.registro_abate r WHERE r.id_carcaca_pesagem = cp.id_carcaca_pesagem) <> 1")
                      .arg(ultimaPesagemAntes))
                  .toInt(),
              0);
    EXPECT_EQ(fotografiaDemo(), fotoDemo);

    // The service: every report of every registration answered once, and the error rule's
    // answers to the attempts it hit (the reports they failed went again after a wait, once the
    // service answered again; nothing was left pending).
    QStringList aceitas, recusadas, outras;
    for (const QString &op : servicoObtido())
        (op.endsWith(QLatin1String(" -> 200")) ? aceitas : op.endsWith(QLatin1String(" -> 500")) ? recusadas : outras) << op;
    servicoEsperado.sort();
    aceitas.sort();
    comparaSequencia(servicoEsperado, aceitas, "operations the service accepted");
    // Which attempts the error rule hit depends on when the retries went; how many does not.
    EXPECT_EQ(recusadas.size(), falhasEsperadas.size()) << recusadas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(outras.isEmpty()) << outras.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.pesagem_dif_entrega WHERE tipo <> 'ETIQUETA' AND situacao <> 'ENTREGUE'")).toInt(), 0);

    // The printer: one job per registration, in order; while it failed the label generator
    // showed its failure and printed nothing (it does not try again).
    comparaSequencia(etiquetasEsperadas, etiquetasImpressas(), "labels printed");
    int mensagensEtiqueta = 0;
    for (const auto &m : dialogs->shown()) {
        if (m.kind != kMensagemEtiqueta)
            continue;
        ++mensagensEtiqueta;
        EXPECT_TRUE(m.text.contains(QLatin1String("impressora"))) << m.text;
    }
    // Each label lost while the printer failed showed its failure.
    EXPECT_EQ(mensagensEtiqueta, etiquetasPerdidas);

    // Nothing else came up on the screen (a report step that raised would show here).
    QStringList naTela;
    for (const auto &m : mensagensTela(0))
        naTela << m.text;
    comparaSequencia(esperadasTela, naTela, "dialogs on the screen");
}

} // namespace
