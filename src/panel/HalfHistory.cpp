/*
 * Turns a typed or scanned code into the halves it may mean, and gathers all that the plant
 * database holds on one half into a single list in order of time. The code is split into its parts
 * first, the kind of search picks the SQL condition, and the halves found carry the record id and
 * band that the later queries are bound to. The history is built from the half's registrations
 * with their owed work, then the service calls, the prints and the weighing as it stands now. The
 * registrations must be read first, because calls and prints take their place in the order from
 * them. Database access here is reading through queries, and nothing is kept between calls.
 */
#include "panel/HalfHistory.h"

#include "panel/PanelFormats.h"
#include "panel/PendingHalves.h"

#include "platform/db/Query.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace karvo::panel {

namespace {

using db::Query;
using delivery::Kind;
using delivery::State;
using delivery::WorkItem;
using Entry = HistoryEntry;

// The texts shown carry accents and are written as UTF-8, so they must be decoded as such;
// fromLatin1 would turn an accented letter into two wrong characters.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A half of the code's records that was weighed at the DIF or has a registration.
const char *const kMetades = R"(
SELECT r.id_registro_abate, b.banda, r.cracha, r.sequencia_abate, l.numero_lote, r.data_abate,
       CASE WHEN b.banda = 'A' THEN r.data_pesagem_banda_a IS NOT NULL AND coalesce(r.classificado_dif, 0) = 1
            ELSE r.data_pesagem_banda_b IS NOT NULL AND coalesce(r.classificado_dif_banda_b, 0) = 1 END pesada
  FROM karvo_pec.registro_abate r
 CROSS JOIN (VALUES ('A'), ('B')) b (banda)
  LEFT JOIN karvo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
 WHERE r.codigo_empresa = :empresa AND (CAST(:banda AS text) = '' OR b.banda = CAST(:banda AS text))
   AND %1
   AND (CASE WHEN b.banda = 'A' THEN r.data_pesagem_banda_a IS NOT NULL AND coalesce(r.classificado_dif, 0) = 1
             ELSE r.data_pesagem_banda_b IS NOT NULL AND coalesce(r.classificado_dif_banda_b, 0) = 1 END
        OR EXISTS (SELECT 1 FROM karvo_pec.pesagem_dif_registro g
                    WHERE g.id_registro_abate = r.id_registro_abate AND g.banda = b.banda))
 ORDER BY r.id_registro_abate, b.banda)";

// One row for each registration of the half, reversed ones included. The id order matters:
// halfHistory numbers the registrations by it. The reading's bytes travel as hex text, and
// tem_leitura tells a registration without a reading from one whose reading is empty.
const char *const kRegistros = R"(
SELECT g.id_pesagem_dif_registro, g.registrado_em, g.peso, g.nome_terminal, g.usuario,
       g.leitura_balanca IS NOT NULL tem_leitura, encode(g.leitura_balanca, 'hex') leitura,
       g.estornado_em, g.usuario_estorno, g.terminal_estorno
  FROM karvo_pec.pesagem_dif_registro g
 WHERE g.id_registro_abate = :id_registro_abate AND g.banda = CAST(:banda AS text)
 ORDER BY g.id_pesagem_dif_registro)";

// The calls of the traceability client's log made for the half's owed reports.
const char *const kChamadas = R"(
SELECT c.id_pesagem_dif_entrega, c.registrado_em, c.situacao, c.identificador, c.json_envio, c.json_retorno,
       c.mensagem_retorno, rc.nome_recurso
  FROM karvo_mat.integracao_log c
  JOIN karvo_pec.pesagem_dif_entrega e ON e.id_pesagem_dif_entrega = c.id_pesagem_dif_entrega
  JOIN karvo_pec.pesagem_dif_registro g ON g.id_pesagem_dif_registro = e.id_pesagem_dif_registro
  LEFT JOIN karvo_mat.integracao_recurso rc ON rc.id_integracao_recurso = c.id_integracao_recurso
 WHERE g.id_registro_abate = :id_registro_abate AND g.banda = CAST(:banda AS text)
 ORDER BY c.id_integracao_log)";

// A print hangs on an owed item, and that item on a registration, so the half is reached through
// two joins. The item's id is selected as well, so that halfHistory can tell which registration
// the print belongs to.
const char *const kImpressoes = R"(
SELECT p.id_pesagem_dif_impressao, p.id_pesagem_dif_entrega, p.copia, p.motivo, p.nome_terminal, p.usuario,
       p.pedida_em, p.concluida_em, p.resultado, p.detalhe, p.conteudo IS NOT NULL tem_conteudo,
       encode(p.conteudo, 'hex') conteudo
  FROM karvo_pec.pesagem_dif_impressao p
  JOIN karvo_pec.pesagem_dif_entrega e ON e.id_pesagem_dif_entrega = p.id_pesagem_dif_entrega
  JOIN karvo_pec.pesagem_dif_registro g ON g.id_pesagem_dif_registro = e.id_pesagem_dif_registro
 WHERE g.id_registro_abate = :id_registro_abate AND g.banda = CAST(:banda AS text)
 ORDER BY p.id_pesagem_dif_impressao)";

// The weighing as the plant database holds it now, when the half is weighed at the DIF.
const char *const kPesagem = R"(
SELECT cp.id_carcaca_pesagem, CASE WHEN b.a THEN cp.peso1 ELSE cp.peso2 END peso, cp.tara, cp.impresso,
       CASE WHEN b.a THEN r.data_pesagem_banda_a ELSE r.data_pesagem_banda_b END data_pesagem,
       CASE WHEN b.a THEN r.nome_terminal_banda_a ELSE r.nome_terminal_banda_b END estacao,
       CASE WHEN b.a THEN r.usuario_classificacao ELSE r.usuario_class_banda_b END usuario,
       t.descricao destino, md.descricao_motivo_entrada_dif motivo, q.descricao qualidade, tc.descricao tipificacao,
       ea.descricao endereco, cl.descricao classe,
       CASE WHEN b.a THEN rd.peso_banda1_saida ELSE rd.peso_banda2_saida END peso_saida,
       (SELECT string_agg(oq.codigo, ', ' ORDER BY oq.codigo) FROM karvo_pec.registro_abate_ocorrencia o
          JOIN karvo_pec.ocorrencia_qualidade oq ON oq.id_ocorrencia_qualidade = o.id_ocorrencia_qualidade
         WHERE o.id_registro_abate = r.id_registro_abate AND o.banda IN (CAST(:banda AS text), 'AB')) ocorrencias
  FROM karvo_pec.registro_abate r
 CROSS JOIN (SELECT CAST(:banda AS text) = 'A' a) b
  JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
  LEFT JOIN karvo_pec.tipificacao_gado t
         ON t.id_tipificacao_gado = CASE WHEN b.a THEN cp.id_tipificacao_gado
                                         ELSE coalesce(cp.id_tipificacao_gado_b, cp.id_tipificacao_gado) END
  LEFT JOIN karvo_pec.qualidade_carcaca q
         ON q.id_qualidade_carcaca = CASE WHEN b.a THEN cp.id_qualidade_carcaca
                                          ELSE coalesce(cp.id_qualidade_carcaca_b, cp.id_qualidade_carcaca) END
  LEFT JOIN karvo_pec.tipificacao_carcaca tc ON tc.id_tipificacao_carcaca = cp.id_tipificacao_carcaca
  LEFT JOIN karvo_mat.endereco_almoxarifado ea
         ON ea.id_endereco_almoxarifado = CASE WHEN b.a THEN cp.id_endereco_almoxarifado
                                               ELSE cp.id_endereco_almoxarifado_b END
  LEFT JOIN karvo_pec.classificacao_pesagem cl ON cl.id_classificacao_pesagem = cp.id_classificacao_pesagem
  LEFT JOIN karvo_pec.registro_abate_dif rd ON rd.id_registro_abate = r.id_registro_abate
  LEFT JOIN karvo_pec.motivo_entrada_dif md ON md.id_motivo_entrada_dif = rd.id_motivo_entrada_dif
 WHERE r.id_registro_abate = :id_registro_abate
   AND CASE WHEN b.a THEN r.data_pesagem_banda_a IS NOT NULL AND coalesce(r.classificado_dif, 0) = 1
            ELSE r.data_pesagem_banda_b IS NOT NULL AND coalesce(r.classificado_dif_banda_b, 0) = 1 END)";

// A code as the station reads one: a traceability label is "R" and the record's id (the second
// character not "A"); anything else is a badge, its number the first four characters and its
// half the letter at the thirteenth, when it is A or B.
struct Codigo
{
    // The code without its outer spaces; a search by sequence reads the whole of it as the number.
    QString texto;
    // True for "R123", false for "RA12". A lone "R" also gives true, so the id has to be checked
    // apart from this flag.
    bool etiqueta = false;
    QString cracha;
    // Empty when the code names no half; the query then gives both halves of the record.
    QString letraBanda;
    // Filled for badges too, where it means nothing, so it counts only together with etiqueta.
    QString idTexto;
};

// Cuts the text by position and fills all the parts, whatever the code is; judging whether they
// can be used is left to the callers. "R0000000012345" gives etiqueta true and idTexto
// "0000000012345", which reads as record 12345.
Codigo leCodigo(const QString &text)
{
    Codigo c;
    c.texto = text.trimmed();
    c.etiqueta = c.texto.startsWith(QLatin1Char('R')) && !(c.texto.size() > 1 && c.texto[1] == QLatin1Char('A'));
    // Index 12 is the thirteenth character. On a shorter code mid gives an empty string, which
    // matches neither letter, so a badge number typed by hand names no half.
    const QString letra = c.texto.mid(12, 1);
    if (letra == QLatin1String("A") || letra == QLatin1String("B"))
        c.letraBanda = letra;
    // Trimmed again after the cut, since the first four characters of a longer code may end in
    // spaces.
    c.cracha = c.texto.left(4).trimmed();
    c.idTexto = c.texto.mid(1, 13);
    return c;
}

// Order of entries made at the same second: as they happen in a registration.
int rank(Entry::Kind kind)
{
    // Report and Label share a rank on purpose of order: neither goes before the other, and the
    // stable sort in halfHistory leaves them as registrationWork gave them.
    switch (kind) {
    case Entry::Kind::Reading: return 0;
    case Entry::Kind::Weighing: return 1;
    case Entry::Kind::Report:
    case Entry::Kind::Label: return 2;
    case Entry::Kind::ServiceCall: return 3;
    case Entry::Kind::Print: return 4;
    case Entry::Kind::Reversal: return 5;
    }
    // Reached just by a value outside the enumeration, which then sorts after all the known kinds.
    return 6;
}

QString field(Query &q, const char *name) { return q.fieldByName(QLatin1String(name)).asString(); }

// Adds a line to the entry unless the value is blank, so callers can pass optional columns without
// testing them. The blank test trims, but the value itself is stored with its spaces.
void add(Entry &e, const QString &label, const QString &value)
{
    if (!value.trimmed().isEmpty())
        e.fields.append({label, value});
}

QString kg(const PanelFormats &f, double value) { return f.number(value, 1) + QStringLiteral(" kg"); }

// Words a print's stored result for the operator. Text that stands for no state is taken as a
// print still under way, and a state that isn't one of the print results is shown as stored.
QString printResult(const QString &resultado)
{
    const std::optional<State> state = delivery::stateFromText(resultado);
    if (!state)
        return s("Em andamento");
    switch (*state) {
    case State::Printed: return s("Impressa");
    case State::NotConfirmed: return s("Enviada sem confirmação, pode estar faltando");
    case State::Failed: return s("Não impressa");
    case State::Interrupted: return s("Não impressa (a estação foi encerrada)");
    default: return resultado;
    }
}

// Sets the two parameters that the four history queries share; it must run before open. The id
// goes as a floating-point number because FoundHalf holds it that way, which is exact for whole
// numbers up to 2^53.
void bindHalf(Query &q, const FoundHalf &half)
{
    q.paramByName(QStringLiteral("id_registro_abate")).setAsFloat(half.idRegistroAbate);
    q.paramByName(QStringLiteral("banda")).setAsString(half.banda);
}

} // namespace

// Tries the narrowest form first: label, then sequence, then badge for whatever is left. "R123" is
// a label, "457" a sequence, "RA12" and the seven digits "0000457" badges. A badge number typed
// alone as "0457" is therefore taken for a sequence.
SearchKind guessSearchKind(const QString &text)
{
    const QString t = text.trimmed();
    // toLongLong gives 0 for text that isn't a number or doesn't fit, so "R12X" and a bare "R"
    // fail the test and go on to the next forms.
    if (leCodigo(t).etiqueta && t.size() > 1 && t.mid(1).toLongLong() > 0)
        return SearchKind::Label;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (digits.match(t).hasMatch())
        return SearchKind::Sequence;
    return SearchKind::Badge;
}

// Gives the halves that match, by record and then A before B, or an empty list without asking the
// database when the code doesn't fit the kind of search. The company limits all three kinds; the
// day limits badge and sequence but not label, whose id already names one record.
QList<FoundHalf> findHalves(db::Database &db, SearchKind kind, const QString &text, const QDate &day, int company)
{
    const Codigo codigo = leCodigo(text);
    QString condicao;
    QString banda;
    bool ok = true;
    qint64 numero = 0;
    switch (kind) {
    case SearchKind::Badge:
        // The condition is fixed text put in the place of %1 in kMetades. The operator's code
        // itself reaches the SQL as a bound parameter, not as part of the text.
        condicao = QStringLiteral("r.data_abate = :dia AND substr(trim(r.cracha), 1, 4) = CAST(:cracha AS text)");
        // Badge is the one kind that can narrow the search to a half. Sequence and label leave
        // banda empty, which the query reads as both.
        banda = codigo.letraBanda;
        ok = !codigo.cracha.isEmpty();
        break;
    case SearchKind::Sequence:
        condicao = QStringLiteral("r.data_abate = :dia AND r.sequencia_abate = :numero");
        // ok turns false when the text isn't a whole number or is too large, and the search then
        // ends with no halves.
        numero = codigo.texto.toLongLong(&ok);
        break;
    case SearchKind::Label:
        condicao = QStringLiteral("r.id_registro_abate = :numero");
        numero = codigo.idTexto.toLongLong(&ok);
        // The number alone isn't enough: "1234567" has the idTexto "234567", which parses, and
        // without this test it would be looked up as record 234567.
        ok = ok && codigo.etiqueta;
        break;
    }
    if (!ok)
        return {};
    Query q(&db, QString::fromLatin1(kMetades).arg(condicao));
    q.paramByName(QStringLiteral("empresa")).setAsInteger(company);
    q.paramByName(QStringLiteral("banda")).setAsString(banda);
    // The parameters set from here on follow the condition chosen above: dia is absent from the
    // label's, and cracha and numero exclude each other. A new kind of search needs both places
    // changed together.
    if (kind != SearchKind::Label)
        q.paramByName(QStringLiteral("dia")).setAsDate(day);
    if (kind == SearchKind::Badge)
        q.paramByName(QStringLiteral("cracha")).setAsString(codigo.cracha);
    else
        q.paramByName(QStringLiteral("numero")).setAsInteger(numero);
    QList<FoundHalf> out;
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        FoundHalf h;
        h.idRegistroAbate = q.fieldByName(QStringLiteral("id_registro_abate")).asFloat();
        h.banda = field(q, "banda");
        h.cracha = field(q, "cracha");
        h.sequenciaAbate = q.fieldByName(QStringLiteral("sequencia_abate")).asInteger();
        h.numeroLote = field(q, "numero_lote");
        h.dataAbate = q.fieldByName(QStringLiteral("data_abate")).asDateTime().date();
        // False means that the half isn't weighed now and is listed because it has a registration,
        // for instance one that was reversed.
        h.weighed = q.fieldByName(QStringLiteral("pesada")).asBoolean();
        out << h;
    }
    return out;
}

// Gives the general name of a kind. halfHistory uses it for readings, calls and reversals, and
// writes its own titles for the others, which say more.
QString entryKindText(HistoryEntry::Kind kind)
{
    switch (kind) {
    case Entry::Kind::Reading: return s("Leitura registrada");
    case Entry::Kind::Weighing: return s("Pesagem");
    case Entry::Kind::Report: return s("Relatório");
    case Entry::Kind::ServiceCall: return s("Chamada ao serviço");
    case Entry::Kind::Label: return s("Etiqueta");
    case Entry::Kind::Print: return s("Impressão");
    case Entry::Kind::Reversal: return s("Estorno");
    }
    return {};
}

// Collects the entries source by source, without regard to time, and sorts them once at the end.
// The loop over the registrations has to come first: it fills registrationOfWork, ultimoRegistro
// and the registration count that the later steps use.
HalfHistory halfHistory(db::Database &db, const FoundHalf &half, const PanelFormats &f)
{
    HalfHistory history;
    history.half = half;
    // Each entry with the registration it belongs to: entries of one second go by registration,
    // then in the order a registration makes them.
    struct Keyed
    {
        Entry entry;
        // Place of the registration in id order, counted from 0; it isn't the database id and
        // serves the sort alone.
        int registration = 0;
    };
    QList<Keyed> entries;
    // From the id of an owed item to its registration's place. Calls and prints know the item they
    // were made for, and find their registration here.
    QHash<qint64, int> registrationOfWork;
    // Stays invalid when the half has no registration; otherwise ends as the time of the one with
    // the highest id.
    QDateTime ultimoRegistro;

    Query registros(&db, QString::fromLatin1(kRegistros));
    bindHalf(registros, half);
    registros.open();
    // Counts the rows as the loop goes, so after it this holds the number of registrations, one
    // more than the last place used.
    int registration = 0;
    for (registros.first(); !registros.eof(); registros.next(), ++registration) {
        const qint64 id = registros.fieldByName(QStringLiteral("id_pesagem_dif_registro")).asInteger();
        Entry leitura;
        leitura.kind = Entry::Kind::Reading;
        leitura.at = registros.fieldByName(QStringLiteral("registrado_em")).asDateTime();
        leitura.title = entryKindText(leitura.kind);
        ultimoRegistro = leitura.at;
        add(leitura, s("Peso"), kg(f, registros.fieldByName(QStringLiteral("peso")).asFloat()));
        add(leitura, s("Estação"), field(registros, "nome_terminal"));
        add(leitura, s("Usuário"), field(registros, "usuario"));
        // The flag is kept apart from the bytes so that an empty reading isn't shown as a missing
        // one.
        leitura.hasBytes = registros.fieldByName(QStringLiteral("tem_leitura")).asBoolean();
        if (leitura.hasBytes)
            leitura.bytes = QByteArray::fromHex(field(registros, "leitura").toLatin1());
        else
            add(leitura, s("Leitura"), s("nenhuma (registrada sem peso)"));
        entries << Keyed{leitura, registration};

        // A reversal is an entry of its own, with its own time, so it can stand far below the
        // reading it cancels while keeping the same registration number.
        if (!registros.fieldByName(QStringLiteral("estornado_em")).isNull()) {
            Entry estorno;
            estorno.kind = Entry::Kind::Reversal;
            estorno.at = registros.fieldByName(QStringLiteral("estornado_em")).asDateTime();
            estorno.title = entryKindText(estorno.kind);
            add(estorno, s("Usuário"), field(registros, "usuario_estorno"));
            add(estorno, s("Estação"), field(registros, "terminal_estorno"));
            entries << Keyed{estorno, registration};
        }

        for (const WorkItem &w : delivery::registrationWork(db, id)) {
            Entry e;
            e.kind = w.kind == Kind::Label ? Entry::Kind::Label : Entry::Kind::Report;
            // Owed work takes the time of its registration, not that of its attempts. It thus ties
            // with the reading and is set below it by rank; the times of the attempts appear as
            // fields.
            e.at = leitura.at;
            // The plus binds tighter than the choice, so itemTitle is joined to reports alone and
            // a label is titled just "Etiqueta".
            e.title = (e.kind == Entry::Kind::Label ? s("Etiqueta") : s("Relatório: ") + itemTitle(w));
            add(e, s("Situação"), itemState(w, f));
            if (w.kind == Kind::Label) {
                add(e, s("Layout"), f.number(w.labelLayout, 0, false));
                add(e, s("Impressora"), w.labelPort);
                add(e, s("Impressões"), QString::number(w.attempts));
            } else {
                // Five attempts over two rounds read "5 em 2 rodada(s)".
                add(e, s("Tentativas"), QStringLiteral("%1 em %2 rodada(s)").arg(w.attempts).arg(w.rounds));
                add(e, s("Última tentativa"), f.dateTime(w.lastAttempt));
                // A next attempt is shown just while the report is pending; in the other states
                // the stored time would promise a sending that isn't due.
                if (w.state == State::Pending)
                    add(e, s("Próxima tentativa"), f.dateTime(w.nextAttempt));
                add(e, s("Concluído em"), f.dateTime(w.doneAt));
                add(e, s("Resposta"), w.answer);
            }
            // The item itself goes along with the texts, so whoever holds the history can act on
            // it without searching again.
            e.work = w;
            // Must be filled before the calls and prints are read below, or they would all fall
            // under the first registration.
            registrationOfWork.insert(w.id, registration);
            entries << Keyed{e, registration};
        }
    }

    Query chamadas(&db, QString::fromLatin1(kChamadas));
    bindHalf(chamadas, half);
    chamadas.open();
    for (chamadas.first(); !chamadas.eof(); chamadas.next()) {
        Entry e;
        e.kind = Entry::Kind::ServiceCall;
        e.at = chamadas.fieldByName(QStringLiteral("registrado_em")).asDateTime();
        const QString recurso = field(chamadas, "nome_recurso");
        // The resource comes through a left join and may be missing; the title then goes without
        // the colon.
        e.title = entryKindText(e.kind) + (recurso.isEmpty() ? QString() : QStringLiteral(": ") + recurso);
        add(e, s("Situação"), field(chamadas, "situacao"));
        add(e, s("Identificador"), field(chamadas, "identificador"));
        add(e, s("Enviado"), field(chamadas, "json_envio"));
        const QString retorno = field(chamadas, "json_retorno");
        // A call that failed before any JSON came back may still have a message, so that takes the
        // answer's place.
        add(e, s("Resposta"), retorno.isEmpty() ? field(chamadas, "mensagem_retorno") : retorno);
        // value gives 0 for an id that isn't in the table, so a call whose item wasn't listed
        // above sorts with the first registration.
        entries << Keyed{e, registrationOfWork.value(chamadas.fieldByName(QStringLiteral("id_pesagem_dif_entrega")).asInteger())};
    }

    Query impressoes(&db, QString::fromLatin1(kImpressoes));
    bindHalf(impressoes, half);
    impressoes.open();
    for (impressoes.first(); !impressoes.eof(); impressoes.next()) {
        Entry e;
        e.kind = Entry::Kind::Print;
        e.at = impressoes.fieldByName(QStringLiteral("pedida_em")).asDateTime();
        const bool copia = impressoes.fieldByName(QStringLiteral("copia")).asInteger() == 1;
        e.title = copia ? s("Cópia da etiqueta (reimpressão)") : s("Impressão da etiqueta");
        add(e, s("Resultado"), printResult(field(impressoes, "resultado")));
        // On a copy the user is the one who asked for it, hence the other caption.
        add(e, copia ? s("Pedida por") : s("Usuário"), field(impressoes, "usuario"));
        add(e, s("Estação"), field(impressoes, "nome_terminal"));
        if (copia)
            add(e, s("Motivo"), field(impressoes, "motivo"));
        add(e, s("Concluída em"), f.dateTime(impressoes.fieldByName(QStringLiteral("concluida_em")).asDateTime()));
        add(e, s("Detalhe"), field(impressoes, "detalhe"));
        e.hasBytes = impressoes.fieldByName(QStringLiteral("tem_conteudo")).asBoolean();
        if (e.hasBytes)
            e.bytes = QByteArray::fromHex(field(impressoes, "conteudo").toLatin1());
        // Placed by the item printed, not by time, so a copy asked for later still counts under
        // the registration whose label it repeats.
        entries << Keyed{e, registrationOfWork.value(impressoes.fieldByName(QStringLiteral("id_pesagem_dif_entrega")).asInteger())};
    }

    Query pesagem(&db, QString::fromLatin1(kPesagem));
    bindHalf(pesagem, half);
    pesagem.open();
    // Empty when the half isn't weighed at the DIF now, as the query's own condition demands; the
    // history then has no weighing entry, though registrations may remain.
    if (!pesagem.isEmpty()) {
        Entry e;
        // With no registration to take the time from, the weighing's own date is used, so such a
        // half still has its entry in order.
        e.kind = Entry::Kind::Weighing;
        // The row as it stands belongs to the half's latest registration.
        e.at = ultimoRegistro.isValid() ? ultimoRegistro : pesagem.fieldByName(QStringLiteral("data_pesagem")).asDateTime();
        e.title = s("Pesagem (como está gravada)");
        add(e, s("Linha de pesagem"), f.number(pesagem.fieldByName(QStringLiteral("id_carcaca_pesagem")).asFloat(), 0, false));
        add(e, s("Peso"), kg(f, pesagem.fieldByName(QStringLiteral("peso")).asFloat()));
        add(e, s("Tara"), kg(f, pesagem.fieldByName(QStringLiteral("tara")).asFloat()));
        add(e, s("Pesada em"), f.dateTime(pesagem.fieldByName(QStringLiteral("data_pesagem")).asDateTime()));
        add(e, s("Estação"), field(pesagem, "estacao"));
        add(e, s("Usuário"), field(pesagem, "usuario"));
        add(e, s("Destino"), field(pesagem, "destino"));
        add(e, s("Motivo"), field(pesagem, "motivo"));
        add(e, s("Tipificação"), field(pesagem, "tipificacao"));
        add(e, s("Qualidade"), field(pesagem, "qualidade"));
        add(e, s("Endereço"), field(pesagem, "endereco"));
        add(e, s("Classe de peso"), field(pesagem, "classe"));
        // The null test is needed here because kg gives text even for a missing weight, and add
        // leaves out blank values alone.
        if (!pesagem.fieldByName(QStringLiteral("peso_saida")).isNull())
            add(e, s("Peso de saída do DIF"), kg(f, pesagem.fieldByName(QStringLiteral("peso_saida")).asFloat()));
        add(e, s("Ocorrências"), field(pesagem, "ocorrencias"));
        add(e, s("Etiqueta impressa"), pesagem.fieldByName(QStringLiteral("impresso")).asInteger() == 1 ? s("sim") : s("não"));
        // The count less one is the latest registration: 2 when there are three. With none it
        // would be -1, and max holds it at 0.
        entries << Keyed{e, std::max(0, registration - 1)};
    }

    // Time decides first, then registration, then rank. If two registrations share a time, the
    // label of the first (rank 2) still comes before the reading of the second (rank 0). The sort
    // has to be stable because full ties, such as two calls logged at one time, must keep the id
    // order they were read in.
    std::stable_sort(entries.begin(), entries.end(), [](const Keyed &a, const Keyed &b) {
        if (a.entry.at != b.entry.at)
            return a.entry.at < b.entry.at;
        if (a.registration != b.registration)
            return a.registration < b.registration;
        return rank(a.entry.kind) < rank(b.entry.kind);
    });
    // The registration numbers have done their work and are dropped; from here the order of the
    // list alone carries them.
    for (const Keyed &k : entries)
        history.entries << k.entry;
    return history;
}

} // namespace karvo::panel
