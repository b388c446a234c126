/*
 * Weighs carcasses on the real screen around an injected fault and checks that nothing was lost,
 * doubled or left unsaid. SetUp seeds one lot, points the database at the simulators, opens the
 * screen and listens to its signals. Each step then acts on the scale or the screen and appends
 * what it must leave behind to modelo, m_registros, m_mensagens and m_sons. confere compares these
 * with the committed rows, the signals, the dialogs and the recorded sounds, so an effect that no
 * step noted fails the run as surely as a missing one.
 */
#include "FaultMatrix.h"

#include <optional>
#include <utility>

#include "labels/U_GeraEtiquetaProducao.h"
#include "platform/db/ConnectionLimits.h"
#include "platform/ui/ExceptionEdge.h"
#include "station/ServicosPadrao.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTcpSocket>

#include <algorithm>

using karvo::forms::Sound;
using karvo::test::espera;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Carcass k has record 3000000 + k and badge 4000 + k, for k from 0 to 39. nova does not check the
// upper end, so a row that needs more carcasses needs a larger kCarcacasDoLote.
constexpr int kPrimeiroRegistro = 3000000;
constexpr int kPrimeiroCracha = 4000;
constexpr int kLote = 850000;
constexpr int kCarcacasDoLote = 40;
// The label generator's messages come in this dialog; everything else is the screen's own.
const QString kMensagemEtiqueta = QStringLiteral("TF_MensagemPadrao");

QString nome(Sound som) { return som == Sound::Ok ? QStringLiteral("ok") : QStringLiteral("erro"); }

} // namespace

// Carcass 2, half A, reads as "4002XXXXXXXXA": the badge, eight filler characters and the band.
QString FaultMatrix::codigo(int k, QChar banda) { return QStringLiteral("%1XXXXXXXX%2").arg(kPrimeiroCracha + k).arg(banda); }

int FaultMatrix::registro(int k) { return kPrimeiroRegistro + k; }

// Repeats the formulas with which SetUp fills id_qualidade and id_qualidade_b, so the two must
// change together. For k = 4, half A gives 1 + 4 % 5 = 5 and half B gives 1 + 6 % 5 = 2.
int FaultMatrix::qualidadeDe(int k, QChar banda) const
{
    if (GetParam().modoQualidade == 2)
        return 3; // the classifier's answer unless a rule of the test says otherwise
    return banda == QLatin1Char('A') ? 1 + k % 5 : 1 + (k + 2) % 5;
}

void FaultMatrix::SetUp()
{
    const FalhaDoPiso &linha = GetParam();
    servicosExternos = linha.modoQualidade == 2;
    StationFixture::SetUp();
    if (HasFatalFailure())
        return;
    // The sink needs the dialogs before the first sound, or it would record -1 instead of the
    // index of the box that belongs to the sound.
    m_sink.dialogos = dialogs.get();
    karvo::forms::SoundSink::install(&m_sink);
    karvo::db::ConnectionLimits limites;
    // Both limits are far below the 30 and 60 second waits of the steps, so a blocked statement
    // can show its message before a step gives up.
    limites.statementTimeoutMs = 1500;
    limites.lockTimeoutMs = 300;
    db->setLimits(limites);

    // The simulator is started with port 0 and announces the port it really uses. That port is
    // written to the scale's parameters before the screen is opened.
    balanca = std::make_unique<karvo::test::Simulador>(
        s("scale_sim.py"), QStringList{s("--tcp"), s("0"), s("--control"), s("0"), s("--interval"), s("0.05"), s("--piece-gap"),
                                       s("0.12"), s("--no-stdin")});
    ASSERT_GT(balanca->porta("tcp"), 0);
    exec(s("UPDATE karvo_pcp.parametro_balanca_item SET ip_porta = %1 WHERE id_parametro_balanca = 1").arg(balanca->porta("tcp")));
    if (servicosExternos) {
        servico = std::make_unique<karvo::test::ServiceSim>(
            QStringList{s("--email"), s("dif@frigorifico.example"), s("--password"), s("pw-dif")});
        ASSERT_TRUE(m_pasta.isValid());
        // The account must be the one the service simulator was started with just above.
        exec(s("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = 'dif@frigorifico.example', senha = 'pw-dif'")
                 .arg(servico->baseUrl()));
        exec(s("UPDATE karvo_pec.parametros SET porta_impressao_etq_abate = '%1' WHERE codigo_empresa = 1")
                 .arg(m_pasta.filePath(s("etiquetas.zpl"))));
    }
    exec(s("UPDATE karvo_pec.parametros SET utiliza_class_auto_carcaca = %1, id_api_class_auto_carcaca = 2 WHERE codigo_empresa = 1")
             .arg(linha.modoQualidade));
    // The run's carcasses, all in one lot of today.
    exec(s(R"(
INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data)
VALUES (%1, 7001, 90, 9100, 1, CURRENT_DATE);
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, procedencia_classfinal, procedencia_classfinal_b, id_classificacao_auto,
        id_classificacao_auto_b, id_qualidade, id_qualidade_b)
SELECT %2 + k, 1, %1, 3000 + k, CASE WHEN k % 2 = 0 THEN 1 ELSE 5 END, (%3 + k)::text, CURRENT_DATE, 'M', 1 + k % 5,
       1 + k % 4, 1, 1, 1, 1, 1 + k % 5, 1 + (k + 2) % 5
  FROM generate_series(0, %4 - 1) k;
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);)")
             .arg(kLote)
             .arg(kPrimeiroRegistro)
             .arg(kPrimeiroCracha)
             .arg(kCarcacasDoLote));
    // The highest weighing id before the run separates the rows that the run creates from those
    // already in the database copy; confere counts only ids above it.
    m_ultimaPesagemAntes = sql(s("SELECT coalesce(max(id_carcaca_pesagem), 0) FROM karvo_pec.carcaca_pesagem")).toLongLong();

    abreTela();
    // Context object of both connections: destroying it in TearDown cuts the two lambdas off from
    // the screen's signals.
    m_escuta = std::make_unique<QObject>();
    QObject::connect(tela.get(), &TF_PesagemDIF::pesoExibido, m_escuta.get(), [this](const TExibicaoPeso &e) {
        // Latches the empty scale: once a reading below the minimum was shown it stays true until
        // leAceito clears it, so a short empty moment between two polls is not missed.
        m_vazia = m_vazia || e.estado == WeightState::BelowMinimum;
        exibidas << e;
    });
    QObject::connect(tela.get(), &TF_PesagemDIF::pesagemRegistrada, m_escuta.get(),
                     [this](double r, const QString &banda, double peso) {
                         // The id arrives as a double and is cast to an integer so that it prints
                         // as 3000000 and not in exponent form. The text looks like "3000000 A
                         // 180", the form anotaRegistrada expects.
                         registradas << QStringLiteral("%1 %2 %3").arg(qint64(r)).arg(banda).arg(peso);
                     });
    ASSERT_NO_FATAL_FAILURE(ligaBalanca());
}

void FaultMatrix::TearDown()
{
    // The screen may not exist if SetUp stopped early. Otherwise, pending service work and label
    // generation get up to a minute each to finish before the base fixture is torn down.
    if (tela && servicosExternos) {
        auto *servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());
        if (servicos)
            espera([servicos] { return !servicos->ocupado(); }, 60000);
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(60000));
    }
    m_escuta.reset();
    StationFixture::TearDown();
    // The sink is a member of this fixture, so the global pointer to it must be cleared before the
    // fixture is destroyed.
    karvo::forms::SoundSink::install(nullptr);
    balanca.reset();
    servico.reset();
}

// desde counts all dialogs, the label generator's included, so it must come from mostradas() and
// not from the size of an earlier result of this method.
QStringList FaultMatrix::mensagensTela(qsizetype desde) const
{
    QStringList out;
    const auto todas = dialogs->shown();
    for (qsizetype i = desde; i < todas.size(); ++i)
        if (todas[i].kind != kMensagemEtiqueta)
            out << todas[i].text;
    return out;
}

void FaultMatrix::ligaBalanca()
{
    ASSERT_EQ(balanca->comando(s("off")), s("ok"));
    // Start is pressed only when weighing is off, so the method works both after a step that
    // stopped the scale and after one that left it running.
    if (!tela->pesagemLigada())
        tela->btnIniciarPesagemClick();
    ASSERT_TRUE(tela->pesagemLigada());
    ASSERT_TRUE(espera([this] { return tela->ssClientBalanca->state() == QAbstractSocket::ConnectedState; }));
}

void FaultMatrix::leAceito(int k, QChar banda)
{
    const qsizetype desde = mostradas();
    // Cleared before the code is read, so that esperaVazia accepts only an empty reading shown
    // from here on.
    m_vazia = false;
    le(codigo(k, banda));
    // With the outside classifier the acceptance ends later, when the lookup has answered.
    // Checking for messages before that would miss a refusal still on its way.
    if (GetParam().modoQualidade == 2) {
        auto *servicos = dynamic_cast<TServicosPadrao *>(tela->servicos());
        ASSERT_NE(servicos, nullptr);
        ASSERT_TRUE(espera([&] { return !servicos->consultaQualidadePendente() && !tela->aceitacaoEmCurso(); }, 30000));
    }
    ASSERT_TRUE(mensagensTela(desde).isEmpty()) << codigo(k, banda) << ": " << mensagensTela(desde).join(s(" | "));
    ASSERT_FALSE(tela->avaliador->pausa_leitura) << codigo(k, banda);
}

void FaultMatrix::esperaVazia()
{
    ASSERT_TRUE(espera([this] { return m_vazia; })) << "the empty scale was not seen";
}

void FaultMatrix::carregaERegistra(int k, QChar banda, double carga, int qualidade)
{
    // The load is sent with one decimal, 176 as "load 176.0". A finer load would be rounded here
    // but not in the model, and the weights would differ. The command blocks without running the
    // event loop, so no registration is signalled before registrada takes its counts.
    ASSERT_EQ(balanca->comando(QStringLiteral("load %1").arg(carga, 0, 'f', 1)), s("ok"));
    ASSERT_NO_FATAL_FAILURE(registrada(k, banda, carga, qualidade));
}

void FaultMatrix::registrada(int k, QChar banda, double carga, int qualidade, const QString &mensagem)
{
    const qsizetype desde = mostradas();
    const qsizetype antes = registradas.size();
    // Without an expected message the wait ends on a registration or on any message, so a refusal
    // fails at once instead of after the full minute. With one, both must have come, since the
    // message follows the registration.
    ASSERT_TRUE(espera([&] {
        return mensagem.isEmpty() ? registradas.size() > antes || !mensagensTela(desde).isEmpty()
                                  : registradas.size() > antes && !mensagensTela(desde).isEmpty();
    })) << codigo(k, banda) << " not registered: " << tela->lblMensagem->text() << " " << mensagensTela(desde).join(s(" | "));
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    if (mensagem.isEmpty()) {
        ASSERT_TRUE(mensagensTela(desde).isEmpty()) << codigo(k, banda) << ": " << mensagensTela(desde).join(s(" | "));
    } else {
        ASSERT_EQ(mensagensTela(desde).size(), 1) << mensagensTela(desde).join(s(" | "));
        EXPECT_TRUE(mensagensTela(desde).first().contains(mensagem)) << mensagensTela(desde).first();
        // Recorded, and something after it failed: the half is said to be recorded.
        EXPECT_TRUE(mensagensTela(desde).first().startsWith(s("A pesagem FOI registrada"))) << mensagensTela(desde).first();
        m_mensagens << mensagem;
    }
    // Exactly one more: a half registered twice by the same load fails here.
    ASSERT_EQ(registradas.size(), antes + 1);
    anotaRegistrada(k, banda, carga, qualidade);
    if (!mensagem.isEmpty())
        m_sons << Sound::Error; // then the box of what failed after the commit
}

void FaultMatrix::anotaRegistrada(int k, QChar banda, double carga, int qualidade)
{
    // The model holds the net weight: 182.5 on the scale with carcass 0 (tare 2.5) gives 180, and
    // the signal must read "3000000 A 180".
    const double peso = carga - tara(k);
    EXPECT_EQ(registradas.last(), QStringLiteral("%1 %2 %3").arg(registro(k)).arg(banda).arg(peso));
    // A quality of 0 means that the caller did not choose one, and qualidadeDe supplies it.
    Metade m{peso, qualidade ? qualidade : qualidadeDe(k, banda), tara(k), s("DEMO-DIF"), {}};
    for (const QString &o : std::as_const(m_pendentes))
        m.ocorrencias << o;
    // The occurrences noted so far belong to this half alone; left in the list they would be
    // expected on the next one too.
    m_pendentes.clear();
    modelo[QStringLiteral("%1 %2").arg(registro(k)).arg(banda)] = m;
    // Keeps the signal just accounted for. confere compares this list with all signals received,
    // which exposes a registration that no step noted.
    m_registros << registradas.last();
    m_sons << Sound::Ok;
}

// The order matters: the scale is emptied, the code accepted and an empty reading seen before the
// load goes on. The wrappers are needed because a failed ASSERT leaves only the function it stands
// in; without them the next step would still run.
void FaultMatrix::pesa(int k, QChar banda, double carga)
{
    ASSERT_EQ(balanca->comando(s("off")), s("ok"));
    ASSERT_NO_FATAL_FAILURE(leAceito(k, banda));
    ASSERT_NO_FATAL_FAILURE(esperaVazia());
    ASSERT_NO_FATAL_FAILURE(carregaERegistra(k, banda, carga));
}

// Only the first new message is checked and noted; a further one makes confere fail unless the row
// adds it with esperaMensagem. Pending occurrences are kept, so they are expected on the next half
// that registers.
void FaultMatrix::carregaEFalha(double carga, const QString &mensagem)
{
    const qsizetype desde = mostradas();
    const qsizetype antes = registradas.size();
    ASSERT_EQ(balanca->comando(QStringLiteral("load %1").arg(carga, 0, 'f', 1)), s("ok"));
    ASSERT_TRUE(espera([&] { return !mensagensTela(desde).isEmpty(); }, 30000)) << "no message for " << mensagem;
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    const QStringList novas = mensagensTela(desde);
    EXPECT_TRUE(novas.first().contains(mensagem)) << novas.join(s(" | "));
    EXPECT_EQ(registradas.size(), antes);
    EXPECT_EQ(tela->lblMensagem->text(), s("Erro ao Registrar Pesagem"));
    m_mensagens << mensagem;
    m_sons << Sound::Error;
}

void FaultMatrix::recusa(const QString &codigoLido, const QString &mensagem)
{
    const qsizetype desde = mostradas();
    // As the refusal's end is shown (a code read during its box comes after it).
    std::optional<std::pair<QString, bool>> noFim;
    const auto fim = QObject::connect(tela.get(), &TF_PesagemDIF::aceitacaoConcluida, tela.get(), [&] {
        // Only the first end of acceptance is kept, because a later code may end its own and
        // overwrite the state to be checked.
        if (!noFim)
            noFim.emplace(tela->edtEtiqueta->text(), tela->avaliador->pausa_leitura);
    });
    le(codigoLido);
    // The lambda refers to a local variable, so it is disconnected before any assertion can return
    // from here.
    QObject::disconnect(fim);
    const QStringList novas = mensagensTela(desde);
    ASSERT_EQ(novas.size(), 1) << codigoLido << ": " << novas.join(s(" | "));
    EXPECT_TRUE(novas.first().contains(mensagem)) << novas.first();
    ASSERT_TRUE(noFim.has_value());
    EXPECT_TRUE(noFim->first.isEmpty()) << noFim->first.toStdString();
    EXPECT_TRUE(noFim->second);
    m_mensagens << mensagem;
    m_sons << Sound::Error;
}

// Counts fresh readings instead of time: this shows that the screen was still receiving weights
// while it registered nothing, which a silent scale would not prove.
void FaultMatrix::nadaRegistraEm(int leituras)
{
    const qsizetype antes = registradas.size();
    exibidas.clear();
    ASSERT_TRUE(espera([&] { return exibidas.size() >= leituras; }, 30000)) << exibidas.size() << " readings shown";
    EXPECT_EQ(registradas.size(), antes);
}

void FaultMatrix::confirmaRecusado(const QString &mensagem)
{
    const qsizetype desde = mostradas();
    const qsizetype antes = registradas.size();
    tela->btnConfirmaClick();
    ASSERT_TRUE(esperaFimDoRegistro(*tela));
    const QStringList novas = mensagensTela(desde);
    ASSERT_EQ(novas.size(), 1) << novas.join(s(" | "));
    // The whole text must match here, unlike in the other steps, which look for a fragment.
    EXPECT_EQ(novas.first(), mensagem);
    EXPECT_EQ(registradas.size(), antes);
    m_mensagens << mensagem;
    m_sons << Sound::Error;
}

void FaultMatrix::anotaOcorrencia(const char *cod, QChar bandaDaCaixa)
{
    // The band is picked in the box only when no code is in the field.
    if (tela->edtEtiqueta->text().isEmpty())
        tela->cmbBanda->setCurrentText(bandaDaCaixa);
    // The selector shows each code with its name.
    tela->dbcOcorrencia->setCurrentIndex(
        tela->dbcOcorrencia->findText(QString::fromLatin1(cod) + QStringLiteral(" - "), Qt::MatchStartsWith));
    // findText returns -1 for an unknown code, so the selection is checked before the button is
    // pressed. The " - " after the code keeps "1" from matching "10 - ".
    ASSERT_TRUE(tela->dbcOcorrencia->currentText().startsWith(QString::fromLatin1(cod) + QStringLiteral(" - ")));
    const qsizetype desde = mostradas();
    tela->btnAdicionarOcorrenciaClick();
    ASSERT_TRUE(mensagensTela(desde).isEmpty()) << mensagensTela(desde).join(s(" | "));
    // Held until anotaRegistrada attaches it to the next half registered.
    m_pendentes << QString::fromLatin1(cod);
}

bool FaultMatrix::estorna(int k, QChar banda)
{
    // The expected question is built from the rows before the click, because a completed reversal
    // must clear the weighing time it prints. For carcass 0, half A at 180 kg, it holds "lote
    // 9100, seq. 3000 - banda A - 180,0 kg".
    const qsizetype desde = mostradas();
    // The question names the half it undoes: lot, sequence, band, weight, time.
    const QString detalhe = sql(s("SELECT 'Carcaça: lote ' || l.numero_lote || ', seq. ' || r.sequencia_abate || ' - banda %2 - '"
                                  " || replace(to_char(CASE WHEN '%2' = 'A' THEN cp.peso1 ELSE cp.peso2 END, 'FM99990.0'), '.', ',')"
                                  " || ' kg - pesada às '"
                                  " || to_char(CASE WHEN '%2' = 'A' THEN r.data_pesagem_banda_a ELSE r.data_pesagem_banda_b END,"
                                  " 'HH24:MI:SS') FROM karvo_pec.registro_abate r JOIN karvo_pec.lote_abate l ON l.id_lote_abate ="
                                  " r.id_lote_abate JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem"
                                  " WHERE r.id_registro_abate = %1")
                                    .arg(registro(k))
                                    .arg(banda))
                                .toString();
    // The answer is queued before the click, since the question appears while the click is being
    // handled.
    dialogs->answer(karvo::ui::Button::Yes);
    // As the button's click reaches it: an exception is shown by the event dispatch's edge.
    const bool completou = karvo::ui::guarded(tela.get(), [this] { tela->btnEstornarClick(); });
    const QStringList novas = mensagensTela(desde);
    EXPECT_FALSE(novas.isEmpty());
    if (!novas.isEmpty()) {
        EXPECT_EQ(novas.first(), s("Deseja estornar a ultima pesagem?\n") + detalhe);
    }
    m_mensagens << s("Deseja estornar a ultima pesagem?\n") + detalhe;
    // Success needs both: no exception reached the edge, and no box followed the question. Only
    // then does the half leave the model. After a failure it stays expected, and the caller still
    // has to note the failure's text with esperaMensagem.
    if (completou && novas.size() == 1) {
        EXPECT_EQ(tela->lblMensagem->text(), s("Pesagem Estornada .."));
        modelo.erase(QStringLiteral("%1 %2").arg(registro(k)).arg(banda));
    } else {
        m_sons << Sound::Error; // the failure's box, as it appears
    }
    // The reversal stops the scale; the operator starts it again.
    ligaBalanca();
    return completou && novas.size() == 1;
}

void FaultMatrix::esperaReconexaoSemRegistro()
{
    // Both parts are needed: no reconnection wait left to run, and a connection that is really up.
    ASSERT_TRUE(espera([&] { return tela->esperaReconexaoBancoMs() == 0 && db->isConnected(); }, 60000))
        << tela->lblEstadoBanco->text().toStdString();
    ASSERT_TRUE(espera([&] { return mensagensTela().join(QLatin1Char('|')).contains(s("NÃO foi registrada")); }, 10000));
    m_mensagens << s("NÃO foi registrada");
    m_sons << Sound::Error;
    EXPECT_TRUE(tela->edtEtiqueta->text().isEmpty()) << "the code of the lost session must be read again";
    ASSERT_NO_FATAL_FAILURE(ligaBalanca());
}

void FaultMatrix::esperaSegundoNovo()
{
    // greatest ignores nulls, so a carcass with one weighed half counts too. With no weighing at
    // all, '-infinity' makes the comparison true at once.
    ASSERT_TRUE(espera([this] {
        return sql(s("SELECT karvo.agora() > coalesce(max(greatest(data_pesagem_banda_a, data_pesagem_banda_b)), '-infinity')"
                     " FROM karvo_pec.registro_abate WHERE data_abate = current_date"))
                   .toString() == QLatin1String("t");
    }));
}

// Touches the model only: the database must hold the half, but this screen signals nothing and
// plays no sound for it.
void FaultMatrix::pesadaNoutra(int k, QChar banda, double peso, const QString &estacao)
{
    modelo[QStringLiteral("%1 %2").arg(registro(k)).arg(banda)] = Metade{peso, qualidadeDe(k, banda), tara(k), estacao, {}};
}

// Runs this same test binary again, limited to one test that takes its input from the environment.
// The wait blocks, so this screen handles no events meanwhile. The model is not changed here; the
// caller notes the half with pesadaNoutra.
bool FaultMatrix::pesaNoutraEstacao(int id, const QString &estacao, const QString &cod, double peso)
{
    cadastraEstacao(id, estacao);
    QProcess outra;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("KARVO_OTHER_STATION_DATABASE"), tdb->name());
    env.insert(s("KARVO_OTHER_STATION"), estacao);
    env.insert(s("KARVO_OTHER_STATION_CODE"), cod);
    env.insert(s("KARVO_OTHER_STATION_WEIGHT"), QString::number(peso));
    outra.setProcessEnvironment(env);
    outra.setProcessChannelMode(QProcess::MergedChannels);
    outra.start(QCoreApplication::applicationFilePath(), {s("--gtest_filter=FaultMatrixOtherStation.RegistersItsCode")});
    if (!outra.waitForFinished(60000)) {
        ADD_FAILURE() << "the other station did not end";
        outra.kill();
        outra.waitForFinished(5000);
        return false;
    }
    // The child's exit code is nonzero when its test fails, and its merged output then explains
    // why.
    if (outra.exitCode() != 0)
        ADD_FAILURE() << outra.readAll().toStdString();
    return outra.exitCode() == 0;
}

QStringList FaultMatrix::metadesEsperadas() const
{
    QStringList out;
    for (const auto &[chave, m] : modelo) {
        QStringList oc = m.ocorrencias;
        // Sorted by code, as the query's string_agg orders them, so the order in which they were
        // noted does not matter.
        oc.sort();
        out << QStringLiteral("%1 peso %2 qualidade %3 tara %4 %5 ocorrencias %6")
                   .arg(chave)
                   .arg(m.peso)
                   .arg(m.qualidade)
                   .arg(m.tara)
                   .arg(m.terminal, oc.join(QLatin1Char(',')));
    }
    return out;
}

// Splits each record into its two bands and keeps those with a weighing time. The left joins keep
// a half whose weighing row is missing, with "-" in place of its values, so it shows up as a
// difference instead of vanishing. The query uses a connection of its own and therefore sees only
// what was committed.
QStringList FaultMatrix::metadesObtidas() const
{
    // One line per weighed half of the run's carcasses.
    QStringList out = linhas(s(R"(
SELECT h.id_registro_abate || ' ' || h.banda || ' peso ' || coalesce(h.peso::float8::text, '-')
       || ' qualidade ' || coalesce(h.qualidade::text, '-') || ' tara ' || coalesce(cp.tara::float8::text, '-')
       || ' ' || coalesce(h.terminal, '-') || ' ocorrencias '
       || coalesce((SELECT string_agg(oq.codigo, ',' ORDER BY oq.codigo COLLATE "C")
                      FROM karvo_pec.registro_abate_ocorrencia o
                      JOIN karvo_pec.ocorrencia_qualidade oq ON oq.id_ocorrencia_qualidade = o.id_ocorrencia_qualidade
                     WHERE o.id_registro_abate = h.id_registro_abate AND o.banda = h.banda), '')
  FROM (SELECT r.id_registro_abate, r.id_carcaca_pesagem, 'A' AS banda, r.nome_terminal_banda_a AS terminal,
               cp.peso1 AS peso, cp.id_qualidade_carcaca AS qualidade
          FROM karvo_pec.registro_abate r LEFT JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
         WHERE r.data_pesagem_banda_a IS NOT NULL
        UNION ALL
        SELECT r.id_registro_abate, r.id_carcaca_pesagem, 'B', r.nome_terminal_banda_b, cp.peso2, cp.id_qualidade_carcaca_b
          FROM karvo_pec.registro_abate r LEFT JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
         WHERE r.data_pesagem_banda_b IS NOT NULL) h
  LEFT JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = h.id_carcaca_pesagem
 WHERE h.id_registro_abate >= %1)")
                                 .arg(kPrimeiroRegistro));
    out.sort();
    return out;
}

void FaultMatrix::corrida()
{
    const QChar A = QLatin1Char('A'), B = QLatin1Char('B');
    const int primeira = nova();
    // The first carcass has index 0 and tare 2.5, so the halves are expected at 180 and 173.5.
    ASSERT_NO_FATAL_FAILURE(pesa(primeira, A, 182.5));
    ASSERT_NO_FATAL_FAILURE(pesa(primeira, B, 176));
    GetParam().injeta(*this);
    // An assertion that fails inside the row's function returns only from that function, so the
    // run has to stop itself here.
    if (HasFatalFailure())
        return;
    // A fresh carcass on the same screen shows that the station still works after the fault. Its
    // index, and so its tare, depends on how many carcasses the row has taken.
    const int seguinte = nova();
    ASSERT_NO_FATAL_FAILURE(pesa(seguinte, A, 190.5));
    ASSERT_NO_FATAL_FAILURE(pesa(seguinte, B, 185));
    confere();
}

void FaultMatrix::confere()
{
    // The database: exactly the halves of the model, with their weight, quality, tare,
    // workstation and occurrences.
    QStringList esperadas = metadesEsperadas();
    esperadas.sort();
    EXPECT_EQ(metadesObtidas(), esperadas);
    // Each once: one DIF row per carcass with a weighed half and none for the others, one
    // weighing row per such carcass (created in the run), each named by one record, and no
    // occurrence left without its record.
    QStringList comMetade;
    // A key such as "3000000 A" is cut at the space, so two halves of one carcass leave a single
    // record id.
    for (const auto &[chave, m] : modelo)
        if (!comMetade.contains(chave.section(QLatin1Char(' '), 0, 0)))
            comMetade << chave.section(QLatin1Char(' '), 0, 0);
    QStringList linhasDif = linhas(s("SELECT id_registro_abate || ':' || count(*) FROM karvo_pec.registro_abate_dif"
                                     " WHERE id_registro_abate >= %1 GROUP BY id_registro_abate")
                                       .arg(kPrimeiroRegistro));
    // Both lists are sorted as text, which keeps them in step without relying on the order of the
    // query.
    linhasDif.sort();
    comMetade.sort();
    EXPECT_EQ(linhasDif,
              [&] {
                  QStringList l;
                  for (const QString &r : comMetade)
                      l << r + s(":1");
                  return l;
              }());
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.carcaca_pesagem WHERE id_carcaca_pesagem > %1").arg(m_ultimaPesagemAntes)).toInt(),
              comMetade.size());
    // Catches a weighing row that no record names, or that two records share; the total above
    // would not reveal either by itself.
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.carcaca_pesagem cp WHERE cp.id_carcaca_pesagem > %1 AND"
                    " (SELECT count(*) FROM karvo_pec.registro_abate r WHERE r.id_carcaca_pesagem = cp.id_carcaca_pesagem) <> 1")
                      .arg(m_ultimaPesagemAntes))
                  .toInt(),
              0);
    EXPECT_EQ(sql(s("SELECT count(*) FROM karvo_pec.registro_abate_ocorrencia WHERE id_registro_abate IS NULL")).toInt(), 0);
    // Each registration of this station signalled once, in order.
    EXPECT_EQ(registradas, m_registros);

    // The operator's messages, in order.
    const QStringList vistas = mensagensTela();
    // The counts must agree before the texts are compared pairwise, which also keeps the index
    // within m_mensagens. Each step may have noted only a fragment, hence contains and not
    // equality.
    bool iguais = vistas.size() == m_mensagens.size();
    for (qsizetype i = 0; iguais && i < vistas.size(); ++i)
        iguais = vistas[i].contains(m_mensagens[i]);
    EXPECT_TRUE(iguais) << "messages seen:\n  " << vistas.join(s("\n  ")).toStdString() << "\nexpected (starts):\n  "
                        << m_mensagens.join(s("\n  ")).toStdString();

    // The sounds asked for: one per registration and per failed step.
    QStringList tocados, esperados;
    for (Sound som : std::as_const(m_sink.tocados))
        tocados << nome(som);
    for (Sound som : std::as_const(m_sons))
        esperados << nome(som);
    EXPECT_EQ(tocados, esperados);
    // Each error sound is asked for as its box appears: the box shown right after it, one box
    // per sound.
    const auto todas = dialogs->shown();
    std::map<qsizetype, Sound> somDaCaixa;
    for (qsizetype i = 0; i < m_sink.tocados.size(); ++i) {
        if (m_sink.tocados[i] != Sound::Error)
            continue;
        // With two boxes shown before the sound, the recorded value is 2, the index of the third
        // box, which is the one that must follow.
        const qsizetype caixa = m_sink.caixas[i];
        EXPECT_LT(caixa, todas.size()) << "error sound " << i << " with no box after it";
        EXPECT_FALSE(somDaCaixa.count(caixa)) << "two error sounds for the box " << caixa;
        somDaCaixa[caixa] = Sound::Error;
    }
    // And each refusal or failure box came with it (a warning that the half was recorded after
    // all comes with the confirmation instead).
    for (qsizetype i = 0; i < m_sink.tocados.size(); ++i)
        if (m_sink.tocados[i] == Sound::Ok && !somDaCaixa.count(m_sink.caixas[i]))
            somDaCaixa[m_sink.caixas[i]] = Sound::Ok;
    // Walks through all boxes, the label generator's included. One that reports an error needs an
    // error sound of its own, a warning is content with either sound, and other boxes, such as a
    // question, are not checked.
    for (qsizetype c = 0; c < todas.size(); ++c) {
        const auto &caixa = todas[c];
        const bool erro = caixa.icon == karvo::ui::Icon::Error || caixa.kind == QLatin1String("TF_Erro") ||
                          caixa.kind == kMensagemEtiqueta;
        if (erro) {
            EXPECT_TRUE(somDaCaixa.count(c) && somDaCaixa[c] == Sound::Error) << "no error sound with " << caixa.text;
        } else if (caixa.icon == karvo::ui::Icon::Warning) {
            EXPECT_TRUE(somDaCaixa.count(c)) << "no sound with " << caixa.text;
        }
    }
}
