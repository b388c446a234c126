/*
 * Adds up a workstation's DIF halves in one grouped query and writes the result as CSV text.
 * dayTotals() lets the database count and sum, then deals the rows out to the lists of DayTotals
 * by the letter in their "grupo" column. totalsCsv() works only on that structure, without the
 * database, so the file holds the figures of the read that filled it. The order of the lines comes
 * from the query and is kept by both functions.
 */
#include "panel/DayTotals.h"

#include "panel/PanelFormats.h"

#include "platform/db/Query.h"

namespace karvo::panel {

namespace {

// The halves weighed at the DIF by the workstation itself (each half names its own station).
const char *const kTotais = R"(
WITH meias AS (
  SELECT l.numero_lote, cp.peso1 peso, cp.id_tipificacao_gado destino, rd.id_motivo_entrada_dif motivo
    FROM karvo_pec.registro_abate r
    JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
    JOIN karvo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
    LEFT JOIN karvo_pec.registro_abate_dif rd ON rd.id_registro_abate = r.id_registro_abate
   WHERE r.data_abate = :dia AND r.codigo_empresa = :empresa
     AND upper(r.nome_terminal_banda_a) = upper(CAST(:nome_terminal AS text))
     AND r.data_pesagem_banda_a IS NOT NULL AND coalesce(r.classificado_dif, 0) = 1
  UNION ALL
  SELECT l.numero_lote, cp.peso2, coalesce(cp.id_tipificacao_gado_b, cp.id_tipificacao_gado), rd.id_motivo_entrada_dif
    FROM karvo_pec.registro_abate r
    JOIN karvo_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
    JOIN karvo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
    LEFT JOIN karvo_pec.registro_abate_dif rd ON rd.id_registro_abate = r.id_registro_abate
   WHERE r.data_abate = :dia AND r.codigo_empresa = :empresa
     AND upper(r.nome_terminal_banda_b) = upper(CAST(:nome_terminal AS text))
     AND r.data_pesagem_banda_b IS NOT NULL AND coalesce(r.classificado_dif_banda_b, 0) = 1)
SELECT CASE WHEN grouping(m.numero_lote) = 0 THEN 'L' WHEN grouping(t.descricao) = 0 THEN 'D'
            WHEN grouping(md.descricao_motivo_entrada_dif) = 0 THEN 'M' ELSE 'T' END grupo,
       coalesce(m.numero_lote::text, t.descricao, md.descricao_motivo_entrada_dif) item,
       count(*) meias, coalesce(sum(m.peso), 0) kg
  FROM meias m
  LEFT JOIN karvo_pec.tipificacao_gado t ON t.id_tipificacao_gado = m.destino
  LEFT JOIN karvo_pec.motivo_entrada_dif md ON md.id_motivo_entrada_dif = m.motivo
 GROUP BY GROUPING SETS ((m.numero_lote), (t.descricao), (md.descricao_motivo_entrada_dif), ())
 ORDER BY grupo, m.numero_lote, item)";

// Stands for a destination or reason that is missing or has no description; the query groups by
// description, so such halves share one line in their list.
const QString kSemDescricao = QStringLiteral("(sem descrição)");

// Makes one CSV field out of a free text. The apostrophe goes in before the quoting, so it ends up
// inside the quotes when both are needed.
QString csvText(QString text, QChar separator)
{
    // A text a spreadsheet would read as a formula is read as text.
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    // Quotes inside the text are doubled: with ';' as separator, a;b"c becomes "a;b""c". The
    // replace works on the function's own copy of the text.
    if (text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

} // namespace

// The query makes one row per half: the second half takes its own destination, or the first half's
// when it has none. GROUPING SETS then totals the same halves four ways, so the lists overlap and
// their sums must not be added together. grouping(x) = 0 marks the set a row belongs to, which a
// test for NULL could not do, since a missing description is NULL too.
DayTotals dayTotals(db::Database &db, const QString &workstation, const QDate &day, int company)
{
    DayTotals totals;
    totals.day = day;
    totals.workstation = workstation;
    db::Query q(&db, QString::fromLatin1(kTotais));
    q.paramByName(QStringLiteral("dia")).setAsDate(day);
    q.paramByName(QStringLiteral("empresa")).setAsInteger(company);
    q.paramByName(QStringLiteral("nome_terminal")).setAsString(workstation);
    // The empty grouping set gives its row even when no half matches, so a day without weighings
    // still yields a total of 0 halves and 0 kg.
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        TotalLine line;
        line.item = q.fieldByName(QStringLiteral("item")).asString();
        // The grand total has no item either and passes through here, but its line is built anew
        // below with the text "Total".
        if (line.item.isEmpty())
            line.item = kSemDescricao;
        line.halves = int(q.fieldByName(QStringLiteral("meias")).asInteger());
        line.kg = q.fieldByName(QStringLiteral("kg")).asFloat();
        const QString grupo = q.fieldByName(QStringLiteral("grupo")).asString();
        if (grupo == QLatin1String("L"))
            totals.byLot << line;
        else if (grupo == QLatin1String("D"))
            totals.byDestination << line;
        else if (grupo == QLatin1String("M"))
            totals.byReason << line;
        else
            totals.all = TotalLine{QStringLiteral("Total"), line.halves, line.kg};
    }
    return totals;
}

QString totalsCsv(const DayTotals &totals, const PanelFormats &formats)
{
    // The separator always differs from the decimal mark, so a weight written as 123,4 stays in
    // one field.
    const QChar sep = formats.decimalPoint() == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    const QString crlf = QStringLiteral("\r\n");
    const QString dia = formats.date(totals.day);
    const QString estacao = csvText(totals.workstation, sep);
    QString out = QStringList{QStringLiteral("Dia"), QStringLiteral("Estação"), QStringLiteral("Total por"),
                              QStringLiteral("Item"), QStringLiteral("Meias-carcaças"), QStringLiteral("Peso (kg)")}
                      .join(sep) +
                  crlf;
    // Only the item and the station go through csvText(); the group names are fixed words that
    // need no quoting.
    const auto linha = [&](const QString &grupo, const TotalLine &l) {
        out += QStringList{dia, estacao, grupo, csvText(l.item, sep), QString::number(l.halves),
                           formats.number(l.kg, 1, false)}
                   .join(sep) +
               crlf;
    };
    for (const TotalLine &l : totals.byLot)
        linha(QStringLiteral("Lote"), l);
    for (const TotalLine &l : totals.byDestination)
        linha(QStringLiteral("Destino"), l);
    for (const TotalLine &l : totals.byReason)
        linha(QStringLiteral("Motivo"), l);
    // The item stays blank here, because the "Total por" column already says Total.
    linha(QStringLiteral("Total"), TotalLine{QString(), totals.all.halves, totals.all.kg});
    return out;
}

} // namespace karvo::panel
