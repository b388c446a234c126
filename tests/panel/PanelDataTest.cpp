// What the panel reads of the plant database, as the operator's login sees it: the day's halves
// that still owe a report or a label and what can be done with each, a half's history in the
// order it happened (the reading's bytes, the weighing row, each report with its calls, each
// print and copy), the halves a badge, a sequence or a label names, the day's totals and their
// CSV, and the printable page.

#include "panel/DayTotals.h"
#include "panel/HalfHistory.h"
#include "panel/HistoryPage.h"
#include "panel/PanelFormats.h"
#include "panel/PendingHalves.h"
#include "panel/ReadableBytes.h"

#include "delivery/PendingWork.h"
#include "platform/db/Database.h"
#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace karvo::panel;
using namespace karvo::delivery;
using karvo::db::Database;
using karvo::test::TestDatabase;

// Portuguese text and SQL here are UTF-8 literals, so they are decoded explicitly; a Latin-1
// conversion would break words such as "Crachá" and the comparisons that use them.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// The length is given so that the array holds exactly the framed reading: one STX byte, the eight
// characters S0001865 and one ETX byte, 10 in all, without the literal's terminating zero.
const QByteArray kLeitura("\x02S0001865\x03", 10);

// GoogleTest builds a new fixture for each TEST_F, so each test has its own TestDatabase and
// connection. The helpers bring a half to a given state by the delivery steps themselves (record
// the registration, claim an item, record its outcome), and the tests then read the result through
// the panel's functions.
class PanelData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connection must be open before a helper can use it. The day comes from the server's
        // current_date and not from this machine's clock, because the days it is compared with are
        // the database's.
        db = std::make_unique<Database>(QString());
        karvo::test::openAsStation(*db, tdb);
        hoje = QDate::fromString(tdb.scalar(s("SELECT current_date::text")).toString(), Qt::ISODate);
    }

    // A registration at DEMO-DIF of a demo half weighed there (records 100133..100135, half A) or
    // of both halves' carcass 100121 (half B), owing its classification and label.
    qint64 registra(double registro, const char *banda, bool pesos = false)
    {
        // The registration starts with one reading, one weight and a label owed; the weights
        // report is owed only when pesos is set. The lot is read from the database, so the helper
        // needs a record that exists there.
        Registration r;
        r.idRegistroAbate = registro;
        r.idLoteAbate = tdb.scalar(s("SELECT id_lote_abate FROM karvo_pec.registro_abate WHERE id_registro_abate = %1").arg(registro))
                            .toDouble();
        // The demo data pairs each record with a weighing row 100000 higher: record 100133 gives
        // 200000 + 133 = 200133, the number the history test expects under "Linha de pesagem".
        r.idCarcacaPesagem = 200000 + (registro - 100000);
        r.banda = QString::fromLatin1(banda);
        r.peso = 184.0;
        r.dataAbate = hoje;
        r.codigoEmpresa = 1;
        r.workstation = s("DEMO-DIF");
        r.scaleReading = kLeitura;
        r.classification = true;
        r.weights = pesos;
        r.label = true;
        r.labelLayout = 500;
        r.labelPort = s("127.0.0.1:9100");
        return record(*db, r);
    }
    // Kind alone does not identify a classification, since one registration can owe it for two
    // service bands, as the one for 100121 does. For other kinds the band is ignored. Items
    // already delivered or printed are found too, which lets a test ask for a copy of a printed
    // label.
    WorkItem item(qint64 registration, Kind kind, int band = 1)
    {
        for (const WorkItem &w : registrationWork(*db, registration))
            if (w.kind == kind && (kind != Kind::Classification || w.serviceBand == band))
                return w;
        // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a WorkItem. The test is marked failed and goes on with an
        // empty item.
        ADD_FAILURE() << "no such item";
        return {};
    }
    void entrega(const WorkItem &w, ReportOutcome::Kind kind, const QString &texto)
    {
        // The claim and its outcome share one transaction, so the claimed row and what became of
        // it are committed together.
        db->startTransaction();
        const auto claimed = claimReportRow(*db, w.id);
        ASSERT_TRUE(claimed);
        // A delivered report counts 1 attempt and any other outcome 3. The text becomes the
        // service's answer on delivery and the error otherwise, so exactly one of the two fields
        // is filled.
        recordReport(*db, *claimed,
                     ReportOutcome{kind, kind == ReportOutcome::Kind::Delivered ? 1 : 3,
                                   kind == ReportOutcome::Kind::Delivered ? texto : QString(),
                                   kind == ReportOutcome::Kind::Delivered ? QString() : texto},
                     30, 900);
        db->commit();
    }
    // One call of the traceability client's log, written as the client writes it, by a session
    // that names the owed report it delivers (0: none).
    void chamada(qint64 workId, const char *situacao, const char *envio, const char *retorno)
    {
        // The last argument, false, makes the setting last for the session instead of the current
        // transaction, so the CALL that follows still finds it. With workId 0 the id left by an
        // earlier call is replaced, and the next log row names no owed report.
        db->execute(s("SELECT set_config('pkg_integracao_log.v_id_pesagem_dif_entrega', :id, false)"),
                    {{s("id"), workId ? QString::number(workId) : QString()}});
        // The description is the same for every call, even one made for no owed report. What ties
        // a row to a half in these tests is therefore the session setting above, not the sequence
        // 133 in the text.
        db->execute(s("CALL pkg_integracao_log.inserir_log_ecotrace(2, '01/01/2027  10:00:00', 'Lote 1 - Sequêncial 133 - Banda 1',"
                      " 2, :situacao, :envio, :retorno, 'mensagem')"),
                    {{s("situacao"), s(situacao)}, {s("envio"), s(envio)}, {s("retorno"), s(retorno)}});
    }
    void imprime(qint64 labelId, State state, const QByteArray &bytes, const QString &copyReason = {})
    {
        // An empty reason takes the label's first print; a reason given makes it a copy. Both give
        // a claimed print, so the outcome is recorded the same way below.
        const auto print = copyReason.isEmpty() ? claimLabel(*db, labelId, s("DEMO-DIF"), 0)
                                                : claimReprint(*db, labelId, copyReason, s("DEMO-DIF"), 0);
        ASSERT_TRUE(print);
        // A confirmed print carries no message; any other state is stored with the paused-printer
        // text. The bytes are stored in both cases, since the history shows them even for a print
        // that was not confirmed.
        recordPrint(*db, *print, PrintOutcome{state, state == State::Printed ? QString() : s("a impressora está em pausa"), bytes});
    }
    FoundHalf metade(double registro, const char *banda)
    {
        // The label number is R and the record padded to 13 digits: 100133 becomes R0000000100133.
        // The cast to qint64 selects the integer overload of arg, whose third argument is the
        // number base.
        const QList<FoundHalf> found = findHalves(*db, SearchKind::Label, s("R%1").arg(qint64(registro), 13, 10, QLatin1Char('0')),
                                                  hoje, 1);
        // A label number names the whole carcass and can return both halves, so the half wanted is
        // picked by its letter.
        for (const FoundHalf &h : found)
            if (h.banda == QLatin1String(banda))
                return h;
        ADD_FAILURE() << "half not found";
        return {};
    }

    // Members are destroyed in reverse order of declaration, so db goes before tdb, the database
    // it is connected to. Keep tdb declared first.
    TestDatabase tdb;
    std::unique_ptr<Database> db;
    QDate hoje;
    PanelFormats pt{1};
};

TEST(ReadableBytesTest, PrintableTextStaysAndEveryOtherByteIsNamed)
{
    // CR LF becomes one line break, while a CR alone is named, because it would otherwise vanish
    // from the text. Valid UTF-8 such as é stays, but a stray 0xC3 is shown as <xC3>. Arrays with
    // control or broken bytes give their length, as a zero byte would end a plain C string.
    const struct
    {
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {kLeitura, "<STX>S0001865<ETX>"},
        {QByteArray("^XA\r\n^FDFrigorífico^FS\n^XZ\r\n"), "^XA\n^FDFrigorífico^FS\n^XZ\n"},
        {QByteArray("a\rb\tc\x7f", 6), "a<CR>b\tc<DEL>"},
        {QByteArray("\x00\x1b\xff\xc3", 4), "<NUL><ESC><xFF><xC3>"},
        {QByteArray("\xe2\x80\x8b|\xc3\xa9", 6), "<xE2><x80><x8B>|é"}, // a zero-width space is not shown as nothing
        {QByteArray(), ""},
    };
    // The failure message gives the input in hex, because the control bytes under test would not
    // be readable in the output.
    for (const auto &c : cases)
        EXPECT_EQ(readableBytes(c.bytes), s(c.expected)) << c.bytes.toHex().constData();
}

TEST(PanelFormatsTest, TheHistorysTimesKeepTheirSecondsInEveryLanguage)
{
    // Each part below ten shows whether it is padded: 5 January, 9:07:03 must read 05/01/2027
    // 09:07:03. The date keeps this form in languages 1 to 3; only the number's separators change.
    const QDateTime t(QDate(2027, 1, 5), QTime(9, 7, 3));
    for (const auto &[language, kg] : {std::pair{1, "1.234,5"}, {2, "1.234,5"}, {3, "1,234.5"}}) {
        const PanelFormats f(language);
        EXPECT_EQ(f.dateTime(t), s("05/01/2027 09:07:03")) << language;
        EXPECT_EQ(f.number(1234.5, 1), s(kg)) << language;
    }
    // An invalid time gives empty text, not a zero date.
    EXPECT_EQ(PanelFormats(1).dateTime(QDateTime()), QString());
}

TEST_F(PanelData, TheDaysListHasEachHalfThatStillOwesWithWhatCanBeDone)
{
    // Half A of 133: its report failed its attempts, its label was sent and not confirmed.
    const qint64 r133 = registra(100133, "A");
    entrega(item(r133, Kind::Classification), ReportOutcome::Kind::Failed, s("Erro 500"));
    // A label that was sent but not confirmed still counts as owed, so the half stays listed and
    // is offered a reprint.
    imprime(item(r133, Kind::Label).id, State::NotConfirmed, "^XA^XZ");
    // Half B of 121: band 1 delivered, band 2 sent without an answer, weights not tried yet,
    // label still owed.
    const qint64 r121 = registra(100121, "B", true);
    entrega(item(r121, Kind::Classification, 1), ReportOutcome::Kind::Delivered, s("{\"success\":true}"));
    entrega(item(r121, Kind::Classification, 2), ReportOutcome::Kind::NoAnswer, s("tempo esgotado"));
    // Half A of 134 owes nothing any more.
    const qint64 r134 = registra(100134, "A");
    entrega(item(r134, Kind::Classification), ReportOutcome::Kind::Delivered, s("ok"));
    imprime(item(r134, Kind::Label).id, State::Printed, "^XA^XZ");

    QStringList listed;
    // The station is asked for in lower case although the registrations carry DEMO-DIF, so this
    // also checks that its name is matched without regard to case.
    for (const PendingHalf &h : pendingHalves(*db, s("demo-dif"), hoje)) {
        listed << halfName(h.numeroLote, h.sequenciaAbate, h.banda, h.cracha);
        for (const WorkItem &w : h.items) {
            const ItemAction a = actionFor(w);
            // Each item is flattened to "title | state | action". Only the state's text up to its
            // first comma is kept, so the expected lines do not depend on the details that follow
            // it. The confirmation mark is added when a resend could reach the service twice.
            listed << QStringLiteral("  %1 | %2 | %3%4")
                          .arg(itemTitle(w), itemState(w, pt).section(QLatin1Char(','), 0, 0),
                               a == ItemAction::Resend ? s("reenviar") : a == ItemAction::Reprint ? s("reimprimir") : s("-"),
                               resendNeedsConfirmation(w) ? s(" (confirmar)") : QString());
        }
    }
    const QString lote133 = tdb.scalar(s("SELECT l.numero_lote FROM karvo_pec.lote_abate l JOIN karvo_pec.registro_abate r"
                                         " USING (id_lote_abate) WHERE r.id_registro_abate = 100133")).toString();
    const QString lote121 = tdb.scalar(s("SELECT l.numero_lote FROM karvo_pec.lote_abate l JOIN karvo_pec.registro_abate r"
                                         " USING (id_lote_abate) WHERE r.id_registro_abate = 100121")).toString();
    // Half 133 comes before 121, the order of registration and not of sequence number. Band 1 of
    // 121 is absent because it was delivered, and 134 because nothing of it is owed. Items not yet
    // tried offer no action, shown as "-".
    EXPECT_EQ(listed, (QStringList{s("Lote %1 - Seq. 133 - Banda A - Crachá 1133").arg(lote133),
                                   s("  Classificação banda 1 | Falhou (3 tentativas) | reenviar"),
                                   s("  Etiqueta | Enviada sem confirmação | reimprimir"),
                                   s("Lote %1 - Seq. 121 - Banda B - Crachá 1121").arg(lote121),
                                   s("  Classificação banda 2 | Sem resposta: o serviço pode ter recebido: tempo esgotado | "
                                     "reenviar (confirmar)"),
                                   s("  Pesos | Pendente: a enviar | -"),
                                   s("  Etiqueta | Aguardando impressão | -")}));
    // Another station sees none of these halves: the list belongs to the workstation that
    // registered them.
    EXPECT_TRUE(pendingHalves(*db, s("DIF-02"), hoje).isEmpty());
}

TEST_F(PanelData, AHalfsHistoryTellsWhatHappenedToItInOrder)
{
    const qint64 r = registra(100133, "A");
    const WorkItem relatorio = item(r, Kind::Classification);
    const WorkItem etiqueta = item(r, Kind::Label);
    // Two rounds of the report: three failed calls, then one answered.
    chamada(relatorio.id, "Falha na Execução", "{\"nr_banda\":1}", "{\"msg\":\"Erro 500\",\"success\":false}");
    entrega(relatorio, ReportOutcome::Kind::Failed, s("Erro 500"));
    chamada(relatorio.id, "Executada", "{\"nr_banda\":1}", "{\"msg\":\"recebido\",\"success\":true}");
    entrega(relatorio, ReportOutcome::Kind::Delivered, s("{\"msg\":\"recebido\",\"success\":true}"));
    // A call made for no owed report (another screen's) is not the half's.
    chamada(0, "Executada", "{\"outra\":1}", "{\"msg\":\"de outra tela\",\"success\":true}");
    // The label was held by a paused printer; the supervisor asked for a copy.
    const QByteArray bytes("^XA\r\n^FDLOTE 2401^FS\r\n^XZ\r\n");
    imprime(etiqueta.id, State::NotConfirmed, bytes);
    // The copy sends the same bytes as the first print; what sets the two entries apart is the
    // reason, which makes this one a reprint.
    imprime(etiqueta.id, State::Printed, bytes, s("Etiqueta não saiu"));

    const HalfHistory h = halfHistory(*db, metade(100133, "A"), pt);
    QStringList titles;
    for (const HistoryEntry &e : h.entries)
        titles << e.title;
    // Three calls were logged but two are expected, since the one made with id 0 names no owed
    // report. The order is checked by title because entries may share the same time.
    EXPECT_EQ(titles, (QStringList{s("Leitura registrada"), s("Pesagem (como está gravada)"),
                                   s("Relatório: Classificação banda 1"), s("Etiqueta"), s("Chamada ao serviço: EnviaClassificacaoAbate"),
                                   s("Chamada ao serviço: EnviaClassificacaoAbate"), s("Impressão da etiqueta"),
                                   s("Cópia da etiqueta (reimpressão)")}));
    // Equal times are allowed, as steps this close together can fall on the same instant; only
    // going backwards is an error.
    for (int i = 1; i < h.entries.size(); ++i)
        EXPECT_LE(h.entries[i - 1].at, h.entries[i].at) << i;
    // This must stop the test and not just fail it, because the checks below index entries up to
    // 7.
    ASSERT_EQ(h.entries.size(), 8);

    // A label that is missing gives an empty string, so a comparison with non-empty text fails
    // instead of reading past the fields.
    const auto valor = [](const HistoryEntry &e, const char *label) {
        for (const auto &[l, v] : e.fields)
            if (l == QString::fromUtf8(label))
                return v;
        return QString();
    };
    const QString login = tdb.scalar(s("SELECT usuario FROM karvo_pec.pesagem_dif_registro WHERE id_pesagem_dif_registro = %1").arg(r))
                              .toString();
    // Without this check an empty login would equal the empty text that valor gives for a missing
    // "Pedida por", and the comparison below would pass for nothing.
    ASSERT_FALSE(login.isEmpty());
    EXPECT_TRUE(h.entries[0].hasBytes);
    EXPECT_EQ(h.entries[0].bytes, kLeitura);
    EXPECT_EQ(valor(h.entries[0], "Peso"), s("184,0 kg"));
    EXPECT_EQ(valor(h.entries[1], "Linha de pesagem"), s("200133"));
    EXPECT_EQ(valor(h.entries[2], "Situação"), s("Entregue"));
    // The attempts add up over the rounds: 3 from the failed round and 1 from the delivered one
    // make 4 in 2 rounds. The state and the answer are those of the last round.
    EXPECT_EQ(valor(h.entries[2], "Tentativas"), s("4 em 2 rodada(s)"));
    EXPECT_EQ(valor(h.entries[2], "Resposta"), s("{\"msg\":\"recebido\",\"success\":true}"));
    ASSERT_TRUE(h.entries[2].work);
    EXPECT_EQ(h.entries[2].work->id, relatorio.id);
    EXPECT_EQ(valor(h.entries[4], "Resposta"), s("{\"msg\":\"Erro 500\",\"success\":false}"));
    EXPECT_EQ(valor(h.entries[5], "Situação"), s("Executada"));
    EXPECT_EQ(valor(h.entries[6], "Resultado"), s("Enviada sem confirmação, pode estar faltando"));
    EXPECT_EQ(h.entries[6].bytes, bytes);
    EXPECT_EQ(valor(h.entries[7], "Motivo"), s("Etiqueta não saiu"));
    EXPECT_EQ(valor(h.entries[7], "Pedida por"), login);
    EXPECT_EQ(valor(h.entries[7], "Resultado"), s("Impressa"));
    ASSERT_TRUE(h.entries[3].work);
    // A label whose copy has been printed can still be copied again, so the action stays a
    // reprint.
    EXPECT_EQ(actionFor(*h.entries[3].work), ItemAction::Reprint);

    // Weighed again after a reversal: the first registration, its reversal, then the second.
    tdb.exec(s("UPDATE karvo_pec.pesagem_dif_registro SET estornado_em = date_trunc('second', clock_timestamp()::timestamp),"
               " usuario_estorno = 'sup', terminal_estorno = 'DEMO-DIF' WHERE id_pesagem_dif_registro = %1").arg(r));
    registra(100133, "A");
    titles.clear();
    for (const HistoryEntry &e : halfHistory(*db, metade(100133, "A"), pt).entries)
        titles << e.title;
    // The first registration now fills places 0 to 6: reading, report, label, two calls, print and
    // copy. The reversal follows at 7 and the second reading at 8.
    EXPECT_EQ(titles.indexOf(s("Estorno")), 7) << titles.join(s(" / ")).toStdString();
    EXPECT_EQ(titles.lastIndexOf(s("Leitura registrada")), 8);
    // Finding the first such title at 9 also shows that none is left under the first registration:
    // there is one weighing row, and it moves to the newest registration.
    EXPECT_EQ(titles.indexOf(s("Pesagem (como está gravada)")), 9) << "the row as it stands is the latest registration's";
    // The 10 entries up to the weighing row are followed by the second registration's own report
    // and label, which makes 12.
    EXPECT_EQ(titles.size(), 12);
}

TEST_F(PanelData, ABadgeASequenceOrALabelFindsItsHalves)
{
    registra(100139, "A"); // registered (not weighed by the demo): found by its registration
    // The expected text lists record and half, with * when the half was weighed. Spaces around a
    // badge are dropped, and a letter at its end narrows the search to that half, while the bare
    // number 1121 finds both. "12x" must find nothing instead of being read as 12.
    const struct
    {
        SearchKind kind;
        const char *text;
        const char *expected;
    } cases[] = {
        {SearchKind::Badge, "1121", "100121A* 100121B*"},
        {SearchKind::Badge, "  1121XXXXXXXXB ", "100121B*"},
        {SearchKind::Badge, "1133XXXXXXXXA", "100133A*"},
        {SearchKind::Badge, "1139", "100139A"},
        {SearchKind::Badge, "1140", ""},           // entered nowhere
        {SearchKind::Badge, "1001", ""},           // classified on the line, never at the DIF
        {SearchKind::Sequence, "127", "100127A*"},  // half B not weighed yet
        {SearchKind::Sequence, "12x", ""},
        {SearchKind::Label, "R0000000100121", "100121A* 100121B*"},
        {SearchKind::Label, "RA00000100121", ""},   // a badge, not a label
    };
    for (const auto &c : cases) {
        QStringList found;
        for (const FoundHalf &h : findHalves(*db, c.kind, s(c.text), hoje, 1))
            found << QStringLiteral("%1%2%3").arg(qint64(h.idRegistroAbate)).arg(h.banda, h.weighed ? s("*") : QString());
        EXPECT_EQ(found.join(QLatin1Char(' ')), s(c.expected)) << c.text;
    }
    // Another day's badge is not today's; company 2's badges are not company 1's.
    EXPECT_TRUE(findHalves(*db, SearchKind::Badge, s("1121"), hoje.addDays(-1), 1).isEmpty());
    // The same badge and day under company 2 find nothing, so badge numbers are unique only within
    // a company.
    EXPECT_TRUE(findHalves(*db, SearchKind::Badge, s("1121"), hoje, 2).isEmpty());
    // Digits alone are taken for a sequence and R with 13 digits for a label. The R is not enough:
    // RA00000100121 has a letter in second place and is taken for a badge.
    EXPECT_EQ(guessSearchKind(s("R0000000100121")), SearchKind::Label);
    EXPECT_EQ(guessSearchKind(s("127")), SearchKind::Sequence);
    EXPECT_EQ(guessSearchKind(s("1121XXXXXXXXA")), SearchKind::Badge);
    EXPECT_EQ(guessSearchKind(s("RA00000100121")), SearchKind::Badge);
}

TEST_F(PanelData, TheDaysTotalsPerLotDestinationAndReasonAndTheirCsv)
{
    // DEMO-DIF's halves: A of 133..135 and half B of 127 (its row made by DIF-02, the half weighed
    // here); DIF-02's halves are not counted here. A reversed half no longer counts.
    tdb.exec(s(R"(
UPDATE karvo_pec.tipificacao_gado SET descricao = '=Sequestro; câmara 2' WHERE id_tipificacao_gado = 2;
UPDATE karvo_pec.registro_abate SET id_lote_abate = 802 WHERE id_registro_abate = 100127;
UPDATE karvo_pec.carcaca_pesagem SET peso1 = 100.0, id_tipificacao_gado = 1 WHERE id_carcaca_pesagem = 200133;
UPDATE karvo_pec.carcaca_pesagem SET peso1 = 150.5, id_tipificacao_gado = 2 WHERE id_carcaca_pesagem = 200134;
UPDATE karvo_pec.carcaca_pesagem SET peso1 = 200.25, id_tipificacao_gado = 2 WHERE id_carcaca_pesagem = 200135;
UPDATE karvo_pec.carcaca_pesagem SET peso2 = 90.0, id_tipificacao_gado_b = 1 WHERE id_carcaca_pesagem = 200127;
UPDATE karvo_pec.registro_abate SET data_pesagem_banda_b = data_pesagem_banda_a, classificado_dif_banda_b = 1,
       nome_terminal_banda_b = 'DEMO-DIF' WHERE id_registro_abate = 100127;
UPDATE karvo_pec.registro_abate_dif SET id_motivo_entrada_dif = 1 WHERE id_registro_abate IN (100133, 100127);
UPDATE karvo_pec.registro_abate_dif SET id_motivo_entrada_dif = 2 WHERE id_registro_abate IN (100134, 100135);
)"));
    const QString motivo1 = tdb.scalar(s("SELECT descricao_motivo_entrada_dif FROM karvo_pec.motivo_entrada_dif WHERE id_motivo_entrada_dif = 1")).toString();
    const QString destino1 = tdb.scalar(s("SELECT descricao FROM karvo_pec.tipificacao_gado WHERE id_tipificacao_gado = 1")).toString();

    // The weights set above are 100, 150.5 and 200.25 for half A of 133 to 135 and 90 for half B
    // of 127, 540.75 in all. Such fractions are exact in binary, so the sums can be compared for
    // equality.
    const DayTotals t = dayTotals(*db, s("DEMO-DIF"), hoje, 1);
    EXPECT_EQ(t.all, (TotalLine{s("Total"), 4, 540.75}));
    EXPECT_EQ(dayTotals(*db, s("demo-dif"), hoje, 1).all, t.all);
    // 133..135 are lot 2403; 127 was moved to lot 2402.
    EXPECT_EQ(t.byLot, (QList<TotalLine>{{s("2402"), 1, 90.0}, {s("2403"), 3, 450.75}}));
    // Descriptions in the database's collation: compared in a fixed order here.
    QList<TotalLine> destinos = t.byDestination;
    // The two destinations weigh 350.75 and 190 kg, so sorting by weight, heaviest first, gives
    // one order whatever the collation.
    std::sort(destinos.begin(), destinos.end(), [](const TotalLine &a, const TotalLine &b) { return a.kg > b.kg; });
    EXPECT_EQ(destinos, (QList<TotalLine>{{s("=Sequestro; câmara 2"), 2, 350.75}, {destino1, 2, 190.0}}));
    EXPECT_EQ(t.byReason.size(), 2);

    const QString dia = hoje.toString(s("dd/MM/yyyy"));
    // Language 1 separates fields with a semicolon and writes a decimal comma. Weights are rounded
    // to one decimal here: lot 2403's 450.75 becomes 450,8.
    QStringList expected{s("Dia;Estação;Total por;Item;Meias-carcaças;Peso (kg)"),
                         s("%1;DEMO-DIF;Lote;2402;1;90,0").arg(dia), s("%1;DEMO-DIF;Lote;2403;3;450,8").arg(dia)};
    // The rows are expected in the order the totals have them, and the weight tells which
    // destination a row is. The description starting with = gets an apostrophe, so that a
    // spreadsheet takes it as text and not as a formula, and the quotes are needed for the
    // semicolon inside it.
    for (const TotalLine &l : t.byDestination)
        expected << (l.kg > 300 ? s("%1;DEMO-DIF;Destino;\"'=Sequestro; câmara 2\";2;350,8").arg(dia)
                                : s("%1;DEMO-DIF;Destino;%2;2;190,0").arg(dia, destino1));
    for (const TotalLine &l : t.byReason)
        expected << s("%1;DEMO-DIF;Motivo;%2;%3;%4").arg(dia, l.item).arg(l.halves).arg(l.item == motivo1 ? s("190,0") : s("350,8"));
    expected << s("%1;DEMO-DIF;Total;;4;540,8").arg(dia);
    // Every line ends in CR LF, the last one included.
    EXPECT_EQ(totalsCsv(t, pt), expected.join(s("\r\n")) + s("\r\n"));
    // Language 3 separates with commas and writes a decimal point. The same description now needs
    // no quotes, as it holds no comma, but it keeps its apostrophe.
    EXPECT_TRUE(totalsCsv(t, PanelFormats(3)).contains(s("%1,DEMO-DIF,Destino,'=Sequestro; câmara 2,2,350.8\r\n").arg(dia)));

    // The reversal of half A of 135 takes it out of the totals.
    tdb.exec(s("UPDATE karvo_pec.registro_abate SET data_pesagem_banda_a = NULL, classificado_dif = NULL WHERE id_registro_abate = 100135"));
    // Without the 200.25 kg of 135, the total goes from 540.75 to 340.5 and from 4 halves to 3.
    EXPECT_EQ(dayTotals(*db, s("DEMO-DIF"), hoje, 1).all, (TotalLine{s("Total"), 3, 340.5}));
    // A station with no weighings still gets a total line, with zeros, but no lines per lot.
    const DayTotals vazio = dayTotals(*db, s("DIF-09"), hoje, 1);
    EXPECT_EQ(vazio.all, (TotalLine{s("Total"), 0, 0}));
    EXPECT_TRUE(vazio.byLot.isEmpty());
}

TEST_F(PanelData, ThePrintedPageHoldsEveryEntryWithItsBytesAsText)
{
    const qint64 r = registra(100133, "A");
    imprime(item(r, Kind::Label).id, State::Printed, QByteArray("^XA\r\n^FDLOTE 2403^FS\r\n^XZ\r\n"));
    // The reason holds <, > and & on purpose: if the page took it as markup, "<dobrada>" would
    // disappear from the print.
    imprime(item(r, Kind::Label).id, State::Printed, QByteArray("^XA^XZ"), s("Etiqueta rasgada <dobrada> & suja"));
    const HalfHistory h = halfHistory(*db, metade(100133, "A"), pt);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(s("historico.pdf"));
    {
        // The inner block destroys the writer before the file is read, which completes the PDF on
        // disk.
        QPdfWriter writer(pdf);
        const HistoryPageHeader header{s("Frigorífico Demonstração Ltda"), s("DEMO-DIF"), QDateTime(hoje, QTime(10, 30))};
        EXPECT_GE(printHistory({h}, header, pt, &writer), 1);
    }
    QProcess p;
    // The final "-" sends the extracted text to standard output. The test needs pdftotext on the
    // PATH; if it cannot start, the wait below returns false and the test stops there.
    p.start(s("pdftotext"), {s("-enc"), s("UTF-8"), s("-layout"), pdf, s("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // Ligatures ("ﬁ") read as their letters.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The texts looked for cover the header, both prints, the reading's named control bytes and
    // the page number. The number of pages is left open, as it depends on the layout.
    for (const QString &expected : {s("Histórico da meia-carcaça"), s("Frigorífico Demonstração Ltda"), s("Seq. 133 - Banda A"),
                                    s("<STX>S0001865<ETX>"), s("^FDLOTE 2403^FS"), s("Etiqueta rasgada <dobrada> & suja"),
                                    s("Cópia da etiqueta (reimpressão)"), s("Pesagem (como está gravada)"),
                                    s("Pág.: 1 de ")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

} // namespace
