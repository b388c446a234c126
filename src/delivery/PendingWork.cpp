/*
 * Keeps the registrations and the reports and labels they owe in the database, and moves each
 * piece of work through its states. record() writes a registration with its work rows; a report is
 * then taken by claimReportRow() and closed by recordReport(), a label is taken by claimLabel() or
 * claimReprint() and closed by recordPrint() with the print id they returned. The functions share
 * no state but the database and neither begin nor commit a transaction, so the caller decides how
 * long row locks last and when changes become visible. Workstation names are stored and compared
 * in upper case.
 */
#include "delivery/PendingWork.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <algorithm>
#include <array>
#include <utility>

namespace karvo::delivery {

namespace {

using db::Query;

// These texts are the values of the tipo column and are also written out in the SQL below, so a
// change here has to be made there too.
constexpr std::array<std::pair<Kind, const char *>, 3> kKinds{{
    {Kind::Classification, "CLASSIFICACAO"},
    {Kind::Weights, "PESO"},
    {Kind::Label, "ETIQUETA"},
}};

// One table serves reports, labels and print runs: the situacao column and the resultado of a
// print run use the same texts. PENDENTE is shared by reports and labels; the SQL tells them apart
// by tipo.
constexpr std::array<std::pair<State, const char *>, 9> kStates{{
    {State::Pending, "PENDENTE"},
    {State::Delivered, "ENTREGUE"},
    {State::NoAnswer, "SEM_RESPOSTA"},
    {State::Discarded, "DESCARTADA"},
    {State::Printing, "IMPRIMINDO"},
    {State::Printed, "IMPRESSA"},
    {State::NotConfirmed, "NAO_CONFIRMADA"},
    {State::Failed, "FALHOU"},
    {State::Interrupted, "INTERROMPIDA"},
}};

// The columns of a work row with its registration's half, for WorkItem.
const char *const kWorkColumns = R"(
SELECT e.id_pesagem_dif_entrega, e.id_pesagem_dif_registro, e.ordem, e.tipo, e.banda_servico, e.situacao,
       e.tentativas, e.rodadas, e.proxima_tentativa, e.ultima_tentativa, e.concluida_em, e.resposta, e.motivo,
       e.id_layout, e.porta_impressora,
       r.id_registro_abate, r.id_lote_abate, r.id_carcaca_pesagem, r.banda, r.peso, r.data_abate, r.codigo_empresa,
       r.nome_terminal, r.terminal_dif, r.sessao_estacao, r.registrado_em,
       ra.cracha, ra.sequencia_abate, la.numero_lote
  FROM karvo_pec.pesagem_dif_entrega e
  JOIN karvo_pec.pesagem_dif_registro r ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro
  LEFT JOIN karvo_pec.registro_abate ra ON ra.id_registro_abate = r.id_registro_abate
  LEFT JOIN karvo_pec.lote_abate la ON la.id_lote_abate = r.id_lote_abate)";

// Converts the row the query stands on, without moving it. The query must select kWorkColumns,
// because fields are looked up by those column names.
WorkItem readItem(Query &q)
{
    WorkItem w;
    w.id = q.fieldByName(QStringLiteral("id_pesagem_dif_entrega")).asInteger();
    w.registrationId = q.fieldByName(QStringLiteral("id_pesagem_dif_registro")).asInteger();
    w.order = int(q.fieldByName(QStringLiteral("ordem")).asInteger());
    w.kind = kindFromText(q.fieldByName(QStringLiteral("tipo")).asString()).value_or(Kind::Classification);
    w.serviceBand = int(q.fieldByName(QStringLiteral("banda_servico")).asInteger());
    // A text that kStates does not know reads as Pending in the item alone; the SQL filters go on
    // comparing the stored text.
    w.state = stateFromText(q.fieldByName(QStringLiteral("situacao")).asString()).value_or(State::Pending);
    w.attempts = int(q.fieldByName(QStringLiteral("tentativas")).asInteger());
    w.rounds = int(q.fieldByName(QStringLiteral("rodadas")).asInteger());
    w.nextAttempt = q.fieldByName(QStringLiteral("proxima_tentativa")).asDateTime();
    w.lastAttempt = q.fieldByName(QStringLiteral("ultima_tentativa")).asDateTime();
    w.doneAt = q.fieldByName(QStringLiteral("concluida_em")).asDateTime();
    w.answer = q.fieldByName(QStringLiteral("resposta")).asString();
    w.reason = q.fieldByName(QStringLiteral("motivo")).asString();
    // Layout and printer port belong to label rows; record() leaves both null on reports.
    w.labelLayout = q.fieldByName(QStringLiteral("id_layout")).asFloat();
    w.labelPort = q.fieldByName(QStringLiteral("porta_impressora")).asString();
    w.idRegistroAbate = q.fieldByName(QStringLiteral("id_registro_abate")).asFloat();
    w.idLoteAbate = q.fieldByName(QStringLiteral("id_lote_abate")).asFloat();
    w.idCarcacaPesagem = q.fieldByName(QStringLiteral("id_carcaca_pesagem")).asFloat();
    w.banda = q.fieldByName(QStringLiteral("banda")).asString();
    w.peso = q.fieldByName(QStringLiteral("peso")).asFloat();
    w.dataAbate = q.fieldByName(QStringLiteral("data_abate")).asDateTime().date();
    w.codigoEmpresa = int(q.fieldByName(QStringLiteral("codigo_empresa")).asInteger());
    w.workstation = q.fieldByName(QStringLiteral("nome_terminal")).asString();
    w.difTerminal = q.fieldByName(QStringLiteral("terminal_dif")).asInteger() != 0;
    // The mark of the station that registered the half, which may differ from the one that prints
    // a copy; that one is stored with the print run.
    w.stationMark = int(q.fieldByName(QStringLiteral("sessao_estacao")).asInteger());
    w.registeredAt = q.fieldByName(QStringLiteral("registrado_em")).asDateTime();
    // The slaughter record and the lot are joined with LEFT JOIN, so these last three columns are
    // null when the joined row does not exist.
    w.cracha = q.fieldByName(QStringLiteral("cracha")).asString();
    w.sequenciaAbate = q.fieldByName(QStringLiteral("sequencia_abate")).asInteger();
    w.numeroLote = q.fieldByName(QStringLiteral("numero_lote")).asString();
    return w;
}

// Opens the query itself, so its parameters must be set before the call. The list keeps the
// query's order and is empty when nothing matches.
QList<WorkItem> readItems(Query &q)
{
    QList<WorkItem> out;
    q.open();
    for (q.first(); !q.eof(); q.next())
        out << readItem(q);
    q.close();
    return out;
}

} // namespace

// A value without an entry in kKinds gives a null string.
QString kindText(Kind kind)
{
    for (const auto &[k, text] : kKinds)
        if (k == kind)
            return QString::fromLatin1(text);
    return {};
}

QString stateText(State state)
{
    for (const auto &[s, text] : kStates)
        if (s == state)
            return QString::fromLatin1(text);
    return {};
}

// The match is exact, including upper case; an unknown text gives nullopt and the caller picks the
// fallback, as readItem() does.
std::optional<Kind> kindFromText(const QString &text)
{
    for (const auto &[k, t] : kKinds)
        if (text == QLatin1String(t))
            return k;
    return std::nullopt;
}

std::optional<State> stateFromText(const QString &text)
{
    for (const auto &[s, t] : kStates)
        if (text == QLatin1String(t))
            return s;
    return std::nullopt;
}

// One statement inserts the registration and, from the id it returns, its work rows, so neither is
// stored without the other. The VALUES list holds the four possible pieces of work with fixed
// order numbers, and those flagged 1 are inserted. A half B owing everything gets orders 1, 2, 3
// and 4; a half A owing classification and label gets 1 and 4, and the gap does no harm because
// readers just sort by ordem.
qint64 record(db::Database &db, const Registration &r)
{
    Query q(&db, QStringLiteral(R"(
WITH r AS (
  INSERT INTO karvo_pec.pesagem_dif_registro (id_registro_abate, id_lote_abate, id_carcaca_pesagem, banda, peso,
         data_abate, codigo_empresa, nome_terminal, terminal_dif, leitura_balanca, sessao_estacao)
  VALUES (:id_registro_abate, :id_lote_abate, :id_carcaca_pesagem, :banda, :peso, :data_abate, :codigo_empresa,
          upper(:nome_terminal), :terminal_dif, :leitura_balanca, :sessao_estacao)
  RETURNING id_pesagem_dif_registro),
e AS (
  INSERT INTO karvo_pec.pesagem_dif_entrega (id_pesagem_dif_registro, ordem, tipo, banda_servico, nome_terminal,
         id_layout, porta_impressora)
  SELECT r.id_pesagem_dif_registro, d.ordem, d.tipo, d.banda_servico, upper(:nome_terminal),
         CASE WHEN d.tipo = 'ETIQUETA' THEN :id_layout END, CASE WHEN d.tipo = 'ETIQUETA' THEN :porta_impressora END
    FROM r, (VALUES (1, 'CLASSIFICACAO', 1, :classificacao), (2, 'CLASSIFICACAO', 2, :classificacao_b),
                    (3, 'PESO', NULL, :pesos), (4, 'ETIQUETA', NULL, :etiqueta)) d (ordem, tipo, banda_servico, devida)
   WHERE d.devida = 1)
SELECT id_pesagem_dif_registro FROM r)"));
    // Any band other than "B" is stored as A. The flag also decides the second classification row:
    // a half B owes one for service band 1 and one for 2, a half A just the first.
    const bool metadeB = r.banda == QLatin1String("B");
    q.paramByName(QStringLiteral("id_registro_abate")).setAsFloat(r.idRegistroAbate);
    q.paramByName(QStringLiteral("id_lote_abate")).setAsFloat(r.idLoteAbate);
    // Zero or less means there is no weighing row: the column stays null, and the label is dropped
    // further down.
    if (r.idCarcacaPesagem > 0)
        q.paramByName(QStringLiteral("id_carcaca_pesagem")).setAsFloat(r.idCarcacaPesagem);
    else
        q.paramByName(QStringLiteral("id_carcaca_pesagem")).clear(db::DataType::Float);
    q.paramByName(QStringLiteral("banda")).setAsString(metadeB ? QStringLiteral("B") : QStringLiteral("A"));
    q.paramByName(QStringLiteral("peso")).setAsFloat(r.peso);
    q.paramByName(QStringLiteral("data_abate")).setAsDate(r.dataAbate);
    q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(r.codigoEmpresa);
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(r.workstation);
    q.paramByName(QStringLiteral("terminal_dif")).setAsInteger(r.difTerminal ? 1 : 0);
    if (r.scaleReading.isEmpty())
        q.paramByName(QStringLiteral("leitura_balanca")).clear(db::DataType::Bytes);
    else
        q.paramByName(QStringLiteral("leitura_balanca")).setValue(r.scaleReading);
    // Mark 0 stands for no mark and is stored as null. openWork() and dueReports() compare with IS
    // DISTINCT FROM, so such a registration still appears when a station leaves out its own mark;
    // a plain <> would lose it.
    if (r.stationMark != 0)
        q.paramByName(QStringLiteral("sessao_estacao")).setAsInteger(r.stationMark);
    else
        q.paramByName(QStringLiteral("sessao_estacao")).clear(db::DataType::Integer);
    q.paramByName(QStringLiteral("classificacao")).setAsInteger(r.classification ? 1 : 0);
    q.paramByName(QStringLiteral("classificacao_b")).setAsInteger(r.classification && metadeB ? 1 : 0);
    q.paramByName(QStringLiteral("pesos")).setAsInteger(r.weights ? 1 : 0);
    // The label request identifies the half by its weighing row, so without that row no label is
    // owed, even if one was asked for.
    const bool etiqueta = r.label && r.idCarcacaPesagem > 0;
    q.paramByName(QStringLiteral("etiqueta")).setAsInteger(etiqueta ? 1 : 0);
    // Layout and port are bound in all cases; the CASE in the statement stores them on the label
    // row alone.
    q.paramByName(QStringLiteral("id_layout")).setAsFloat(r.labelLayout);
    q.paramByName(QStringLiteral("porta_impressora")).setAsString(r.labelPort);
    // Opened rather than executed, because the statement ends in a SELECT that returns the new id.
    q.open();
    const qint64 id = q.fieldByName(QStringLiteral("id_pesagem_dif_registro")).asInteger();
    q.close();
    return id;
}

// count(*) returns one row even for an unknown id, so the field can be read without testing for an
// empty result.
bool recorded(db::Database &db, qint64 registrationId)
{
    Query q(&db, QStringLiteral("SELECT count(*) n FROM karvo_pec.pesagem_dif_registro"
                                " WHERE id_pesagem_dif_registro = :id"));
    q.paramByName(QStringLiteral("id")).setAsInteger(registrationId);
    q.open();
    return q.fieldByName(QStringLiteral("n")).asInteger() > 0;
}

// Lists reports that are pending or unanswered and labels in any state but printed, for halves
// whose own band still has a weighing date. If registrations 10 and 14 are of the same half, only
// the work of 14 is listed. A leaveOutMark other than 0 hides the registrations carrying that
// mark; 0 hides none.
QList<WorkItem> openWork(db::Database &db, const QString &workstation, const QDate &day, int leaveOutMark)
{
    // A half reversed since, or weighed again (a newer registration of it), owes nothing more here.
    Query q(&db, QString::fromLatin1(kWorkColumns) + QStringLiteral(R"(
 WHERE e.nome_terminal = upper(:nome_terminal) AND r.data_abate = :dia
   AND (e.tipo <> 'ETIQUETA' AND e.situacao IN ('PENDENTE', 'SEM_RESPOSTA')
        OR e.tipo = 'ETIQUETA' AND e.situacao IN ('PENDENTE', 'IMPRIMINDO', 'NAO_CONFIRMADA', 'FALHOU', 'INTERROMPIDA'))
   AND CASE WHEN r.banda = 'B' THEN ra.data_pesagem_banda_b ELSE ra.data_pesagem_banda_a END IS NOT NULL
   AND (:marca = 0 OR r.sessao_estacao IS DISTINCT FROM :marca)
   AND NOT EXISTS (SELECT 1 FROM karvo_pec.pesagem_dif_registro n
                    WHERE n.id_registro_abate = r.id_registro_abate AND n.banda = r.banda
                      AND n.id_pesagem_dif_registro > r.id_pesagem_dif_registro)
 ORDER BY e.id_pesagem_dif_registro, e.ordem)"));
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    q.paramByName(QStringLiteral("dia")).setAsDate(day);
    q.paramByName(QStringLiteral("marca")).setAsInteger(leaveOutMark);
    return readItems(q);
}

// Returns the registration's work in any state, finished rows included, so the caller has to look
// at the state before acting. The order is that of ordem: reports first, the label last.
QList<WorkItem> registrationWork(db::Database &db, qint64 registrationId)
{
    Query q(&db, QString::fromLatin1(kWorkColumns) +
                     QStringLiteral(" WHERE e.id_pesagem_dif_registro = :id ORDER BY e.ordem"));
    q.paramByName(QStringLiteral("id")).setAsInteger(registrationId);
    return readItems(q);
}

// Counts reports, not labels. A pending report with no round behind it is pending, one with at
// least one round is failed: rows PENDENTE with 0 rounds, PENDENTE with 2 and SEM_RESPOSTA give 1,
// 1 and 1. Without GROUP BY there is one result row even when nothing is owed.
Summary summary(db::Database &db, const QString &workstation)
{
    Query q(&db, QStringLiteral(R"(
SELECT count(*) FILTER (WHERE situacao = 'PENDENTE' AND rodadas = 0) pendentes,
       count(*) FILTER (WHERE situacao = 'PENDENTE' AND rodadas > 0) falhas,
       count(*) FILTER (WHERE situacao = 'SEM_RESPOSTA') sem_resposta,
       min(proxima_tentativa) FILTER (WHERE situacao = 'PENDENTE' AND rodadas > 0) proxima,
       karvo.agora() agora
  FROM karvo_pec.pesagem_dif_entrega
 WHERE nome_terminal = upper(:nome_terminal) AND tipo <> 'ETIQUETA' AND situacao IN ('PENDENTE', 'SEM_RESPOSTA'))"));
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    q.open();
    Summary s;
    s.pending = int(q.fieldByName(QStringLiteral("pendentes")).asInteger());
    s.failed = int(q.fieldByName(QStringLiteral("falhas")).asInteger());
    s.unanswered = int(q.fieldByName(QStringLiteral("sem_resposta")).asInteger());
    // The earliest retry among the failed reports; min() passes over those without a time, such as
    // a failed report that was resent.
    s.nextAttempt = q.fieldByName(QStringLiteral("proxima")).asDateTime();
    // Read in the same statement as the next attempt and from the clock that set it, so a wait
    // worked out from the two does not depend on the workstation's clock.
    s.now = q.fieldByName(QStringLiteral("agora")).asDateTime();
    return s;
}

// The clock that recordReport() uses for the next attempt. Compare stored times with this one, not
// with the local clock.
QDateTime serverNow(db::Database &db)
{
    Query q(&db, QStringLiteral("SELECT karvo.agora() agora"));
    q.open();
    return q.fieldByName(QStringLiteral("agora")).asDateTime();
}

// Returns ids without locking them, so another station may take a report before the caller reaches
// it; claimReportRow() checks the state again. A report without a next attempt, new or resent, is
// due at once. Sorting by registration and ordem keeps a half's reports in sequence.
QList<qint64> dueReports(db::Database &db, const QString &workstation, bool anyDue, int leaveOutMark)
{
    Query q(&db, QStringLiteral(R"(
SELECT e.id_pesagem_dif_entrega FROM karvo_pec.pesagem_dif_entrega e
  JOIN karvo_pec.pesagem_dif_registro r ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro
 WHERE e.nome_terminal = upper(:nome_terminal) AND e.tipo <> 'ETIQUETA' AND e.situacao = 'PENDENTE'
   AND (:qualquer = 1 OR e.proxima_tentativa IS NULL OR e.proxima_tentativa <= karvo.agora())
   AND (:marca = 0 OR r.sessao_estacao IS DISTINCT FROM :marca)
 ORDER BY e.id_pesagem_dif_registro, e.ordem)"));
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    // With anyDue the waiting time is ignored and reports whose next attempt is still ahead are
    // returned too.
    q.paramByName(QStringLiteral("qualquer")).setAsInteger(anyDue ? 1 : 0);
    q.paramByName(QStringLiteral("marca")).setAsInteger(leaveOutMark);
    QList<qint64> ids;
    q.open();
    for (q.first(); !q.eof(); q.next())
        ids << q.fieldByName(QStringLiteral("id_pesagem_dif_entrega")).asInteger();
    return ids;
}

// The claim is the row lock alone; the state stays PENDENTE. Call it in a transaction that stays
// open until recordReport() has run: if that transaction is rolled back or its connection is lost,
// the report can be claimed again. SKIP LOCKED makes a second station get nullopt instead of
// waiting and then sending it twice. OF e leaves the registration and slaughter record unlocked,
// and PostgreSQL would refuse to lock the outer-joined tables.
std::optional<WorkItem> claimReportRow(db::Database &db, qint64 id)
{
    Query q(&db, QString::fromLatin1(kWorkColumns) + QStringLiteral(R"(
 WHERE e.id_pesagem_dif_entrega = :id AND e.tipo <> 'ETIQUETA' AND e.situacao = 'PENDENTE'
 FOR UPDATE OF e SKIP LOCKED)"));
    q.paramByName(QStringLiteral("id")).setAsInteger(id);
    q.open();
    // Empty covers a report held by another station, one no longer pending, a label and an unknown
    // id; the caller cannot tell which.
    if (q.isEmpty())
        return std::nullopt;
    return readItem(q);
}

// A plain read of any kind of work in any state. It takes no lock, so the state may have changed
// by the time the caller uses it.
std::optional<WorkItem> workItem(db::Database &db, qint64 id)
{
    Query q(&db, QString::fromLatin1(kWorkColumns) + QStringLiteral(" WHERE e.id_pesagem_dif_entrega = :id"));
    q.paramByName(QStringLiteral("id")).setAsInteger(id);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return readItem(q);
}

// Doubles the first wait for each round after the first, up to the maximum. With 30 and 900,
// rounds 1 to 6 give 30, 60, 120, 240, 480 and 900, the last cut down from 960. Rounds of 0 or
// less give the first wait.
int retryWaitSeconds(int rounds, int firstWaitSeconds, int maxWaitSeconds)
{
    // Raises the first wait to at least 1, since doubling 0 would never reach the maximum, and the
    // maximum to at least the first wait.
    const int first = std::max(1, firstWaitSeconds);
    const int max = std::max(first, maxWaitSeconds);
    // In 64 bits because the last doubling can pass the maximum, and so the range of int, before
    // it is cut.
    qint64 wait = first;
    for (int i = 1; i < rounds && wait < max; ++i)
        wait *= 2;
    return int(std::min<qint64>(wait, max));
}

// Closes a round for a report claimed by claimReportRow(), in the same transaction. The UPDATE
// finds the row by id without checking its state, so it relies on the claim's lock to keep others
// from changing it in between.
void recordReport(db::Database &db, const WorkItem &claimed, const ReportOutcome &outcome, int firstWaitSeconds,
                  int maxWaitSeconds)
{
    QString situacao;
    switch (outcome.kind) {
    case ReportOutcome::Kind::Delivered: situacao = stateText(State::Delivered); break;
    case ReportOutcome::Kind::NoAnswer: situacao = stateText(State::NoAnswer); break;
    // A failed report goes back to PENDENTE so that dueReports() finds it again; its rounds, now
    // above 0, are what summary() counts as failed.
    case ReportOutcome::Kind::Failed: situacao = stateText(State::Pending); break;
    case ReportOutcome::Kind::Discarded: situacao = stateText(State::Discarded); break;
    }
    const bool falhou = outcome.kind == ReportOutcome::Kind::Failed;
    const bool concluida = outcome.kind == ReportOutcome::Kind::Delivered || outcome.kind == ReportOutcome::Kind::Discarded;
    // The next attempt is set after a failure and cleared otherwise; the completion time is set
    // for delivered and discarded reports, not for unanswered ones. The answer is replaced on
    // delivery alone, while the reason is overwritten each round, so an old failure text does not
    // stay on a delivered report.
    Query q(&db, QStringLiteral(R"(
UPDATE karvo_pec.pesagem_dif_entrega
   SET situacao = :situacao, tentativas = tentativas + :tentativas, rodadas = rodadas + 1,
       ultima_tentativa = karvo.agora(),
       proxima_tentativa = CASE WHEN :falhou = 1 THEN karvo.agora() + make_interval(secs => :espera) END,
       concluida_em = CASE WHEN :concluida = 1 THEN karvo.agora() END,
       resposta = CASE WHEN :entregue = 1 THEN :resposta ELSE resposta END,
       motivo = :motivo
 WHERE id_pesagem_dif_entrega = :id)"));
    q.paramByName(QStringLiteral("situacao")).setAsString(situacao);
    q.paramByName(QStringLiteral("tentativas")).setAsInteger(outcome.attempts);
    q.paramByName(QStringLiteral("falhou")).setAsInteger(falhou ? 1 : 0);
    // claimed.rounds was read before this round, hence the + 1, which matches rodadas + 1 in the
    // statement: a first failure arrives with 0 and waits 30 seconds by default.
    q.paramByName(QStringLiteral("espera")).setAsInteger(retryWaitSeconds(claimed.rounds + 1, firstWaitSeconds, maxWaitSeconds));
    q.paramByName(QStringLiteral("concluida")).setAsInteger(concluida ? 1 : 0);
    q.paramByName(QStringLiteral("entregue")).setAsInteger(outcome.kind == ReportOutcome::Kind::Delivered ? 1 : 0);
    q.paramByName(QStringLiteral("resposta")).setAsString(outcome.answer);
    if (outcome.reason.isEmpty())
        q.paramByName(QStringLiteral("motivo")).clear(db::DataType::String);
    else
        q.paramByName(QStringLiteral("motivo")).setAsString(outcome.reason);
    q.paramByName(QStringLiteral("id")).setAsInteger(claimed.id);
    q.execSql();
}

// Makes a pending or unanswered report of this workstation due at once; sending it is left to the
// caller. The rounds are kept, so a report resent after 3 rounds that fails again waits as after
// its fourth, 240 seconds by default. If a station holds the claim, the update waits for its
// transaction to end.
bool resend(db::Database &db, qint64 id, const QString &workstation)
{
    Query q(&db, QStringLiteral(R"(
UPDATE karvo_pec.pesagem_dif_entrega SET situacao = 'PENDENTE', proxima_tentativa = NULL
 WHERE id_pesagem_dif_entrega = :id AND tipo <> 'ETIQUETA' AND situacao IN ('PENDENTE', 'SEM_RESPOSTA')
   AND nome_terminal = upper(:nome_terminal))"));
    q.paramByName(QStringLiteral("id")).setAsInteger(id);
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    q.execSql();
    // False when the report is already delivered or discarded, is a label, belongs to another
    // workstation or does not exist.
    return q.rowsAffected() == 1;
}

namespace {

// Takes the label and opens its print run in one statement: the INSERT reads from the UPDATE, so a
// label in the wrong state changes nothing and adds no run. The state IMPRIMINDO keeps others out
// once committed, without a lock held during the printing. A first print needs PENDENTE, a copy
// one of the four ended states, so a label being printed is refused to both.
std::optional<qint64> takeLabel(db::Database &db, qint64 labelId, const QString &workstation, int stationMark,
                                bool copy, const QString &reason)
{
    Query q(&db, QStringLiteral(R"(
WITH e AS (
  UPDATE karvo_pec.pesagem_dif_entrega
     SET situacao = 'IMPRIMINDO', tentativas = tentativas + 1, ultima_tentativa = karvo.agora()
   WHERE id_pesagem_dif_entrega = :id AND tipo = 'ETIQUETA' AND nome_terminal = upper(:nome_terminal)
     AND CASE WHEN :copia = 1 THEN situacao IN ('IMPRESSA', 'NAO_CONFIRMADA', 'FALHOU', 'INTERROMPIDA')
              ELSE situacao = 'PENDENTE' END
  RETURNING id_pesagem_dif_entrega)
INSERT INTO karvo_pec.pesagem_dif_impressao (id_pesagem_dif_entrega, copia, motivo, nome_terminal, sessao_estacao)
SELECT e.id_pesagem_dif_entrega, :copia, :motivo, upper(:nome_terminal), :sessao_estacao FROM e
RETURNING id_pesagem_dif_impressao)"));
    q.paramByName(QStringLiteral("id")).setAsInteger(labelId);
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    q.paramByName(QStringLiteral("copia")).setAsInteger(copy ? 1 : 0);
    if (reason.isEmpty())
        q.paramByName(QStringLiteral("motivo")).clear(db::DataType::String);
    else
        q.paramByName(QStringLiteral("motivo")).setAsString(reason.left(400));
    // The printing station's mark, kept on the run: interruptAbandonedLabels() judges a label in
    // IMPRIMINDO by it, not by the mark of the registration.
    if (stationMark != 0)
        q.paramByName(QStringLiteral("sessao_estacao")).setAsInteger(stationMark);
    else
        q.paramByName(QStringLiteral("sessao_estacao")).clear(db::DataType::Integer);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    // The id of the print run, not of the label; recordPrint() needs this one.
    return q.fieldByName(QStringLiteral("id_pesagem_dif_impressao")).asInteger();
}

} // namespace

// The first print, possible while the label is PENDENTE. Once taken or marked interrupted, a label
// can be printed through claimReprint() alone.
std::optional<qint64> claimLabel(db::Database &db, qint64 labelId, const QString &workstation, int stationMark)
{
    return takeLabel(db, labelId, workstation, stationMark, false, QString());
}

// Refuses a label still PENDENTE, so a copy cannot take the place of the first print. The reason
// is stored with the run, cut to 400 characters.
std::optional<qint64> claimReprint(db::Database &db, qint64 labelId, const QString &reason, const QString &workstation,
                                   int stationMark)
{
    return takeLabel(db, labelId, workstation, stationMark, true, reason);
}

// Stores the end of a print run on the run, then on its label and, if printed, on the weighing
// row. Call it in a transaction, or the lock taken first is gone before the update it protects.
void recordPrint(db::Database &db, qint64 printId, const PrintOutcome &outcome)
{
    const QString resultado = stateText(outcome.state);
    // A registration of the carcass's other half holds its slaughter record from its read of the
    // weighing row to its commit, and writes the row's IMPRESSO as it read it: the mark waits for
    // that commit instead of being written between the read and the write and lost.
    Query trava(&db, QStringLiteral(R"(
SELECT ra.id_registro_abate FROM karvo_pec.pesagem_dif_impressao p
  JOIN karvo_pec.pesagem_dif_entrega e ON e.id_pesagem_dif_entrega = p.id_pesagem_dif_entrega
  JOIN karvo_pec.pesagem_dif_registro r ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro
  JOIN karvo_pec.registro_abate ra ON ra.id_registro_abate = r.id_registro_abate
 WHERE p.id_pesagem_dif_impressao = :id AND :impressa = 1
 FOR UPDATE OF ra)"));
    trava.paramByName(QStringLiteral("id")).setAsInteger(printId);
    // For an outcome other than Printed the query matches no row and so takes no lock: IMPRESSO
    // will not be written.
    trava.paramByName(QStringLiteral("impressa")).setAsInteger(outcome.state == State::Printed ? 1 : 0);
    trava.open();
    // Closing the query does not release the row lock, which lasts until the transaction ends.
    trava.close();

    // Each step works on the rows returned by the one before. PostgreSQL completes the updates
    // inside WITH even when the last one matches nothing, so a failed run is still recorded. A run
    // already marked INTERROMPIDA accepts its real result late, but one with another result is
    // left alone, so a repeated call has no effect. When a copy fails, the label keeps the
    // completion time of its earlier printing.
    Query q(&db, QStringLiteral(R"(
WITH p AS (
  UPDATE karvo_pec.pesagem_dif_impressao
     SET resultado = :resultado, detalhe = :detalhe, conteudo = :conteudo, concluida_em = karvo.agora()
   WHERE id_pesagem_dif_impressao = :id AND (resultado IS NULL OR resultado = 'INTERROMPIDA')
  RETURNING id_pesagem_dif_entrega),
e AS (
  UPDATE karvo_pec.pesagem_dif_entrega e
     SET situacao = :resultado, motivo = :detalhe,
         concluida_em = CASE WHEN :resultado = 'IMPRESSA' THEN karvo.agora() ELSE e.concluida_em END
    FROM p
   WHERE e.id_pesagem_dif_entrega = p.id_pesagem_dif_entrega AND e.situacao IN ('IMPRIMINDO', 'INTERROMPIDA')
  RETURNING e.id_pesagem_dif_registro)
UPDATE karvo_pec.carcaca_pesagem c SET impresso = 1
  FROM e JOIN karvo_pec.pesagem_dif_registro r ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro
 WHERE :resultado = 'IMPRESSA' AND c.id_carcaca_pesagem = r.id_carcaca_pesagem AND c.impresso <> 1)"));
    q.paramByName(QStringLiteral("resultado")).setAsString(resultado);
    if (outcome.reason.isEmpty())
        q.paramByName(QStringLiteral("detalhe")).clear(db::DataType::String);
    else
        q.paramByName(QStringLiteral("detalhe")).setAsString(outcome.reason);
    if (outcome.content.isEmpty())
        q.paramByName(QStringLiteral("conteudo")).clear(db::DataType::Bytes);
    else
        q.paramByName(QStringLiteral("conteudo")).setValue(outcome.content);
    q.paramByName(QStringLiteral("id")).setAsInteger(printId);
    q.execSql();
}

// Closes the labels for which estacao_encerrada() holds, and their unfinished print runs. The
// outer join keeps labels that were never taken and have no run. Rows locked by another session
// are skipped, so two stations starting together do not wait for each other. The labels become
// open to claimReprint(), and recordPrint() may still replace the interruption with a real result.
int interruptAbandonedLabels(db::Database &db, const QString &workstation)
{
    // Owed and never taken: the registering station's mark counts; being printed: the printing
    // station's.
    Query q(&db, QStringLiteral(R"(
WITH abertas AS (
  SELECT e.id_pesagem_dif_entrega, p.id_pesagem_dif_impressao
    FROM karvo_pec.pesagem_dif_entrega e
    JOIN karvo_pec.pesagem_dif_registro r ON r.id_pesagem_dif_registro = e.id_pesagem_dif_registro
    LEFT JOIN karvo_pec.pesagem_dif_impressao p
           ON p.id_pesagem_dif_entrega = e.id_pesagem_dif_entrega AND p.resultado IS NULL
   WHERE e.nome_terminal = upper(:nome_terminal) AND e.tipo = 'ETIQUETA' AND e.situacao IN ('PENDENTE', 'IMPRIMINDO')
     AND karvo_pec.estacao_encerrada(CASE WHEN e.situacao = 'PENDENTE' THEN r.sessao_estacao ELSE p.sessao_estacao END)
     FOR UPDATE OF e SKIP LOCKED),
p AS (
  UPDATE karvo_pec.pesagem_dif_impressao p SET resultado = 'INTERROMPIDA', detalhe = :motivo,
         concluida_em = karvo.agora()
    FROM abertas a WHERE p.id_pesagem_dif_impressao = a.id_pesagem_dif_impressao),
e AS (
  UPDATE karvo_pec.pesagem_dif_entrega e SET situacao = 'INTERROMPIDA', motivo = :motivo
    FROM abertas a WHERE e.id_pesagem_dif_entrega = a.id_pesagem_dif_entrega
  RETURNING e.id_pesagem_dif_entrega)
SELECT count(*) n FROM e)"));
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    q.paramByName(QStringLiteral("motivo"))
        .setAsString(QStringLiteral("A estação foi encerrada antes de confirmar a impressão da etiqueta."));
    q.open();
    // Counts labels, not runs: one owed and one being printed give 2, although a single run was
    // closed. The update of the runs takes effect even though this SELECT does not read from it.
    return int(q.fieldByName(QStringLiteral("n")).asInteger());
}

} // namespace karvo::delivery
