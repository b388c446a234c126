/*
 * Builds the SQL and the query objects behind carcass weighing for DIF, and picks the right
 * statement for the half or record being worked on. The constructor assembles the texts from
 * shared column and join fragments and attaches insert, update and delete statements to the
 * queries whose rows are edited. Halves A and B of one carcass share a weighing row and a
 * slaughter record, so several texts exist in one variant per half. Most queries are left closed,
 * and callers bind their parameters before opening them. SelecionaSaidasDIF prepares the DIF query
 * without opening it, while AbreOcorrencias also opens its own.
 */
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"

using karvo::db::Query;

namespace {

// The carcass weighing columns both the single-row query and the day's grid carry.
const char *const kColunasPesagem = R"(
       E.DESCRICAO "Espécie", C.CARCACA1 "Número Carcaça1", C.CARCACA2 "Número Carcaça2",
       %PESO% "Peso", '%BANDA%'::text BANDA, %DATA% DATA_PESAGEM, (C.PESO1 + C.PESO2) "Total",
       T.SIGLA, T.DESCRICAO "Tipificação", Q.DESCRICAO "Qualidade", CL.DESCRICAO "Classificação",
       C.ID_CARCACA_PESAGEM, C.ID_CLASSIFICACAO_PESAGEM, C.ID_QUALIDADE_CARCACA, C.ID_TIPIFICACAO_GADO,
       C.ID_LOTE_ABATE, C.ID_ESPECIE_GADO, C.SEQUENCIA1, C.SEQUENCIA2, E.PESAGEM PESAGEM_UNICA, C.IMPRESSO,
       C.CODIGO_ALMOXARIFADO, C.ID_ENDERECO_ALMOXARIFADO, C.ID_TIPIFICACAO_CARCACA, E.SEXO, C.TARA, C.NOME_TERMINAL,
       C.PERCENTUAL_DESCONTO_PESO, R.SEQUENCIA_ABATE "Rastreabilidade", C.ID_RACA, C.ID_IDADE, C.ID_DESTINO_ABATE,
       C.ID_OCORRENCIA_ABATE, C.ID_ENDERECO_ALMOXARIFADO_B,
       CASE WHEN T.GERA_QUARTEIO_VIRTUAL = 1 THEN 1 ELSE 0 END GERA_QUARTEIO_VIRTUAL,
       L.NUMERO_LOTE, EN.NOME NOME_PECUARISTA, C.PESO1, C.PESO2, C.ID_QUALIDADE_CARCACA_B,
       C.ID_TIPIFICACAO_GADO_B, E.PESO_MINIMO)";

// Fills the three placeholders of the shared column list, so the half A and half B selects keep
// the same columns in the same order, which a UNION ALL of the two requires. For half B,
// "C.PESO2", "B" and "R.DATA_PESAGEM_BANDA_B" give C.PESO2 "Peso", 'B'::text BANDA and that date
// as DATA_PESAGEM. The text ends without a comma, so a caller that adds columns must start with
// one.
QString colunasPesagem(const char *peso, const char *banda, const char *data)
{
    // The list is read as UTF-8 because its aliases carry accents; reading it as Latin-1 would
    // garble them and break the match with the parameters of the same names. The arguments are
    // inserted as raw SQL and must be plain ASCII fragments.
    return QString::fromUtf8(kColunasPesagem)
        .replace(QLatin1String("%PESO%"), QLatin1String(peso))
        .replace(QLatin1String("%BANDA%"), QLatin1String(banda))
        .replace(QLatin1String("%DATA%"), QLatin1String(data));
}

// The species and the owner are told apart by alias here (E species, EN owner).
const char *const kJuncoesPesagem = R"(
  FROM KARVO_PEC.CARCACA_PESAGEM C
  JOIN KARVO_PEC.ESPECIE_GADO E ON C.ID_ESPECIE_GADO = E.ID_ESPECIE_GADO
  LEFT JOIN KARVO_PEC.CLASSIFICACAO_PESAGEM CL ON C.ID_CLASSIFICACAO_PESAGEM = CL.ID_CLASSIFICACAO_PESAGEM
  JOIN KARVO_PEC.REGISTRO_ABATE R ON C.ID_CARCACA_PESAGEM = R.ID_CARCACA_PESAGEM
  JOIN KARVO_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
  JOIN KARVO_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  JOIN KARVO_VEN.ENTIDADE EN ON EN.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO)";

// Lists the weighing columns whose parameter has the same name as the column, so that the insert
// and the update can both be generated from it. The carcass numbers and the two weights are left
// out because their parameters are named differently, and the constructor adds them by hand.
QString colunasPesagemUpd(bool comChave)
{
    QStringList c;
    // These four columns are written when the row is created and left out of the update, so a
    // later change to the weighing cannot move it to another key, lot, warehouse or
    // LOCAL_PESAGEM_DIF.
    if (comChave)
        c << QStringLiteral("ID_CARCACA_PESAGEM") << QStringLiteral("ID_LOTE_ABATE") << QStringLiteral("CODIGO_ALMOXARIFADO")
          << QStringLiteral("LOCAL_PESAGEM_DIF");
    // A column added here reaches both the insert and the update, and needs a field or parameter
    // of the same name to supply its value.
    c << QStringLiteral("SEQUENCIA1") << QStringLiteral("SEQUENCIA2") << QStringLiteral("ID_ESPECIE_GADO")
      << QStringLiteral("ID_CLASSIFICACAO_PESAGEM") << QStringLiteral("ID_QUALIDADE_CARCACA")
      << QStringLiteral("ID_TIPIFICACAO_GADO") << QStringLiteral("ID_TIPIFICACAO_CARCACA") << QStringLiteral("IMPRESSO")
      << QStringLiteral("ID_ENDERECO_ALMOXARIFADO") << QStringLiteral("TARA") << QStringLiteral("NOME_TERMINAL")
      << QStringLiteral("PERCENTUAL_DESCONTO_PESO") << QStringLiteral("ID_RACA") << QStringLiteral("ID_IDADE")
      << QStringLiteral("ID_DESTINO_ABATE") << QStringLiteral("ID_OCORRENCIA_ABATE")
      << QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B") << QStringLiteral("ID_TIPIFICACAO_GADO_B")
      << QStringLiteral("ID_QUALIDADE_CARCACA_B");
    // Joined by a bare comma, with no space, because the constructor splits the text on that comma
    // and puts a colon straight before each name.
    return c.join(QLatin1Char(','));
}

// The slaughter record's modify statement for one half: its own columns and those both halves
// share, never the other half's, so that registering one half leaves the other as it stands
// (the database refuses a weighing date written over a weighed half's).
QString modificaRegistroAbate(std::initializer_list<const char *> colunas)
{
    // Each name becomes an assignment from the parameter of the same name: ID_QUALIDADE_B turns
    // into "ID_QUALIDADE_B = :ID_QUALIDADE_B". The list must not be empty, since "set" followed
    // directly by "where" is not valid SQL.
    QStringList sets;
    for (const char *c : colunas)
        sets << QString::fromLatin1(c) + QStringLiteral(" = :") + QString::fromLatin1(c);
    // The row is located by the OLD_ form of the key, and the key itself is not among the assigned
    // columns.
    return QStringLiteral("update KARVO_PEC.REGISTRO_ABATE set ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" where ID_REGISTRO_ABATE = :OLD_ID_REGISTRO_ABATE");
}

} // namespace

// Creates a query on the module's database with its text set but not opened. The module is passed
// as its parent, so the member pointers are not meant to be deleted separately. The object name
// repeats the member's name, which lets the query be identified at run time.
Query *TPesagemDIFDados::query(const char *name, const QString &sql)
{
    auto *q = new Query(this);
    q->setObjectName(QString::fromLatin1(name));
    q->setDatabaseName(kDataBase);
    q->setSql(sql);
    return q;
}

// Only prepares texts and objects: nothing is opened here, so no parameter value is needed yet.
// Order matters within a group, because the text fragments must be complete before the query that
// takes them is created.
TPesagemDIFDados::TPesagemDIFDados(QObject *parent) : QObject(parent)
{
    // Restricted to active types flagged as condemnation, so the ordinary types do not appear in
    // this list. PADRAO is sorted ahead of the description and therefore outranks alphabetical
    // order.
    Q_SiglaTipificacao = query("Q_SiglaTipificacao", QStringLiteral(
        "SELECT ID_TIPIFICACAO_GADO, DESCRICAO, DESCONTO, SIGLA, GRAXARIA, PESAGEM_CARCACA_DIF"
        " FROM KARVO_PEC.TIPIFICACAO_GADO WHERE CONDENACAO = 1 AND ATIVO = 1 ORDER BY PADRAO DESC, DESCRICAO"));
    Q_TipificacaoCarcaca = query("Q_TipificacaoCarcaca", QStringLiteral(
        "SELECT ID_TIPIFICACAO_CARCACA, DESCRICAO FROM KARVO_PEC.TIPIFICACAO_CARCACA WHERE ATIVO = 1"));
    Q_QualidadeCarcaca = query("Q_QualidadeCarcaca", QStringLiteral(
        "SELECT ID_QUALIDADE_CARCACA, DESCRICAO, ID_CLASSIFICACAO FROM KARVO_PEC.QUALIDADE_CARCACA ORDER BY PADRAO DESC, DESCRICAO"));
    Q_MotivoDIF = query("Q_MotivoDIF", QStringLiteral(
        "SELECT D.ID_MOTIVO_ENTRADA_DIF, D.CODIGO_MOTIVO_ENTRADA_DIF, D.DESCRICAO_MOTIVO_ENTRADA_DIF"
        " FROM KARVO_PEC.MOTIVO_ENTRADA_DIF D"));
    Q_Ocorrencia = query("Q_Ocorrencia", QStringLiteral(
        "SELECT id_ocorrencia_qualidade, codigo, descricao from karvo_pec.ocorrencia_qualidade order by codigo"));
    // An address is listed if either branch accepts it, and the union drops the repeats. The first
    // branch subtracts the carcasses of today's lots at the address from the chamber's capacity:
    // 50 minus 49 leaves 1 and passes, 50 minus 50 leaves 0 and does not. The second ignores
    // occupation and asks for a capacity above zero and a warehouse present in v_almoxarifado, so
    // an address refused by the first may still come from it. Both are limited to production
    // warehouses of the company's active lines.
    Q_Endereco = query("Q_Endereco", QStringLiteral(R"(
select distinct * from (
  select ea.id_endereco_almoxarifado, ea.codigo_almoxarifado, ea.descricao, ea.busca
    from karvo_mat.endereco_almoxarifado ea
    join karvo_mat.camara c on c.id_camara = ea.id_camara
   where ea.codigo_almoxarifado in (select lp.codigo_almoxarifado_producao from karvo_pcp.linha_producao lp
                                     where lp.ativa = 1 and lp.codigo_empresa = :codigo_empresa)
     and ea.ativo = 1 and c.ativo = 1 and c.tipo_camara = 'S'
     and c.capacidade - (select count(*) from karvo_pec.carcaca_pesagem cp
                           join karvo_pec.lote_abate l on l.id_lote_abate = cp.id_lote_abate
                           join karvo_pec.ordem_compra_gado o on o.id_ordem_compra_gado = l.id_ordem_compra_gado
                          where cp.id_endereco_almoxarifado = ea.id_endereco_almoxarifado
                            and l.data = karvo.hoje()) > 0
  union
  select ea.id_endereco_almoxarifado, ea.codigo_almoxarifado, ea.descricao, ea.busca
    from karvo_mat.endereco_almoxarifado ea
    join karvo_mat.camara c on c.id_camara = ea.id_camara
    join karvo_mat.v_almoxarifado va on va.codigo_almoxarifado = ea.codigo_almoxarifado
   where ea.codigo_almoxarifado in (select lp.codigo_almoxarifado_producao from karvo_pcp.linha_producao lp
                                     where lp.ativa = 1 and lp.codigo_empresa = :codigo_empresa)
     and c.capacidade > 0 and ea.ativo = 1 and c.tipo_camara = 'S'
) enderecos
order by descricao, busca)"));
    // The left join keeps the parameter row when no classification integration is chosen;
    // DESC_API_CLASS_AUTO_CARCACA is then null rather than the whole result being empty.
    Q_ParametroCompraGado = query("Q_ParametroCompraGado", QStringLiteral(
        "SELECT P.*, I.NOME DESC_API_CLASS_AUTO_CARCACA FROM KARVO_PEC.PARAMETROS P"
        " LEFT JOIN KARVO_MAT.INTEGRACAO_API I ON P.ID_API_CLASS_AUTO_CARCACA = I.ID_INTEGRACAO_API"
        " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA"));
    // layout_ativo comes out as 0 both when no classification label layout is configured and when
    // the configured one has no value in Ativo, so a reader can test it as a plain flag.
    // UTILIZA_CLASS_AUTO_CARCACA gets the same treatment for null.
    Q_Parametro = query("Q_Parametro", QStringLiteral(R"(
select p.exibir_media_pesagem_carcaca Media, p.tara_pesagem_carcaca, p.codigo_almoxarifado_padrao,
       p.codigo_tipo_movimentacao, p.utiliza_end_class_final, p.grava_dados_porta, p.imprime_romaneio_final,
       p.aguarda_estabilizacao, p.etq_abate_sem_rastreabilidade, p.porta_impressao_etq_abate, p.id_layout_etq_abate,
       p.quando_imp_etq_carcaca_abate, p.perc_desconto_acerto_preco, p.utiliza_desconto_default_preco,
       p.modo_classificacao_final, p.exibir_resumo_abate_destino, p.exibir_resumo_abate_sexo,
       p.exibir_resumo_abate_peso, p.exibir_resumo_abate_especie, p.exibir_resumo_abate_classif,
       p.LOCAL_IMP_ETQ_RASTREABILIDADE, p.LAYOUT_ETIQUETA_CLASSIFICACAO, p.UTILIZA_ETIQUETAS_SIMULTANEAS,
       p.IMPRIMIR_P1_TRASEIRO, p.IMPRIMIR_P2_TRASEIRO, p.IMPRIMIR_P1_PONTA_AGULHA, p.IMPRIMIR_P2_PONTA_AGULHA,
       p.IMPRIMIR_P1_DIANTEIRO, p.IMPRIMIR_P2_DIANTEIRO, coalesce(etqClassificacao.Ativo, 0) layout_ativo,
       coalesce(p.UTILIZA_CLASS_AUTO_CARCACA, 0) UTILIZA_CLASS_AUTO_CARCACA, p.utiliza_desclassificacao_banda,
       p.EXIBIR_CARCACA_FORA_SEQUENCIA
  from karvo_pec.parametros p
  left join karvo_ven.layout_exp etqClassificacao on etqClassificacao.Id_Layout_Exp = p.LAYOUT_ETIQUETA_CLASSIFICACAO
 where p.codigo_empresa = :codigo_empresa)"));

    // Common part of the two slaughter record lookups, ending in an open WHERE so that a condition
    // can be appended. The DIF join is a left one, so a record that has not entered DIF is still
    // found. TIPO_MOVIMENTO comes from that row: 'N' when there is none, 'E' when the exit weights
    // add up to 0 with nulls counted as 0, 'S' otherwise. Exit weights of 120 and null give 120,
    // hence 'S'. The requested half is echoed back as the BANDA column, with a cast to give the
    // parameter a type.
    const QString branch = QStringLiteral(R"(
SELECT RA.ID_REGISTRO_ABATE, LA.SEQUENCIA, RA.SEQUENCIA_ABATE, RA.ID_ESPECIE ID_ESPECIE_GADO, LA.NUMERO_LOTE,
       EG.DESCRICAO DESCRICAO_ESPECIE, RA.CRACHA, EG.PESAGEM,
       CASE WHEN DIF.ID_REGISTRO_ABATE_DIF IS NULL THEN 'N'
            WHEN (COALESCE(DIF.PESO_BANDA1_SAIDA, 0) + COALESCE(DIF.PESO_BANDA2_SAIDA, 0)) = 0 THEN 'E'
            ELSE 'S' END TIPO_MOVIMENTO,
       RA.ID_TIPIFICACAO_CARCACA, RA.CLASSIFICADO, RA.CLASSIFICADO_DIF, RA.USUARIO_CLASSIFICACAO,
       RA.SEQUENCIA_CLASSIFICACAO, RA.DATA_CLASSIFICACAO, RA.ID_TIPIFICACAO, RA.ID_QUALIDADE, RA.CLASSIFICADO_BANDA_B,
       RA.USUARIO_CLASS_BANDA_B, RA.DATA_CLASS_BANDA_B, RA.ID_TIPIFICACAO_B, RA.ID_QUALIDADE_B,
       RA.CLASSIFICADO_DIF_BANDA_B, RA.ULTIMO_PONTO_ATUALIZADO, RA.ULTIMA_BANDA_CLASSIFICADA, RA.ID_CARCACA_PESAGEM,
       CAST(:BANDA AS text) BANDA, E.NOME PECUARISTAS, RA.SEXO, EG.PESO_MINIMO, EG.ID_GRUPO_ESPECIE, RA.ID_LOTE_ABATE,
       RA.ID_IDADE, RA.CLASSIFICADO_DIF_BANDA_B, RA.DATA_PESAGEM_BANDA_A, RA.DATA_PESAGEM_BANDA_B,
       RA.ID_ENDERECO_ALMOXARIFADO, RA.ID_ENDERECO_ALMOXARIFADO_B, RA.ID_CLASSIFICACAO_AUTO, RA.ID_CLASSIFICACAO_AUTO_B,
       RA.NOME_TERMINAL_BANDA_A, RA.NOME_TERMINAL_BANDA_B
  FROM KARVO_PEC.REGISTRO_ABATE RA
  LEFT JOIN KARVO_PEC.REGISTRO_ABATE_DIF DIF ON RA.ID_REGISTRO_ABATE = DIF.ID_REGISTRO_ABATE
  JOIN KARVO_PEC.LOTE_ABATE LA ON RA.ID_LOTE_ABATE = LA.ID_LOTE_ABATE
  LEFT JOIN KARVO_PEC.ESPECIE_GADO EG ON RA.ID_ESPECIE = EG.ID_ESPECIE_GADO
  JOIN KARVO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO
  JOIN KARVO_VEN.ENTIDADE E ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO
 WHERE RA.CODIGO_EMPRESA = :CODIGO_EMPRESA AND RA.DATA_ABATE = :DATA_ABATE)");
    // A code is looked up by its badge or by its record id: only that branch is sent, so the
    // server plans one of them.
    sqlRegistroPorCracha =
        branch + QStringLiteral("\n   AND CAST(:TIPO_LEITURA AS text) = 'C' AND SUBSTR(TRIM(RA.CRACHA), 1, 4) = TRIM(CAST(:CRACHA AS text))");
    // Each lookup still checks TIPO_LEITURA, so the value bound must agree with the text in use:
    // 'R' here and 'C' for the badge, otherwise no row comes back. The badge lookup compares only
    // the first four characters as text, so a typed "0123" finds a badge "0123-7", while "123" or
    // a five-character code does not.
    sqlRegistroPorId = branch + QStringLiteral("\n   AND CAST(:TIPO_LEITURA AS text) = 'R' AND RA.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE");
    // Starts with the badge lookup. The two texts take different parameters, CRACHA in one and
    // ID_REGISTRO_ABATE in the other, so the text has to be chosen before the values are bound.
    Q_RegistroAbate = query("Q_RegistroAbate", sqlRegistroPorCracha);
    Q_RegistroAbate->setCachedUpdates(true);
    // Half A's statement. Every column named here is also selected by the lookup above, which is
    // where the parameter values come from; a column added to one needs adding to the other.
    upd_RegistroAbate.modifySql = modificaRegistroAbate(
        {"ID_TIPIFICACAO_CARCACA", "CLASSIFICADO", "CLASSIFICADO_DIF", "USUARIO_CLASSIFICACAO", "DATA_CLASSIFICACAO",
         "SEQUENCIA_CLASSIFICACAO", "ID_TIPIFICACAO", "ID_QUALIDADE", "ULTIMO_PONTO_ATUALIZADO", "ULTIMA_BANDA_CLASSIFICADA",
         "ID_CARCACA_PESAGEM", "DATA_PESAGEM_BANDA_A", "ID_ENDERECO_ALMOXARIFADO", "NOME_TERMINAL_BANDA_A"});
    // Half B shares four columns with half A: the carcass typification, the last updated point,
    // the last classified half and the weighing key. SEQUENCIA_CLASSIFICACAO is written by half
    // A's statement alone.
    upd_RegistroAbateBandaB.modifySql = modificaRegistroAbate(
        {"ID_TIPIFICACAO_CARCACA", "CLASSIFICADO_BANDA_B", "USUARIO_CLASS_BANDA_B", "DATA_CLASS_BANDA_B", "ID_TIPIFICACAO_B",
         "ID_QUALIDADE_B", "CLASSIFICADO_DIF_BANDA_B", "ULTIMO_PONTO_ATUALIZADO", "ULTIMA_BANDA_CLASSIFICADA",
         "ID_CARCACA_PESAGEM", "DATA_PESAGEM_BANDA_B", "ID_ENDERECO_ALMOXARIFADO_B", "NOME_TERMINAL_BANDA_B"});
    // Half A's statement is the one attached at the start. Work on half B has to use the one
    // updRegistroAbateDaBanda returns for "B", or its columns would not be written.
    Q_RegistroAbate->setUpdateObject(&upd_RegistroAbate);

    // Common part of the DIF queries, one row per DIF entry with its descriptions. The slaughter
    // date sits in an inner join, so it filters rows just as a WHERE would. PESO_ENTRADA stays
    // null while neither half has an entry weight, which keeps "not weighed" apart from zero; with
    // 140 and null it is 140. POSSUI_DUAS_BANDAS is 2 or 0 here, whereas Q_UltimoPeso reports 2 or
    // 1, so test for 2 and not for a nonzero value or for 1.
    const QString saidasDIF = QStringLiteral(R"(
SELECT RAD.ID_REGISTRO_ABATE_DIF, RAD.ID_REGISTRO_ABATE, RAD.ID_TIPIFICACAO, RAD.ID_MOTIVO_ENTRADA_DIF, RAD.MUTILACAO,
       RAD.ID_GRAU_MUTILACAO, RAD.ID_QUARTO_MUTILACAO, RAD.CONTUSAO, RAD.ID_GRAU_CONTUSAO, RAD.ID_QUARTO_CONTUSAO,
       RAD.PESO_BANDA1_ENTRADA, RAD.PESO_BANDA2_ENTRADA, RAD.PESO_BANDA1_SAIDA, RAD.PESO_BANDA2_SAIDA,
       RA.SEQUENCIA_ABATE, LA.NUMERO_LOTE,
       CASE WHEN RAD.PESO_BANDA1_ENTRADA IS NULL AND RAD.PESO_BANDA2_ENTRADA IS NULL THEN NULL
            ELSE COALESCE(RAD.PESO_BANDA1_ENTRADA, 0) + COALESCE(RAD.PESO_BANDA2_ENTRADA, 0) END PESO_ENTRADA,
       CASE WHEN (RAD.PESO_BANDA1_SAIDA IS NOT NULL) AND (RAD.PESO_BANDA2_SAIDA IS NOT NULL) THEN NULL
            ELSE COALESCE(RAD.PESO_BANDA1_SAIDA, 0) + COALESCE(RAD.PESO_BANDA2_SAIDA, 0) END PESO_SAIDA,
       MED.DESCRICAO_MOTIVO_ENTRADA_DIF, TG.DESCRICAO DESCRICAO_DESTINO,
       GM.DESCRICAO DESC_GRAU_MUTILACAO, QM.DESCRICAO DESC_QUARTO_MUTILACAO,
       GC.DESCRICAO DESC_GRAU_CONTUSAO, QC.DESCRICAO DESC_QUARTO_CONTUSAO,
       CASE RAD.MUTILACAO WHEN 0 THEN 'Ausenta' ELSE 'Presente' END DESCRICAO_MUTILACAO,
       CASE RAD.CONTUSAO WHEN 0 THEN 'Ausenta' ELSE 'Presente' END DESCRICAO_CONTUSAO,
       CASE WHEN RA.DATA_PESAGEM_BANDA_A IS NOT NULL AND RA.DATA_PESAGEM_BANDA_B IS NOT NULL THEN 2 ELSE 0 END POSSUI_DUAS_BANDAS
  FROM KARVO_PEC.REGISTRO_ABATE_DIF RAD
  JOIN KARVO_PEC.REGISTRO_ABATE RA ON RAD.ID_REGISTRO_ABATE = RA.ID_REGISTRO_ABATE AND RA.DATA_ABATE = :DATA_ABATE
  JOIN KARVO_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = RA.ID_LOTE_ABATE
  LEFT JOIN KARVO_PEC.TIPIFICACAO_GADO TG ON RAD.ID_TIPIFICACAO = TG.ID_TIPIFICACAO_GADO
  LEFT JOIN KARVO_PEC.MOTIVO_ENTRADA_DIF MED ON MED.ID_MOTIVO_ENTRADA_DIF = RAD.ID_MOTIVO_ENTRADA_DIF
  LEFT JOIN KARVO_PEC.GRAU_MULTILACAO_CONTUSAO GM ON GM.ID_GRAU_MULTILACAO_CONTUSAO = RAD.ID_GRAU_MUTILACAO
  LEFT JOIN KARVO_PEC.GRAU_MULTILACAO_CONTUSAO GC ON GC.ID_GRAU_MULTILACAO_CONTUSAO = RAD.ID_GRAU_CONTUSAO
  LEFT JOIN KARVO_PEC.QUARTO_MULTILACAO_CONTUSAO QM ON QM.ID_QUARTO_MULTILACAO_CONTUSAO = RAD.ID_QUARTO_MUTILACAO
  LEFT JOIN KARVO_PEC.QUARTO_MULTILACAO_CONTUSAO QC ON QC.ID_QUARTO_MULTILACAO_CONTUSAO = RAD.ID_QUARTO_CONTUSAO
 )");
    // The day's DIF rows, or only the row of one record (ID_REGISTRO_ABATE_FILTRO), so the work
    // on one carcass does not grow with the day. Two statements: the plan the server keeps for
    // a prepared statement is made without the values, and one statement for both would read
    // the whole day for one record. A row without destination or reason (written elsewhere) is
    // still found: the next half updates it and the reversal removes it.
    sqlSaidasDoDia = saidasDIF + QStringLiteral("ORDER BY RAD.ID_REGISTRO_ABATE_DIF");
    // The date condition of the common part still applies, so a record id bound together with
    // another day's date finds nothing.
    sqlSaidaDoRegistro =
        saidasDIF + QStringLiteral(" WHERE RAD.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE_FILTRO\n ORDER BY RAD.ID_REGISTRO_ABATE_DIF");
    // The day's list is the initial text; SelecionaSaidasDIF swaps it for the single-record one
    // and back.
    Q_RegistroAbateDIF = query("Q_RegistroAbateDIF", sqlSaidasDoDia);
    Q_RegistroAbateDIF->setCachedUpdates(true);
    // The insert stores both the entry and the exit weights, and the key is supplied as a
    // parameter, so the caller must have obtained it before the row is written.
    UPD_RegistroAbateDIF.insertSql = QStringLiteral(
        "INSERT INTO KARVO_PEC.REGISTRO_ABATE_DIF (ID_REGISTRO_ABATE_DIF, ID_REGISTRO_ABATE, ID_TIPIFICACAO,"
        " ID_MOTIVO_ENTRADA_DIF, MUTILACAO, ID_GRAU_MUTILACAO, ID_QUARTO_MUTILACAO, CONTUSAO, ID_GRAU_CONTUSAO,"
        " ID_QUARTO_CONTUSAO, PESO_BANDA1_ENTRADA, PESO_BANDA2_ENTRADA, PESO_BANDA1_SAIDA, PESO_BANDA2_SAIDA)"
        " VALUES (:ID_REGISTRO_ABATE_DIF, :ID_REGISTRO_ABATE, :ID_TIPIFICACAO, :ID_MOTIVO_ENTRADA_DIF, :MUTILACAO,"
        " :ID_GRAU_MUTILACAO, :ID_QUARTO_MUTILACAO, :CONTUSAO, :ID_GRAU_CONTUSAO, :ID_QUARTO_CONTUSAO,"
        " :PESO_BANDA1_ENTRADA, :PESO_BANDA2_ENTRADA, :PESO_BANDA1_SAIDA, :PESO_BANDA2_SAIDA)");
    // Entry weights are absent from this update: they are fixed when the row is inserted, and a
    // change made to them in an existing row is not stored. The link to the slaughter record is
    // left alone as well.
    UPD_RegistroAbateDIF.modifySql = QStringLiteral(
        "UPDATE KARVO_PEC.REGISTRO_ABATE_DIF SET ID_TIPIFICACAO = :ID_TIPIFICACAO,"
        " ID_MOTIVO_ENTRADA_DIF = :ID_MOTIVO_ENTRADA_DIF, MUTILACAO = :MUTILACAO, ID_GRAU_MUTILACAO = :ID_GRAU_MUTILACAO,"
        " ID_QUARTO_MUTILACAO = :ID_QUARTO_MUTILACAO, CONTUSAO = :CONTUSAO, ID_GRAU_CONTUSAO = :ID_GRAU_CONTUSAO,"
        " ID_QUARTO_CONTUSAO = :ID_QUARTO_CONTUSAO, PESO_BANDA1_SAIDA = :PESO_BANDA1_SAIDA,"
        " PESO_BANDA2_SAIDA = :PESO_BANDA2_SAIDA WHERE ID_REGISTRO_ABATE_DIF = :OLD_ID_REGISTRO_ABATE_DIF");
    Q_RegistroAbateDIF->setUpdateObject(&UPD_RegistroAbateDIF);

    // Reads one weighing row for editing. The inner join goes through REGISTRO_ABATE by
    // ID_CARCACA_PESAGEM, so a weighing is returned only once a slaughter record points to it.
    // Quality and typification are left joins, so a row that lacks them can still be loaded.
    // LOCAL_PESAGEM_DIF is added because the insert writes it and the shared column list does not
    // carry it.
    Q_GravaPesagem = query("Q_GravaPesagem",
        QStringLiteral("SELECT") + colunasPesagem("C.PESO1", "A", "R.DATA_PESAGEM_BANDA_A") +
        QStringLiteral(", C.LOCAL_PESAGEM_DIF") + QString::fromUtf8(kJuncoesPesagem) + QStringLiteral(R"(
  LEFT JOIN KARVO_PEC.QUALIDADE_CARCACA Q ON C.ID_QUALIDADE_CARCACA = Q.ID_QUALIDADE_CARCACA
  LEFT JOIN KARVO_PEC.TIPIFICACAO_GADO T ON C.ID_TIPIFICACAO_GADO = T.ID_TIPIFICACAO_GADO
 WHERE C.ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM
 ORDER BY DATA_PESAGEM DESC)"));
    Q_GravaPesagem->setCachedUpdates(true);
    {
        // The key columns are included because this list serves the insert; the update below asks
        // for the list without them.
        const QString cols = colunasPesagemUpd(true);
        QStringList params;
        // Builds the parameter list in the order of the columns, which is what pairs each value
        // with its column: "ID_CARCACA_PESAGEM,ID_LOTE_ABATE" gives
        // ":ID_CARCACA_PESAGEM,:ID_LOTE_ABATE".
        for (const QString &c : cols.split(QLatin1Char(',')))
            params << QLatin1Char(':') + c;
        // The four columns written by hand come first in both lists and must stay in step: 4 of
        // them plus the 23 generated ones make 27 columns and 27 values.
        Upd_Principal.insertSql = QStringLiteral("insert into KARVO_PEC.CARCACA_PESAGEM (CARCACA1, PESO1, CARCACA2, PESO2, ") +
                                  cols + QStringLiteral(") values (:\"Número Carcaça1\", :Peso, :\"Número Carcaça2\", :Peso2, ") +
                                  params.join(QLatin1Char(',')) + QLatin1Char(')');
        // The parameter names follow the select's aliases, not the table's columns. They are
        // quoted because they contain a space and accented letters, and renaming an alias in the
        // shared column list means renaming it here and in the insert.
        QStringList sets{QStringLiteral("CARCACA1 = :\"Número Carcaça1\""), QStringLiteral("PESO1 = :Peso"),
                         QStringLiteral("CARCACA2 = :\"Número Carcaça2\""), QStringLiteral("PESO2 = :Peso2")};
        // Without the key group 19 columns remain, so the update sets 23 with the four above.
        for (const QString &c : colunasPesagemUpd(false).split(QLatin1Char(',')))
            sets << c + QStringLiteral(" = :") + c;
        Upd_Principal.modifySql = QStringLiteral("update KARVO_PEC.CARCACA_PESAGEM set ") + sets.join(QStringLiteral(", ")) +
                                  QStringLiteral(" where ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM");
        // Removes the whole weighing row, and with it the weights of both halves, so it does not
        // suit undoing a single half.
        Upd_Principal.deleteSql =
            QStringLiteral("delete from KARVO_PEC.CARCACA_PESAGEM where ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM");
    }
    Q_GravaPesagem->setUpdateObject(&Upd_Principal);

    // Half A's rows for the day. The terminal is compared without regard to case, against the name
    // stored in the weighing row. A row needs a DIF entry, the half's DIF flag and its weighing
    // date, so a carcass whose half B alone was weighed does not show up here. Occurrences are
    // counted in a subquery by half, which gives 0 when there are none and does not multiply the
    // rows as a join would.
    const QString gridBranchA = QStringLiteral("SELECT") + colunasPesagem("C.PESO1", "A", "R.DATA_PESAGEM_BANDA_A") +
        QStringLiteral(", MD.DESCRICAO_MOTIVO_ENTRADA_DIF,"
                       " (SELECT COUNT(*) FROM KARVO_PEC.REGISTRO_ABATE_OCORRENCIA O"
                       "   WHERE O.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE AND O.BANDA = 'A') QUANTIDADE_OCORRENCIA") +
        QString::fromUtf8(kJuncoesPesagem) + QStringLiteral(R"(
  LEFT JOIN KARVO_PEC.QUALIDADE_CARCACA Q ON C.ID_QUALIDADE_CARCACA = Q.ID_QUALIDADE_CARCACA
  LEFT JOIN KARVO_PEC.TIPIFICACAO_GADO T ON C.ID_TIPIFICACAO_GADO = T.ID_TIPIFICACAO_GADO
  JOIN KARVO_PEC.REGISTRO_ABATE_DIF RD ON RD.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE
  LEFT JOIN KARVO_PEC.MOTIVO_ENTRADA_DIF MD ON MD.ID_MOTIVO_ENTRADA_DIF = RD.ID_MOTIVO_ENTRADA_DIF
 WHERE R.DATA_ABATE = :DATA_ABATE AND (UPPER(C.NOME_TERMINAL) = UPPER(CAST(:NOME_TERMINAL AS text)))
   AND r.classificado_dif = 1 AND R.DATA_PESAGEM_BANDA_A IS NOT NULL)");
    // Half B's rows, with the same columns in the same order as half A. Quality and typification
    // fall back to those of the first half when half B has none of its own: a null
    // ID_QUALIDADE_CARCACA_B beside an ID_QUALIDADE_CARCACA of 3 shows the description of 3. These
    // are inner joins, unlike in half A, so a row for which neither value finds a match is
    // dropped.
    const QString gridBranchB = QStringLiteral("SELECT") + colunasPesagem("C.PESO2", "B", "R.DATA_PESAGEM_BANDA_B") +
        QStringLiteral(", MD.DESCRICAO_MOTIVO_ENTRADA_DIF,"
                       " (SELECT COUNT(*) FROM KARVO_PEC.REGISTRO_ABATE_OCORRENCIA O"
                       "   WHERE O.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE AND O.BANDA = 'B') QUANTIDADE_OCORRENCIA") +
        QString::fromUtf8(kJuncoesPesagem) + QStringLiteral(R"(
  JOIN KARVO_PEC.QUALIDADE_CARCACA Q ON COALESCE(C.ID_QUALIDADE_CARCACA_B, C.ID_QUALIDADE_CARCACA) = Q.ID_QUALIDADE_CARCACA
  JOIN KARVO_PEC.TIPIFICACAO_GADO T ON COALESCE(C.ID_TIPIFICACAO_GADO_B, C.ID_TIPIFICACAO_GADO) = T.ID_TIPIFICACAO_GADO
  JOIN KARVO_PEC.REGISTRO_ABATE_DIF RD ON RD.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE
  LEFT JOIN KARVO_PEC.MOTIVO_ENTRADA_DIF MD ON MD.ID_MOTIVO_ENTRADA_DIF = RD.ID_MOTIVO_ENTRADA_DIF
 WHERE R.DATA_ABATE = :DATA_ABATE AND (UPPER(C.NOME_TERMINAL) = UPPER(CAST(:NOME_TERMINAL AS text)))
   AND r.classificado_dif_BANDA_B = 1 AND R.DATA_PESAGEM_BANDA_B IS NOT NULL)");
    // A carcass with both halves weighed contributes two rows, told apart by BANDA, so
    // ID_CARCACA_PESAGEM alone does not identify a grid row. The newest weighing comes first.
    Q_GridPrincipal = query("Q_GridPrincipal", QStringLiteral("SELECT * FROM (") + gridBranchA +
                                                   QStringLiteral("\nUNION ALL\n") + gridBranchB +
                                                   QStringLiteral(") tmp ORDER BY tmp.DATA_PESAGEM DESC"));
    // A weighing refreshes the rows of its carcass only (Q_GridCarcaca): the day's rows are
    // counted by carcass as they are read, so that the refresh reads none of the others.
    Q_GridPrincipal->setIndexedField(QStringLiteral("ID_CARCACA_PESAGEM"));
    // Appended to the end of each branch, which works only while both branches end inside their
    // WHERE clause; an ORDER BY or GROUP BY added to them would break this query.
    const QString umaCarcaca = QStringLiteral("\n   AND C.ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM");
    // Built from the same branches as the day's grid, so its rows have the same columns and pass
    // the same filters, date and terminal included. It returns none, one or two rows for the
    // carcass.
    Q_GridCarcaca = query("Q_GridCarcaca", QStringLiteral("SELECT * FROM (") + gridBranchA + umaCarcaca +
                                               QStringLiteral("\nUNION ALL\n") + gridBranchB + umaCarcaca +
                                               QStringLiteral(") tmp ORDER BY tmp.DATA_PESAGEM DESC"));

    // The workstation's weighings by the half's own workstation, not by the weighing row's
    // (which names only the station that created the row).
    Q_UltimoPeso = query("Q_UltimoPeso", QStringLiteral(R"(
select * from (
  select r.data_pesagem_banda_a data_pesagem, 'A'::text banda, cp.id_carcaca_pesagem, cp.peso1 peso,
         cp.peso1 + cp.peso2 peso_total, cp.id_especie_gado, r.id_registro_abate,
         case when r.data_pesagem_banda_a is not null and r.data_pesagem_banda_b is not null then 2 else 1 end possui_duas_bandas,
         r.sequencia_abate, l.numero_lote
    from Karvo_Pec.Carcaca_Pesagem CP
    join karvo_pec.registro_abate r on r.id_carcaca_pesagem = cp.id_carcaca_pesagem
    left join karvo_pec.lote_abate l on l.id_lote_abate = r.id_lote_abate
   where r.data_abate = :data_abate and r.nome_terminal_banda_a = CAST(:nome_terminal AS text)
     and r.data_pesagem_banda_a is not null and coalesce(r.classificado_dif, 0) = 1
  union all
  select r.data_pesagem_banda_b data_pesagem, 'B'::text banda, cp.id_carcaca_pesagem, cp.peso2 peso,
         cp.peso1 + cp.peso2 peso_total, cp.id_especie_gado, r.id_registro_abate,
         case when r.data_pesagem_banda_a is not null and r.data_pesagem_banda_b is not null then 2 else 1 end possui_duas_bandas,
         r.sequencia_abate, l.numero_lote
    from Karvo_Pec.Carcaca_Pesagem CP
    join karvo_pec.registro_abate r on r.id_carcaca_pesagem = cp.id_carcaca_pesagem
    left join karvo_pec.lote_abate l on l.id_lote_abate = r.id_lote_abate
   where r.data_abate = :data_abate and r.nome_terminal_banda_b = CAST(:nome_terminal AS text)
     and r.data_pesagem_banda_b is not null and coalesce(r.classificado_dif_banda_b, 0) = 1
) ultimos order by data_pesagem desc)"));

    // The lot's weighed halves, and with them the weight class of a total (as Q_ClassifPeso
    // finds it; TEM_CLASSIFICACAO 0 when there is none).
    Q_TotalCarcaca = query("Q_TotalCarcaca", QStringLiteral(R"(
select (select sum(qtde) from (
          select count(*) qtde from karvo_pec.registro_abate where id_lote_abate = :id_lote_abate and data_pesagem_banda_a is not null
          union all
          select count(*) qtde from karvo_pec.registro_abate where id_lote_abate = :id_lote_abate and data_pesagem_banda_b is not null
        ) halves) qtde,
       classe.id_classificacao_pesagem, coalesce(classe.existe, 0) tem_classificacao
  from (select 1) um
  left join lateral (
    select ID_CLASSIFICACAO_PESAGEM, 1 existe FROM KARVO_PEC.CLASSIFICACAO_PESAGEM
     WHERE (CASE WHEN :PESO_TOTAL = 0 THEN 0.1 ELSE :PESO_TOTAL END) BETWEEN PESO_INICIAL AND PESO_FINAL
       AND ATIVO = 1 AND ID_ESPECIE_GADO = :ID_ESPECIE_GADO AND CODIGO_EMPRESA = :CODIGO_EMPRESA
     limit 1) classe on true)"));

    // A total of 0 is looked up as 0.1, so it still finds a class whose range starts just above
    // zero. Both ends of the range are inclusive: with classes 0 to 150 and 150 to 200, a total of
    // 150 returns both rows, while Q_TotalCarcaca keeps just one. A null total matches no class.
    Q_ClassifPeso = query("Q_ClassifPeso", QStringLiteral(
        "SELECT ID_CLASSIFICACAO_PESAGEM, DESCRICAO, PESO_INICIAL, PESO_FINAL, CODIGO_EMPRESA, ID_ESPECIE_GADO, RENEGOCIAR"
        " FROM KARVO_PEC.CLASSIFICACAO_PESAGEM"
        " WHERE (CASE WHEN :PESO_TOTAL = 0 THEN 0.1 ELSE :PESO_TOTAL END) BETWEEN PESO_INICIAL AND PESO_FINAL"
        " AND ATIVO = 1 AND ID_ESPECIE_GADO = :ID_ESPECIE_GADO AND CODIGO_EMPRESA = :CODIGO_EMPRESA"));
    // The weighing parameters with the tare of the carcass's species group (TEM_TARA 0 when the
    // group has none).
    qryTaraGrupoEspecie = query("qryTaraGrupoEspecie", QStringLiteral(R"(
select pp.Tipo_Fator, pp.Fator, pp.K, pp.fator_macho, pp.fator_femea, t.tara, coalesce(t.existe, 0) tem_tara
  from KARVO_PEC.PARAMETRO_PESAGEM pp
  left join lateral (
    select tara, 1 existe from karvo_pec.tara_grupo_especie
     where id_grupo_especie = :id_grupo_especie and codigo_empresa = :codigo_empresa
     limit 1) t on true)"));

    // Occurrences of one half of one record. The descriptions come through inner joins, so an
    // occurrence whose quality entry lacks a place or a type is not listed.
    Q_OcorrenciaGrid = query("Q_OcorrenciaGrid", QStringLiteral(
        "SELECT OC.*, OQ.CODIGO, LO.DESCRICAO DESCRICAO_LOCAL, TOQ.DESCRICAO DESCRICAO_TIPO"
        " FROM KARVO_PEC.REGISTRO_ABATE_OCORRENCIA OC"
        " JOIN KARVO_PEC.OCORRENCIA_QUALIDADE OQ ON OQ.ID_OCORRENCIA_QUALIDADE = OC.ID_OCORRENCIA_QUALIDADE"
        " JOIN KARVO_PEC.LOCAL_OCORRENCIA LO ON LO.ID_LOCAL_OCORRENCIA = OQ.ID_LOCAL_OCORRENCIA"
        " JOIN KARVO_PEC.TIPO_OCORRENCIA_QUALIDADE TOQ ON TOQ.ID_TIPO_OCORRENCIA_QUALIDADE = OQ.ID_TIPO_OCORRENCIA_QUALIDADE"
        " WHERE OC.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE AND OC.BANDA = CAST(:BANDA AS text)"));
    Q_OcorrenciaGrid->setCachedUpdates(true);
    // There is an insert and a delete but no update statement: an occurrence is changed by
    // removing it and adding another. The key is a parameter here too and must be filled in
    // beforehand.
    updOcorrencia.insertSql = QStringLiteral(
        "insert into KARVO_PEC.REGISTRO_ABATE_OCORRENCIA (ID_REGISTRO_ABATE_OCORRENCIA, ID_REGISTRO_ABATE,"
        " ID_OCORRENCIA_QUALIDADE, BANDA) values (:ID_REGISTRO_ABATE_OCORRENCIA, :ID_REGISTRO_ABATE,"
        " :ID_OCORRENCIA_QUALIDADE, :BANDA)");
    updOcorrencia.deleteSql = QStringLiteral(
        "delete from KARVO_PEC.REGISTRO_ABATE_OCORRENCIA where ID_REGISTRO_ABATE_OCORRENCIA = :OLD_ID_REGISTRO_ABATE_OCORRENCIA");
    Q_OcorrenciaGrid->setUpdateObject(&updOcorrencia);

    // Serves as a yes or no question: a returned row means the integration is registered, and an
    // empty result means it is not.
    Q_TestaMetodo = query("Q_TestaMetodo", QStringLiteral(
        "select id_integracao_api from karvo_mat.integracao_api where nome = 'ECOTRACE'"));
    Q_Transacao = query("Q_Transacao", QStringLiteral("SELECT 1 FROM DUAL"));
    // Scale settings belong to a company and workstation pair. The scale model is an inner join,
    // so a workstation whose settings name no existing scale gets no row, the same as one with no
    // settings.
    Q_ParametroBalanca = query("Q_ParametroBalanca", QStringLiteral(
        "SELECT P.*, B.NOME_MODELO_BALANCA, B.ROTINA FROM KARVO_PCP.PARAMETRO_BALANCA P"
        " JOIN KARVO_PCP.BALANCA B ON P.ID_BALANCA = B.ID_BALANCA"
        " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.ESTACAO = CAST(:ESTACAO AS text)"));
    // Permissions are looked up by the user the database session logged in with, ignoring case, so
    // no parameter is needed. A login without an employee row yields an empty result, which
    // callers must tell apart from a permission set to zero.
    Q_Veri_Permissao = query("Q_Veri_Permissao", QStringLiteral(
        "SELECT F.IMPRIMIR_PESAGEM_CARCACA, F.PERMITE_ACOMPANHAR_PESO_ABATE FROM KARVO_RH.FUNCIONARIO F"
        " WHERE UPPER(F.USERNAME) = UPPER(session_user)"));
}

// Chooses the modify statement for the half being registered, so that saving it does not write the
// other half's columns. It returns a reference to a member, valid only as long as this object
// lives.
const karvo::db::UpdateSql &TPesagemDIFDados::updRegistroAbateDaBanda(const QString &banda) const
{
    // The comparison is exact: anything but an uppercase "B", including an empty string or "b",
    // selects half A.
    return banda == QLatin1String("B") ? upd_RegistroAbateBandaB : upd_RegistroAbate;
}

// Points the DIF query at a whole day, or at one record when idRegistroAbate is not 0, and binds
// the values. The query is left closed, so the caller opens it afterwards; rows from an earlier
// selection are gone by then.
void TPesagemDIFDados::SelecionaSaidasDIF(const QDate &dia, double idRegistroAbate)
{
    karvo::db::Query *dif = Q_RegistroAbateDIF;
    const QString &sql = idRegistroAbate != 0 ? sqlSaidaDoRegistro : sqlSaidasDoDia;
    // The text has to be settled before the parameters are bound, because ID_REGISTRO_ABATE_FILTRO
    // exists only in the single-record statement. When the same kind of selection is repeated, the
    // text is left as it is and only the values change.
    if (dif->statementText() != sql)
        dif->setSql(sql);
    dif->close();
    dif->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(dia);
    if (idRegistroAbate != 0)
        dif->paramByName(QStringLiteral("ID_REGISTRO_ABATE_FILTRO")).setAsFloat(idRegistroAbate);
}

// Reloads the occurrences for one half of a record. The query is closed first so that the new
// values take effect on opening; a half without occurrences leaves it open and empty, ready for
// new rows.
void TPesagemDIFDados::AbreOcorrencias(double idRegistroAbate, const QString &banda)
{
    // The savepoint is taken before the query runs, so this read forms its own step inside the
    // surrounding transaction. PostgreSQL refuses further statements after an error until there is
    // a rollback, and a savepoint allows that rollback to stop short of the earlier work.
    karvo::db::Savepoint passo(karvo::db::Database::find(kDataBase));
    Q_OcorrenciaGrid->close();
    Q_OcorrenciaGrid->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(idRegistroAbate);
    Q_OcorrenciaGrid->paramByName(QStringLiteral("BANDA")).setAsString(banda);
    Q_OcorrenciaGrid->open();
    // Reached only when the query opened; if opening throws, the savepoint goes out of scope
    // without being released here.
    passo.release();
}
