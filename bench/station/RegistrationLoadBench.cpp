// The registration's statements sent by raw libpq, with nothing of the station around them:
//   floor: one connection weighing both halves of fresh carcasses, the statements in the
//          station's own requests (each under a savepoint of its own in the same pipeline, the
//          reads of a registration in one request, the commit, then the reads after it), paced
//          like a station (--pace-ms between the code's reads and the registration) and back
//          to back; prepared once per connection, and unnamed (parsed and planned at every
//          half) to show what planning costs; with and without the delivery rows written in
//          the registration's transaction (the label and the three reports owed, or none).
//          Its medians are the floor bench_station_code's whole registration is held against.
//   load:  N connections (1, 8, 32, 128) weighing as fast as the database lets them, no
//          reading wait: weighings per second, the registration's median and 99th percentile
//          (its first request to the commit), the server's CPU per weighing (every process of
//          the cluster, from /proc), the wait events sampled from pg_stat_activity every 10 ms;
//          then every half is checked recorded once.
// Each run weighs on a copy of the bench database with the run's carcasses (records 3000000..,
// badges 3000.., lots of 50, each connection its own lots). The server must be on this machine
// (its CPU is read from /proc). It prints the cluster's fsync and synchronous_commit.
// Usage: bench_station_load [--conninfo C] [--cases floor,load] [--floor-halves 200] [--pace-ms 60]
//                           [--stations 1,8,32,128] [--halves 100]
// (KARVO_BENCH_CONNINFO: the superuser on the bench database.)

#include "StationBench.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Bases for the run's carcasses: carcass n is record 3000000 + n with badge 3000 + n. checkOnce
// tells the run's records from the template's by this first id, so no template record may reach
// it.
constexpr int kFirstRecord = 3000000;
constexpr int kFirstBadge = 3000;
// PostgreSQL's built-in type ids, sent with the parameters so that the server does not have to
// infer the types. Parameters sent with type 0 are left for it to infer from the place where they
// are used.
constexpr Oid kNumeric = 1700;
constexpr Oid kText = 25;
constexpr Oid kDate = 1082;
constexpr Oid kTimestamp = 1114;

// The statements as the station sends them (its data module's texts, positional parameters).
const char *const kLockRecord = "SELECT ID_REGISTRO_ABATE, karvo.agora() AGORA, session_user USUARIO, CASE "
                                "WHEN EXISTS (select id_integracao_api from "
                                "karvo_mat.integracao_api where nome = 'ECOTRACE') THEN 1 ELSE 0 END "
                                "RASTREABILIDADE FROM KARVO_PEC.REGISTRO_ABATE "
                                "WHERE ID_REGISTRO_ABATE = $1 FOR UPDATE";
// Finds the record by company, day and the first four characters of the badge. weighHalf sends it
// twice: once when the code is read, before the transaction, and again in the registration behind
// the record's lock, so the second answer reflects the row as it stands while held.
const char *const kRecord = R"(
	SELECT RA.ID_REGISTRO_ABATE, LA.SEQUENCIA, RA.SEQUENCIA_ABATE, RA.ID_ESPECIE ID_ESPECIE_GADO, LA.NUMERO_LOTE,
	       EG.DESCRICAO DESCRICAO_ESPECIE, RA.CRACHA, EG.PESAGEM,
	       CASE WHEN DIF.ID_REGISTRO_ABATE_DIF IS NULL THEN 'N'
	            WHEN (COALESCE(DIF.PESO_BANDA1_SAIDA, 0) + COALESCE(DIF.PESO_BANDA2_SAIDA, 0)) = 0 THEN 'E'
	            ELSE 'S' END TIPO_MOVIMENTO,
	       RA.ID_TIPIFICACAO_CARCACA, RA.CLASSIFICADO, RA.CLASSIFICADO_DIF, RA.USUARIO_CLASSIFICACAO,
	       RA.SEQUENCIA_CLASSIFICACAO, RA.DATA_CLASSIFICACAO, RA.ID_TIPIFICACAO, RA.ID_QUALIDADE, RA.CLASSIFICADO_BANDA_B,
	       RA.USUARIO_CLASS_BANDA_B, RA.DATA_CLASS_BANDA_B, RA.ID_TIPIFICACAO_B, RA.ID_QUALIDADE_B,
	       RA.CLASSIFICADO_DIF_BANDA_B, RA.ULTIMO_PONTO_ATUALIZADO, RA.ULTIMA_BANDA_CLASSIFICADA, RA.ID_CARCACA_PESAGEM,
	       CAST($1 AS text) BANDA, E.NOME PECUARISTAS, RA.SEXO, EG.PESO_MINIMO, EG.ID_GRUPO_ESPECIE, RA.ID_LOTE_ABATE,
	       RA.ID_IDADE, RA.CLASSIFICADO_DIF_BANDA_B, RA.DATA_PESAGEM_BANDA_A, RA.DATA_PESAGEM_BANDA_B,
	       RA.ID_ENDERECO_ALMOXARIFADO, RA.ID_ENDERECO_ALMOXARIFADO_B, RA.ID_CLASSIFICACAO_AUTO, RA.ID_CLASSIFICACAO_AUTO_B,
	       RA.NOME_TERMINAL_BANDA_A, RA.NOME_TERMINAL_BANDA_B
	  FROM KARVO_PEC.REGISTRO_ABATE RA
	  LEFT JOIN KARVO_PEC.REGISTRO_ABATE_DIF DIF ON RA.ID_REGISTRO_ABATE = DIF.ID_REGISTRO_ABATE
	  JOIN KARVO_PEC.LOTE_ABATE LA ON RA.ID_LOTE_ABATE = LA.ID_LOTE_ABATE
	  LEFT JOIN KARVO_PEC.ESPECIE_GADO EG ON RA.ID_ESPECIE = EG.ID_ESPECIE_GADO
	  JOIN KARVO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO
	  JOIN KARVO_VEN.ENTIDADE E ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO
	 WHERE RA.CODIGO_EMPRESA = $2 AND RA.DATA_ABATE = $3
	   AND CAST($4 AS text) = 'C' AND SUBSTR(TRIM(RA.CRACHA), 1, 4) = TRIM(CAST($5 AS text)))";
// The left join on true keeps the parameter row even when the group has no tare, and tem_tara then
// tells a missing tare row (0) from one whose tare is null (1).
const char *const kWeighingParameters = R"(
	select pp.Tipo_Fator, pp.Fator, pp.K, pp.fator_macho, pp.fator_femea, t.tara, coalesce(t.existe, 0) tem_tara
	  from KARVO_PEC.PARAMETRO_PESAGEM pp
	  left join lateral (
	    select tara, 1 existe from karvo_pec.tara_grupo_especie
	     where id_grupo_especie = $1 and codigo_empresa = $2
	     limit 1) t on true)";
const char *const kDifRow = R"(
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
	  JOIN KARVO_PEC.REGISTRO_ABATE RA ON RAD.ID_REGISTRO_ABATE = RA.ID_REGISTRO_ABATE AND RA.DATA_ABATE = $1
	  JOIN KARVO_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = RA.ID_LOTE_ABATE
	  LEFT JOIN KARVO_PEC.TIPIFICACAO_GADO TG ON RAD.ID_TIPIFICACAO = TG.ID_TIPIFICACAO_GADO
	  LEFT JOIN KARVO_PEC.MOTIVO_ENTRADA_DIF MED ON MED.ID_MOTIVO_ENTRADA_DIF = RAD.ID_MOTIVO_ENTRADA_DIF
	  LEFT JOIN KARVO_PEC.GRAU_MULTILACAO_CONTUSAO GM ON GM.ID_GRAU_MULTILACAO_CONTUSAO = RAD.ID_GRAU_MUTILACAO
	  LEFT JOIN KARVO_PEC.GRAU_MULTILACAO_CONTUSAO GC ON GC.ID_GRAU_MULTILACAO_CONTUSAO = RAD.ID_GRAU_CONTUSAO
	  LEFT JOIN KARVO_PEC.QUARTO_MULTILACAO_CONTUSAO QM ON QM.ID_QUARTO_MULTILACAO_CONTUSAO = RAD.ID_QUARTO_MUTILACAO
	  LEFT JOIN KARVO_PEC.QUARTO_MULTILACAO_CONTUSAO QC ON QC.ID_QUARTO_MULTILACAO_CONTUSAO = RAD.ID_QUARTO_CONTUSAO
	  WHERE RAD.ID_REGISTRO_ABATE = $2
	 ORDER BY RAD.ID_REGISTRO_ABATE_DIF)";
// The carcass's columns, for the weighing row (the registration) and the grid (after it).
const char *const kCarcassColumns = R"(
	       E.DESCRICAO "Espécie", C.CARCACA1 "Número Carcaça1", C.CARCACA2 "Número Carcaça2",
	       C.PESO%1 "Peso", '%2'::text BANDA, R.DATA_PESAGEM_BANDA_%2 DATA_PESAGEM, (C.PESO1 + C.PESO2) "Total",
	       T.SIGLA, T.DESCRICAO "Tipificação", Q.DESCRICAO "Qualidade", CL.DESCRICAO "Classificação",
	       C.ID_CARCACA_PESAGEM, C.ID_CLASSIFICACAO_PESAGEM, C.ID_QUALIDADE_CARCACA, C.ID_TIPIFICACAO_GADO,
	       C.ID_LOTE_ABATE, C.ID_ESPECIE_GADO, C.SEQUENCIA1, C.SEQUENCIA2, E.PESAGEM PESAGEM_UNICA, C.IMPRESSO,
	       C.CODIGO_ALMOXARIFADO, C.ID_ENDERECO_ALMOXARIFADO, C.ID_TIPIFICACAO_CARCACA, E.SEXO, C.TARA, C.NOME_TERMINAL,
	       C.PERCENTUAL_DESCONTO_PESO, R.SEQUENCIA_ABATE "Rastreabilidade", C.ID_RACA, C.ID_IDADE, C.ID_DESTINO_ABATE,
	       C.ID_OCORRENCIA_ABATE, C.ID_ENDERECO_ALMOXARIFADO_B,
	       CASE WHEN T.GERA_QUARTEIO_VIRTUAL = 1 THEN 1 ELSE 0 END GERA_QUARTEIO_VIRTUAL,
	       L.NUMERO_LOTE, EN.NOME NOME_PECUARISTA, C.PESO1, C.PESO2, C.ID_QUALIDADE_CARCACA_B,
	       C.ID_TIPIFICACAO_GADO_B, E.PESO_MINIMO)";
// Shared by the carcass read and both branches of the grid. The join to REGISTRO_ABATE goes
// through the carcass id, so a carcass row yields nothing until the slaughter record has been
// updated to point at it.
const char *const kCarcassJoins = R"(
	  FROM KARVO_PEC.CARCACA_PESAGEM C
	  JOIN KARVO_PEC.ESPECIE_GADO E ON C.ID_ESPECIE_GADO = E.ID_ESPECIE_GADO
	  LEFT JOIN KARVO_PEC.CLASSIFICACAO_PESAGEM CL ON C.ID_CLASSIFICACAO_PESAGEM = CL.ID_CLASSIFICACAO_PESAGEM
	  JOIN KARVO_PEC.REGISTRO_ABATE R ON C.ID_CARCACA_PESAGEM = R.ID_CARCACA_PESAGEM
	  JOIN KARVO_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
	  JOIN KARVO_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
	  JOIN KARVO_VEN.ENTIDADE EN ON EN.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO)";
// Sequence values are handed out for good: a registration that rolled back would leave a gap in
// the ids, not give the number back.
const char *const kNextValue = "SELECT nextval(CAST($1 AS text)::regclass) SEQUENCIAL";
// Held until the commit, this makes registrations in the same lot take turns, so the lot's count
// and what follows from it cannot interleave. NO KEY UPDATE still lets other sessions insert rows
// that refer to the lot by foreign key, which FOR UPDATE would block.
const char *const kLockLot =
    "SELECT ID_LOTE_ABATE FROM KARVO_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = $1 FOR NO KEY UPDATE";
const char *const kInsertDif = "INSERT INTO KARVO_PEC.REGISTRO_ABATE_DIF (ID_REGISTRO_ABATE_DIF, "
                               "ID_REGISTRO_ABATE, ID_TIPIFICACAO, ID_MOTIVO_ENTRADA_DIF,"
                               " MUTILACAO, ID_GRAU_MUTILACAO, ID_QUARTO_MUTILACAO, CONTUSAO, "
                               "ID_GRAU_CONTUSAO, ID_QUARTO_CONTUSAO, PESO_BANDA1_ENTRADA,"
                               " PESO_BANDA2_ENTRADA, PESO_BANDA1_SAIDA, PESO_BANDA2_SAIDA) VALUES ($1, $2, "
                               "$3, $4, $5, $6, $7, $8, $9, $10, $11, $12,"
                               " $13, $14)";
// Writes both exit weights. For half B weighHalf passes null for band 1 and the weight for band 2,
// so afterwards the row holds the exit weight of the half weighed last.
const char *const kUpdateDif = "UPDATE KARVO_PEC.REGISTRO_ABATE_DIF SET ID_TIPIFICACAO = $1, "
                               "ID_MOTIVO_ENTRADA_DIF = $2, MUTILACAO = $3, ID_GRAU_MUTILACAO"
                               " = $4, ID_QUARTO_MUTILACAO = $5, CONTUSAO = $6, ID_GRAU_CONTUSAO = $7, "
                               "ID_QUARTO_CONTUSAO = $8, PESO_BANDA1_SAIDA = $9,"
                               " PESO_BANDA2_SAIDA = $10 WHERE ID_REGISTRO_ABATE_DIF = $11";
// Returns one row in any case: the halves already weighed in the lot and, if one fits, the weight
// class. The half being registered is not counted yet, because its record is updated later in the
// transaction. A weight of 0 is looked up as 0.1. weighHalf reads column 1, the class id, so the
// column order matters.
const char *const kLotCount = R"(
	select (select sum(qtde) from (
	          select count(*) qtde from karvo_pec.registro_abate where id_lote_abate = $1 and data_pesagem_banda_a is not null
	          union all
	          select count(*) qtde from karvo_pec.registro_abate where id_lote_abate = $1 and data_pesagem_banda_b is not null
	        ) halves) qtde,
	       classe.id_classificacao_pesagem, coalesce(classe.existe, 0) tem_classificacao
	  from (select 1) um
	  left join lateral (
	    select ID_CLASSIFICACAO_PESAGEM, 1 existe FROM KARVO_PEC.CLASSIFICACAO_PESAGEM
	     WHERE (CASE WHEN $2 = 0 THEN 0.1 ELSE $2 END) BETWEEN PESO_INICIAL AND PESO_FINAL
	       AND ATIVO = 1 AND ID_ESPECIE_GADO = $3 AND CODIGO_EMPRESA = $4
	     limit 1) classe on true)";
// Used for half A, which creates the carcass row with the second weight at 0. checkOnce asks for
// both weights above 0, so a carcass whose half B never came does not pass.
const char *const kInsertCarcass =
    "insert into KARVO_PEC.CARCACA_PESAGEM (CARCACA1, PESO1, CARCACA2, PESO2, "
    "ID_CARCACA_PESAGEM,ID_LOTE_ABATE,"
    "CODIGO_ALMOXARIFADO,LOCAL_PESAGEM_DIF,SEQUENCIA1,SEQUENCIA2,ID_ESPECIE_GADO,ID_CLASSIFICACAO_PESAGEM,ID_"
    "QUALIDADE_CARCACA,"
    "ID_TIPIFICACAO_GADO,ID_TIPIFICACAO_CARCACA,IMPRESSO,ID_ENDERECO_ALMOXARIFADO,TARA,NOME_TERMINAL,"
    "PERCENTUAL_DESCONTO_PESO,"
    "ID_RACA,ID_IDADE,ID_DESTINO_ABATE,ID_OCORRENCIA_ABATE,ID_ENDERECO_ALMOXARIFADO_B,ID_TIPIFICACAO_GADO_B,"
    "ID_QUALIDADE_CARCACA_B) values ($1, $2, $3, $4, "
    "$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21,$22,$23,"
    "$24,$25,$26,$27)";
// Used for half B on the row made by half A. It sets both weights again, so the caller must still
// know half A's weight, which it keeps in Carcass::weightA.
const char *const kUpdateCarcass = "update KARVO_PEC.CARCACA_PESAGEM set CARCACA1 = $1, PESO1 = $2, CARCACA2 "
                                   "= $3, PESO2 = $4, SEQUENCIA1 = $5, SEQUENCIA2 ="
                                   " $6, ID_ESPECIE_GADO = $7, ID_CLASSIFICACAO_PESAGEM = $8, "
                                   "ID_QUALIDADE_CARCACA = $9, ID_TIPIFICACAO_GADO = $10,"
                                   " ID_TIPIFICACAO_CARCACA = $11, IMPRESSO = $12, ID_ENDERECO_ALMOXARIFADO "
                                   "= $13, TARA = $14, NOME_TERMINAL = $15,"
                                   " PERCENTUAL_DESCONTO_PESO = $16, ID_RACA = $17, ID_IDADE = $18, "
                                   "ID_DESTINO_ABATE = $19, ID_OCORRENCIA_ABATE = $20,"
                                   " ID_ENDERECO_ALMOXARIFADO_B = $21, ID_TIPIFICACAO_GADO_B = $22, "
                                   "ID_QUALIDADE_CARCACA_B = $23 where ID_CARCACA_PESAGEM = $24";
// Sets the link from the slaughter record to its carcass row. From this statement on, the joins in
// kCarcassJoins find the carcass.
const char *const kRecordHalfA =
    "update KARVO_PEC.REGISTRO_ABATE set ID_TIPIFICACAO_CARCACA = $1, CLASSIFICADO = $2, CLASSIFICADO_DIF = "
    "$3,"
    " USUARIO_CLASSIFICACAO = $4, DATA_CLASSIFICACAO = $5, SEQUENCIA_CLASSIFICACAO = $6, ID_TIPIFICACAO = "
    "$7, ID_QUALIDADE ="
    " $8, ULTIMO_PONTO_ATUALIZADO = $9, ULTIMA_BANDA_CLASSIFICADA = $10, ID_CARCACA_PESAGEM = $11, "
    "DATA_PESAGEM_BANDA_A ="
    " $12, ID_ENDERECO_ALMOXARIFADO = $13, NOME_TERMINAL_BANDA_A = $14 where ID_REGISTRO_ABATE = $15";
// The counterpart for half B, with fewer parameters and its own columns for date, terminal and
// classification. The positions differ from half A's, so the two value lists in weighHalf cannot
// be exchanged.
const char *const kRecordHalfB =
    "update KARVO_PEC.REGISTRO_ABATE set ID_TIPIFICACAO_CARCACA = $1, CLASSIFICADO_BANDA_B = $2, "
    "USUARIO_CLASS_BANDA_B = $3,"
    " DATA_CLASS_BANDA_B = $4, ID_TIPIFICACAO_B = $5, ID_QUALIDADE_B = $6, CLASSIFICADO_DIF_BANDA_B = $7,"
    " ULTIMO_PONTO_ATUALIZADO = $8, ULTIMA_BANDA_CLASSIFICADA = $9, ID_CARCACA_PESAGEM = $10, "
    "DATA_PESAGEM_BANDA_B = $11,"
    " ID_ENDERECO_ALMOXARIFADO_B = $12, NOME_TERMINAL_BANDA_B = $13 where ID_REGISTRO_ABATE = $14";
// One statement writes the registration row and the deliveries owed for it. The VALUES list offers
// three reports and the label, and those whose flag is 1 are inserted. PostgreSQL runs the inserts
// in e although the final SELECT does not read it. With four zeros only the registration row is
// written. Layout and printer port go on the label row alone.
const char *const kPendingWork = R"(
	WITH r AS (
	  INSERT INTO karvo_pec.pesagem_dif_registro (id_registro_abate, id_lote_abate, id_carcaca_pesagem, banda, peso,
	         data_abate, codigo_empresa, nome_terminal, terminal_dif, leitura_balanca, sessao_estacao)
	  VALUES ($1, $2, $3, $4, $5, $6, $7,
	          upper($8), $9, $10, $11)
	  RETURNING id_pesagem_dif_registro),
	e AS (
	  INSERT INTO karvo_pec.pesagem_dif_entrega (id_pesagem_dif_registro, ordem, tipo, banda_servico, nome_terminal,
	         id_layout, porta_impressora)
	  SELECT r.id_pesagem_dif_registro, d.ordem, d.tipo, d.banda_servico, upper($8),
	         CASE WHEN d.tipo = 'ETIQUETA' THEN $12 END, CASE WHEN d.tipo = 'ETIQUETA' THEN $13 END
	    FROM r, (VALUES (1, 'CLASSIFICACAO', 1, $14), (2, 'CLASSIFICACAO', 2, $15),
	                    (3, 'PESO', NULL, $16), (4, 'ETIQUETA', NULL, $17)) d (ordem, tipo, banda_servico, devida)
	   WHERE d.devida = 1)
	SELECT id_pesagem_dif_registro FROM r)";
const char *const kOccurrences = "SELECT OC.*, OQ.CODIGO, LO.DESCRICAO DESCRICAO_LOCAL, TOQ.DESCRICAO "
                                 "DESCRICAO_TIPO FROM KARVO_PEC.REGISTRO_ABATE_OCORRENCIA "
                                 "OC JOIN KARVO_PEC.OCORRENCIA_QUALIDADE OQ ON OQ.ID_OCORRENCIA_QUALIDADE = "
                                 "OC.ID_OCORRENCIA_QUALIDADE JOIN "
                                 "KARVO_PEC.LOCAL_OCORRENCIA LO ON LO.ID_LOCAL_OCORRENCIA = "
                                 "OQ.ID_LOCAL_OCORRENCIA JOIN KARVO_PEC.TIPO_OCORRENCIA_QUALIDADE "
                                 "TOQ ON TOQ.ID_TIPO_OCORRENCIA_QUALIDADE = OQ.ID_TIPO_OCORRENCIA_QUALIDADE "
                                 "WHERE OC.ID_REGISTRO_ABATE = $1 AND OC.BANDA = "
                                 "CAST($2 AS text)";

// The placeholders are filled in the column list before the rest is joined on. The weight and date
// columns are those of band A whichever half is being registered, so one text, and one prepared
// statement, serves both halves.
std::string carcassOfRecord()
{
    return (QStringLiteral("SELECT") + QString::fromUtf8(kCarcassColumns).arg(1).arg(QLatin1Char('A')) +
            QStringLiteral(", C.LOCAL_PESAGEM_DIF") + QString::fromUtf8(kCarcassJoins) + QStringLiteral(R"(
	  LEFT JOIN KARVO_PEC.QUALIDADE_CARCACA Q ON C.ID_QUALIDADE_CARCACA = Q.ID_QUALIDADE_CARCACA
	  LEFT JOIN KARVO_PEC.TIPIFICACAO_GADO T ON C.ID_TIPIFICACAO_GADO = T.ID_TIPIFICACAO_GADO
	 WHERE C.ID_CARCACA_PESAGEM = $1
	 ORDER BY DATA_PESAGEM DESC)"))
        .toStdString();
}

// Builds the grid query for one carcass as two branches, one per band, which share the parameters
// day, terminal and carcass id. A branch gives a row once its band has been weighed, so the read
// after half A finds band A's row and the read after half B both.
std::string gridOfCarcass()
{
    // The joins differ between the bands and are passed in: band A reads its own quality and type
    // with left joins, band B falls back on band A's values through COALESCE and then requires a
    // match.
    const auto branch = [](int peso, char band, const char *joins, const char *flag) {
        return QStringLiteral("SELECT") +
               QString::fromUtf8(kCarcassColumns).arg(peso).arg(QLatin1Char(band)) +
               QStringLiteral(", MD.DESCRICAO_MOTIVO_ENTRADA_DIF, (SELECT COUNT(*) FROM "
                              "KARVO_PEC.REGISTRO_ABATE_OCORRENCIA O  "
                              " WHERE O.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE AND O.BANDA = '%1') "
                              "QUANTIDADE_OCORRENCIA")
                   .arg(QLatin1Char(band)) +
               QString::fromUtf8(kCarcassJoins) + QString::fromUtf8(joins) +
               QStringLiteral(R"(
	  JOIN KARVO_PEC.REGISTRO_ABATE_DIF RD ON RD.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE
	  LEFT JOIN KARVO_PEC.MOTIVO_ENTRADA_DIF MD ON MD.ID_MOTIVO_ENTRADA_DIF = RD.ID_MOTIVO_ENTRADA_DIF
	 WHERE R.DATA_ABATE = $1 AND (UPPER(C.NOME_TERMINAL) = UPPER(CAST($2 AS text)))
	   AND r.%1 = 1 AND R.DATA_PESAGEM_BANDA_%2 IS NOT NULL
	   AND C.ID_CARCACA_PESAGEM = $3)")
                   .arg(QString::fromLatin1(flag))
                   .arg(QLatin1Char(band));
    };
    return (QStringLiteral("SELECT * FROM (") +
            branch(1, 'A', R"(
	  LEFT JOIN KARVO_PEC.QUALIDADE_CARCACA Q ON C.ID_QUALIDADE_CARCACA = Q.ID_QUALIDADE_CARCACA
	  LEFT JOIN KARVO_PEC.TIPIFICACAO_GADO T ON C.ID_TIPIFICACAO_GADO = T.ID_TIPIFICACAO_GADO)",
                   "classificado_dif") +
            QStringLiteral("\nUNION ALL\n") +
            branch(2, 'B', R"(
	  JOIN KARVO_PEC.QUALIDADE_CARCACA Q ON COALESCE(C.ID_QUALIDADE_CARCACA_B, C.ID_QUALIDADE_CARCACA) = Q.ID_QUALIDADE_CARCACA
	  JOIN KARVO_PEC.TIPIFICACAO_GADO T ON COALESCE(C.ID_TIPIFICACAO_GADO_B, C.ID_TIPIFICACAO_GADO) = T.ID_TIPIFICACAO_GADO)",
                   "classificado_dif_BANDA_B") +
            QStringLiteral(") tmp ORDER BY tmp.DATA_PESAGEM DESC"))
        .toStdString();
}

// One text-format parameter. An empty optional is SQL NULL, which differs from an empty string;
// type 0 leaves the type to the server.
struct Value
{
    Oid type = 0;
    std::optional<std::string> text;
};
// Fifteen significant digits keep the ids exact and without an exponent, 3000100 giving "3000100",
// and write a weight such as 157.5 without binary rounding noise.
Value num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.15g", v);
    return {kNumeric, std::string(b)};
}
Value txt(const std::string &v)
{
    return {kText, v};
}
// For values whose column type is not among the constants above, or which alternate with null():
// both carry type 0, so a statement prepared with one also fits the other.
Value untyped(const std::string &v)
{
    return {0, v};
}
Value null()
{
    return {0, std::nullopt};
}

// The text is held by address, and Session uses that address to recognise a statement it has
// already prepared. It must therefore point at a string that outlives the session's use of it and
// does not move. An empty value list marks BEGIN and COMMIT.
struct Statement
{
    const std::string *sql = nullptr;
    std::vector<Value> values;
};

// What a run sends: statements prepared once per connection or unnamed, the delivery rows.
struct Way
{
    bool prepared = true;
    // None: no delivery rows; Bench: the registration row only (nothing owed, the bench
    // database's services off); Owed: it and the label and three reports owed, in a request of
    // its own as the station sends them; OwedWithRecord: the same in the slaughter record's
    // request (one request less).
    enum class Delivery
    {
        None,
        Bench,
        Owed,
        OwedWithRecord
    } delivery = Delivery::Owed;
};

// Ends the whole program, also when called from one of the load threads. A failed statement thus
// never turns into a sample, and no code after a call to it has to deal with a broken connection.
[[noreturn]] void die(PGconn *conn, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(conn));
    std::exit(1);
}

// One connection in pipeline mode. request queues a group of statements, sends them with a single
// sync and reads the answers, so a group costs one round trip however many statements it holds.
// The counters that match answers to statements belong to the request in progress, so a Session
// may be used by one thread at a time.
class Session
{
public:
    Session(const QByteArray &conninfo, Way way) : m_way(way)
    {
        m_conn = PQconnectdb(conninfo.constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            die(m_conn, "connect");
        // Sent before pipeline mode is entered, as PQexec is not allowed in it. Zero switches both
        // timeouts off, so a long wait for a lock shows up in the times instead of ending the run
        // with an error.
        PQclear(PQexec(m_conn, "SET statement_timeout = 0; SET lock_timeout = 0"));
        if (!PQenterPipelineMode(m_conn))
            die(m_conn, "pipeline mode");
    }
    ~Session() { PQfinish(m_conn); }
    // The object owns its connection and closes it in the destructor; a copy would close it a
    // second time.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    int backendPid() const { return PQbackendPID(m_conn); }

    // One request: the statements (under one savepoint when guarded), then a sync; the
    // statements' answers, failing the program on any error.
    std::vector<PGresult *> request(const std::vector<Statement> &statements, bool guarded)
    {
        // A savepoint needs an open transaction, so guarded requests belong between BEGIN and
        // COMMIT. The name can be used again in the next request because it is released at the end
        // of this one.
        if (guarded)
            sendPlain("SAVEPOINT karvo_comando");
        for (const Statement &s : statements)
            send(s);
        if (guarded)
            sendPlain("RELEASE SAVEPOINT karvo_comando");
        // Marks the end of the request and flushes what is queued. Outside a transaction block the
        // sync also ends the implicit transaction; a block opened by BEGIN stays open across it.
        if (!PQpipelineSync(m_conn))
            die(m_conn, "sync");
        std::vector<PGresult *> out;
        // Counts everything queued, not just the caller's statements: half A's first prepared DIF
        // insert, for instance, makes four entries, namely the savepoint, the prepare, the
        // execution and the release.
        const size_t expected = m_pending;
        for (size_t i = 0; i < expected; ++i) {
            PGresult *res = PQgetResult(m_conn);
            if (!res)
                die(m_conn, "missing answer");
            // After an error the server skips the rest of the pipeline up to the sync, so the
            // first failure is the one with the useful message, and the program stops there.
            const ExecStatusType st = PQresultStatus(res);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                std::fprintf(stderr, "statement failed: %s\n", PQresultErrorMessage(res));
                std::exit(1);
            }
            // In a pipeline the results of each command end with a null; it has to be read before
            // PQgetResult moves on to the next command.
            while (PGresult *end = PQgetResult(m_conn))
                PQclear(end);
            // Answers to savepoints and prepares are dropped here, so out[i] belongs to
            // statements[i] in the caller's list. Ownership of the kept results passes to the
            // caller, who clears them.
            if (m_kept[i])
                out.push_back(res);
            else
                PQclear(res);
        }
        // The sync has a result of its own. Once it has been read the connection is ready for the
        // next request, and the counters start again from zero.
        PGresult *sync = PQgetResult(m_conn);
        if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC)
            die(m_conn, "no sync");
        PQclear(sync);
        m_pending = 0;
        m_kept.clear();
        return out;
    }

private:
    // Queues one command without parameters. Its answer is marked as not wanted, which suits the
    // savepoints; send turns the mark round for BEGIN and COMMIT.
    void sendPlain(const char *sql)
    {
        if (!PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
            die(m_conn, "send");
        ++m_pending;
        m_kept.push_back(false);
    }
    void send(const Statement &s)
    {
        if (s.values.empty()) { // BEGIN, COMMIT: as the layer sends them, unnamed
            sendPlain(s.sql->c_str());
            m_kept.back() = true;
            return;
        }
        // These are pointers into the statement's own strings, with null for SQL NULL. They need
        // to last only for the send call below, as libpq copies the parameters into its buffer.
        std::vector<const char *> values;
        std::vector<Oid> types;
        for (const Value &v : s.values) {
            values.push_back(v.text ? v.text->c_str() : nullptr);
            types.push_back(v.type);
        }
        const int n = int(values.size());
        // On a statement's first use the prepare is queued just ahead of the execution, in the
        // same request, so it costs parsing time but no extra round trip. The names count up from
        // floor_0. The parameter types of that first use hold for the rest of the connection, so
        // later values for the same position must be of a compatible type.
        if (m_way.prepared) {
            auto it = m_names.find(s.sql);
            if (it == m_names.end()) {
                const std::string name = "floor_" + std::to_string(m_names.size());
                if (!PQsendPrepare(m_conn, name.c_str(), s.sql->c_str(), n, types.data()))
                    die(m_conn, "prepare");
                ++m_pending;
                m_kept.push_back(false);
                it = m_names.emplace(s.sql, name).first;
            }
            if (!PQsendQueryPrepared(m_conn, it->second.c_str(), n, values.data(), nullptr, nullptr, 0))
                die(m_conn, "send");
        } else if (!PQsendQueryParams(m_conn, s.sql->c_str(), n, types.data(), values.data(), nullptr,
                                      nullptr, 0)) {
            die(m_conn, "send");
        }
        ++m_pending;
        m_kept.push_back(true);
    }

    PGconn *m_conn = nullptr;
    Way m_way;
    // From the address of a statement's text to its name on the server. Two equal texts at
    // different addresses would be prepared twice.
    std::map<const std::string *, std::string> m_names;
    size_t m_pending = 0;
    // Runs parallel to the queued commands, m_pending entries long, and tells which answers
    // request hands back. Whoever raises m_pending must also add an entry here.
    std::vector<bool> m_kept;
};

// The statement texts of a run, built once. All sessions of a run refer to the same object and
// hold addresses into it, so it is created before them and must not be changed or copied over
// while they work.
struct Texts
{
    std::string lockRecord = kLockRecord, record = kRecord, parameters = kWeighingParameters,
                difRow = kDifRow, carcass = carcassOfRecord(), nextValue = kNextValue, lockLot = kLockLot,
                insertDif = kInsertDif, updateDif = kUpdateDif, lotCount = kLotCount,
                insertCarcass = kInsertCarcass, updateCarcass = kUpdateCarcass, halfA = kRecordHalfA,
                halfB = kRecordHalfB, pending = kPendingWork, occurrences = kOccurrences,
                grid = gridOfCarcass(), begin = "BEGIN", commit = "COMMIT";
};

// One carcass on its way through both halves. carcassesFor sets the record, lot, badge and
// weights; weighHalf fills in difRow and carcass from the sequences at half A, and half B needs
// them. Band A must therefore be weighed first, with the same object.
struct Carcass
{
    long record = 0, lot = 0, badge = 0;
    long difRow = 0, carcass = 0;
    double weightA = 0, weightB = 0;
};

// Reads from the first row and gives a null as an empty string, which is how weighHalf recognises
// that no weight class was found.
std::string value(PGresult *res, int column)
{
    return PQgetisnull(res, 0, column) ? std::string() : PQgetvalue(res, 0, column);
}

// One half, as the station sends it: the code's reads and the transaction's start (not timed),
// the pause, then the registration timed from its first request to the commit and to the
// reads after it (microseconds). Returns {to the commit, with the reads after it}.
std::pair<double, double> weighHalf(Session &s, const Texts &t, Carcass &c, char band, const std::string &day,
                                    const std::string &terminal, Way way, int paceMs)
{
    const std::string b(1, band), id = std::to_string(c.record), lot = std::to_string(c.lot);
    // The record query compares the first four characters of the badge, so the parameter is cut to
    // the same length: badge 3012 is sent as "3012".
    const std::string badge4 = std::to_string(c.badge).substr(0, 4);
    const std::string now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    const double weight = band == 'A' ? c.weightA : c.weightB;
    // Reading the code takes one request outside a transaction, as the registration has not begun.
    // Only the first answer is needed: finding no record means the run's carcasses were not
    // inserted, and the program stops.
    PGresult *found = s.request({{&t.record, {txt(b), num(1), {kDate, day}, txt("C"), txt(badge4)}},
                                 {&t.parameters, {num(1), num(1)}}},
                                false)[0];
    if (PQntuples(found) < 1) {
        std::fprintf(stderr, "badge %ld not found\n", c.badge);
        std::exit(1);
    }
    PQclear(found);
    // The transaction is opened before the pause, so during the pause the session sits idle in it.
    // No row has been locked yet; the first lock comes with the registration's first request.
    s.request({{&t.begin, {}}}, false);
    if (paceMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));

    // Timing starts after the pause, so --pace-ms affects the result only through what an idle
    // spell does to the connection and the server, not by its own length.
    const auto start = Clock::now();
    // The record's lock goes first, so the reads behind it wait for any other session working on
    // that record. At half A the carcass id is still 0 and the fourth read finds nothing. Each
    // half locks the record and then the lot; keep that order, since sessions taking the two locks
    // in opposite orders could deadlock.
    std::vector<Statement> reads{{&t.lockRecord, {num(double(c.record))}},
                                 {&t.record, {txt(b), num(1), {kDate, day}, txt("C"), txt(badge4)}},
                                 {&t.difRow, {{kDate, day}, num(double(c.record))}},
                                 {&t.carcass, {num(double(c.carcass))}}};
    // Half A creates the DIF and carcass rows, so it needs two new ids. They are fetched in the
    // same request and cost no further round trip.
    if (band == 'A') {
        reads.push_back({&t.nextValue, {txt("KARVO_PEC.SQ_REGISTRO_ABATE_DIF")}});
        reads.push_back({&t.nextValue, {txt("KARVO_PEC.SQ_CARCACA_PESAGEM")}});
    }
    reads.push_back({&t.lockLot, {num(double(c.lot))}});
    std::vector<PGresult *> answers = s.request(reads, true);
    // Positions follow the order of the reads: 0 to 3 are the record's lock, the record, the DIF
    // row and the carcass, 4 and 5 the two new ids. A read added before them shifts these indexes.
    if (band == 'A') {
        c.difRow = std::stol(value(answers[4], 0));
        c.carcass = std::stol(value(answers[5], 0));
    }
    for (PGresult *r : answers)
        PQclear(r);
    const std::string carcass = std::to_string(c.carcass);
    // Half A inserts the DIF row with its weight as the first exit weight, and half B updates that
    // row by the id half A kept. One row per carcass results, as checkOnce demands.
    if (band == 'A')
        s.request({{&t.insertDif,
                    {num(double(c.difRow)), num(double(c.record)), num(1), num(1), num(0), null(), null(),
                     num(0), null(), null(), null(), null(), num(weight), null()}}},
                  true);
    else
        s.request({{&t.updateDif,
                    {num(1), num(1), num(0), null(), null(), num(0), null(), null(), null(), num(weight),
                     num(double(c.difRow))}}},
                  true);
    // Sent while the lot is locked, so no other registration in the lot can change the count
    // before this one commits. The weight class it returns is needed for the carcass row, which is
    // why it cannot share a request with the next statement.
    PGresult *count = s.request({{&t.lotCount, {num(double(c.lot)), num(weight), num(1), num(1)}}}, true)[0];
    const std::string weightClass = value(count, 1);
    PQclear(count);
    // Null and a found class both go with type 0, so the statement prepared on the first half
    // accepts either later.
    const Value cls = weightClass.empty() ? null() : untyped(weightClass);
    const Value term = txt(terminal);
    // Half A inserts the row with carcass number 1 and its weight, leaving the second number and
    // weight at 0. Half B sends half A's weight again together with its own: for weights 157.5 and
    // 158.5 the row goes from 157.5 and 0 to 157.5 and 158.5.
    if (band == 'A')
        s.request({{&t.insertCarcass,
                    {num(1),
                     num(weight),
                     num(0),
                     num(0),
                     num(double(c.carcass)),
                     num(double(c.lot)),
                     null(),
                     txt("D"),
                     num(0),
                     num(0),
                     num(1),
                     cls,
                     num(1),
                     num(1),
                     num(1),
                     num(0),
                     num(11),
                     num(2.5),
                     term,
                     num(0),
                     null(),
                     num(1),
                     null(),
                     null(),
                     null(),
                     null(),
                     null()}}},
                  true);
    else
        s.request({{&t.updateCarcass, {num(1),  num(c.weightA), num(2), num(weight),
                                       num(0),  num(0),         num(1), cls,
                                       num(1),  num(1),         num(1), num(0),
                                       num(11), num(2.5),       term,   num(0),
                                       null(),  num(1),         null(), null(),
                                       num(11), num(1),         num(1), num(double(c.carcass))}}},
                  true);
    // Kept as a list because one of the ways adds the delivery rows to this request. The carcass
    // row has to exist by now, as the record is given its id here.
    std::vector<Statement> record;
    if (band == 'A')
        record.push_back({&t.halfA,
                          {num(1),
                           num(1),
                           num(1),
                           txt("karvo_op"),
                           {kTimestamp, now},
                           null(),
                           num(1),
                           num(1),
                           txt("DIF"),
                           txt("A"),
                           num(double(c.carcass)),
                           {kTimestamp, now},
                           num(11),
                           term,
                           num(double(c.record))}});
    else
        record.push_back({&t.halfB,
                          {num(1),
                           num(1),
                           txt("karvo_op"),
                           {kTimestamp, now},
                           num(1),
                           num(1),
                           num(1),
                           txt("DIF"),
                           txt("B"),
                           num(double(c.carcass)),
                           {kTimestamp, now},
                           num(11),
                           term,
                           num(double(c.record))}});
    std::vector<Statement> pending;
    if (way.delivery != Way::Delivery::None) {
        // The Bench way still writes the registration row, but with all four flags at 0, so no
        // delivery row follows. Comparing it with None and Owed separates the cost of the two
        // kinds of row.
        const double owed = way.delivery == Way::Delivery::Bench ? 0 : 1;
        pending.push_back({&t.pending,
                           {num(double(c.record)),
                            num(double(c.lot)),
                            num(double(c.carcass)),
                            txt(b),
                            num(weight),
                            {kDate, day},
                            num(1),
                            term,
                            num(1),
                            untyped("\\x02533030303135333503"),
                            untyped("250824048"),
                            num(500),
                            txt("/tmp/karvo-etiqueta-dif.zpl"),
                            num(owed),
                            num(owed),
                            num(owed),
                            num(owed)}});
    }
    // Moving the statement and clearing pending leaves nothing for the separate request below.
    // From the first reads to the commit an Owed half takes seven requests, and this way six.
    if (way.delivery == Way::Delivery::OwedWithRecord) {
        record.insert(record.end(), pending.begin(), pending.end());
        pending.clear();
    }
    for (PGresult *r : s.request(record, true))
        PQclear(r);
    if (!pending.empty())
        for (PGresult *r : s.request(pending, true))
            PQclear(r);
    // The clock is read once the server has answered the COMMIT. With synchronous_commit on, that
    // answer waits for the transaction's log to be flushed, so the first figure includes the disk.
    s.request({{&t.commit, {}}}, false);
    const auto committed = Clock::now();
    // These reads run outside the transaction, after its locks are gone. They lengthen this
    // connection's own cycle but do not keep other sessions waiting for the lot.
    for (PGresult *r : s.request({{&t.occurrences, {num(double(c.record)), txt(b)}},
                                  {&t.grid, {{kDate, day}, term, num(double(c.carcass))}}},
                                 false))
        PQclear(r);
    const auto end = Clock::now();
    return {std::chrono::duration<double, std::micro>(committed - start).count(),
            std::chrono::duration<double, std::micro>(end - start).count()};
}

// The run's carcasses: records kFirstRecord.., lots of 50 from lot 850000.
QString carcassesOfTheDay(int carcasses)
{
    // The series covers numbers 0 to carcasses - 1 without gaps, the same numbering as
    // carcassesFor: number n lies in lot 850000 + n / 50, so number 100 is record 3000100 in lot
    // 850002. Change the two together. ANALYZE gives the planner statistics on the rows just
    // added.
    return QStringLiteral(R"(
INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data)
SELECT 850000 + l, 7001, 10 + l, 7000 + l, 1, CURRENT_DATE FROM generate_series(0, (%1 - 1) / 50) l;
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, procedencia_classfinal, procedencia_classfinal_b, id_classificacao_auto,
        id_classificacao_auto_b, id_qualidade, id_qualidade_b)
SELECT %2 + k, 1, 850000 + k / 50, 1000 + k, 1, (%3 + k)::text, CURRENT_DATE, 'M', 1 + k % 5, 1 + k % 4, 1, 1,
       1 + k % 5, 1 + (k + 1) % 5, 1 + k % 5, 1 + (k + 1) % 5
  FROM generate_series(0, %1 - 1) k;
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);
ANALYZE;)")
        .arg(carcasses)
        .arg(kFirstRecord)
        .arg(kFirstBadge);
}

// Each connection's carcasses: whole lots of 50 of its own, so that stations weigh different
// lots as a plant's stations do most of the day.
std::vector<std::vector<Carcass>> carcassesFor(int connections, int halves, int &total)
{
    // An odd number of halves is rounded up to whole carcasses, and the carcasses to whole lots.
    // 100 halves give 50 carcasses in one lot; 102 give 51 carcasses, which take two lots per
    // connection.
    const int perConnection = (halves + 1) / 2;
    const int lotsEach = (perConnection + 49) / 50;
    std::vector<std::vector<Carcass>> out(static_cast<size_t>(connections));
    total = 0;
    for (int k = 0; k < connections; ++k) {
        for (int i = 0; i < perConnection; ++i) {
            // Connections start at a lot boundary, so no lot is shared. With 51 carcasses each,
            // connection 0 uses numbers 0 to 50 and connection 1 starts at 100; numbers 51 to 99
            // are inserted but not weighed.
            const int n = k * lotsEach * 50 + i;
            Carcass c;
            c.record = kFirstRecord + n;
            c.lot = 850000 + n / 50;
            c.badge = kFirstBadge + n;
            // Spreads half A's weights over 120.5 to 159.5: n = 0 gives 120.5, n = 1 gives 157.5
            // and n = 2 gives 154.5. Half B is 1 heavier, so the two weights of a carcass can be
            // told apart in its row.
            c.weightA = 120 + (n * 37) % 40 + 0.5;
            c.weightB = c.weightA + 1;
            out[size_t(k)].push_back(c);
        }
        // One more than the highest number in use, gaps included, which is how many rows must be
        // inserted: two connections of 51 carcasses need 151, not 102.
        total = std::max(total, k * lotsEach * 50 + perConnection);
    }
    return out;
}

// CPU time (ticks) of every process of the cluster the connection is on.
double clusterCpuSeconds(bench::Admin &admin)
{
    const QString dataDir = admin.scalar(QStringLiteral("SHOW data_directory"));
    QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
    // A file that cannot be opened, as when the server runs elsewhere or under rights this user
    // lacks, gives -1, which loadCase passes on as the CPU figure.
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    // The first line of postmaster.pid is the server's main process id. Backends and background
    // workers are its direct children, which the kernel lists in the children file read below.
    const long postmaster = QString::fromLatin1(pidFile.readLine()).trimmed().toLong();
    const long ticks = sysconf(_SC_CLK_TCK);
    double total = 0;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(postmaster));
    QStringList pids{QString::number(postmaster)};
    if (children.open(QIODevice::ReadOnly))
        pids += QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The figures are totals since each process started, so callers use the difference of two
    // calls. A process that has gone is skipped and takes its time with it; connections whose work
    // is to be counted must still be open at the second call.
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The second field of the stat line is the program name in parentheses and may itself
        // contain spaces, so the split begins after the last closing one. f[0] is then the line's
        // third field, and f[11] and f[12] are its fields 14 and 15, user and system time in clock
        // ticks.
        const QString line = QString::fromLatin1(stat.readAll());
        const QStringList f = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (f.size() > 12)
            total += double(f[11].toLongLong() + f[12].toLongLong()) / double(ticks); // utime, stime
    }
    return total;
}

// Every carcass weighed in the run: both halves recorded once (one DIF row, one carcass row
// holding both weights, one registration row per half). "recorded once|weighed".
QString checkOnce(bench::Admin &admin)
{
    // Looks at carcasses with at least one half weighed, so the unused numbers between lots do not
    // count. Registration rows are limited to two and not required, because the way without
    // delivery rows writes none. A sound result has equal numbers, as in "600|600"; callers
    // compare the second with what they expected to weigh.
    return admin.scalar(
        QStringLiteral("select concat_ws('|', count(*) filter (where ok), count(*)) from (select"
                       " r.data_pesagem_banda_a is not null and r.data_pesagem_banda_b is not null"
                       " and (select count(*) from karvo_pec.registro_abate_dif d where d.id_registro_abate "
                       "= r.id_registro_abate) = 1"
                       " and (select count(*) from karvo_pec.carcaca_pesagem c where c.id_carcaca_pesagem = "
                       "r.id_carcaca_pesagem"
                       "      and c.peso1 > 0 and c.peso2 > 0) = 1"
                       " and (select count(*) from karvo_pec.pesagem_dif_registro p where "
                       "p.id_registro_abate = r.id_registro_abate)"
                       "     <= 2 ok"
                       " from karvo_pec.registro_abate r where r.id_registro_abate >= %1"
                       " and (r.data_pesagem_banda_a is not null or r.data_pesagem_banda_b is not null)) x")
            .arg(kFirstRecord));
}

void floorCase(const QByteArray &templateConninfo, int halves, int paceMs)
{
    std::printf("floor: the registration's statements by raw libpq, one connection, %d halves per way\n",
                halves);
    struct Run
    {
        const char *name;
        Way way;
        int pace;
    };
    // The results below are taken by position: entry 0 is the reference, entry 3 has no delivery
    // rows and entry 5 sends them with the record. A new way belongs at the end, or those indexes
    // have to move with it.
    const Run runs[] = {
        {"prepared, paced", {true, Way::Delivery::Owed}, paceMs},
        {"prepared, back to back", {true, Way::Delivery::Owed}, 0},
        {"unnamed, paced", {false, Way::Delivery::Owed}, paceMs},
        {"prepared, paced, no delivery rows", {true, Way::Delivery::None}, paceMs},
        {"prepared, paced, registration row only", {true, Way::Delivery::Bench}, paceMs},
        {"prepared, paced, delivery rows with the record", {true, Way::Delivery::OwedWithRecord}, paceMs}};
    // The ways alternate half by half (each on carcasses of its own) so that a busy machine
    // slows them alike.
    constexpr int kWays = int(std::size(runs));
    int total = 0;
    // Each way is treated like a connection of its own, with its own lots, so the ways never touch
    // the same rows.
    auto carcasses = carcassesFor(kWays, halves, total);
    bench::ThrowawayDatabase copy(templateConninfo, QStringLiteral("bench_station_floor"));
    bench::Admin admin(copy.adminConninfo());
    admin.exec(carcassesOfTheDay(total));
    std::printf("  fsync %s, synchronous_commit %s\n", qPrintable(admin.scalar(QStringLiteral("SHOW fsync"))),
                qPrintable(admin.scalar(QStringLiteral("SHOW synchronous_commit"))));
    const Texts texts;
    const std::string day = admin.scalar(QStringLiteral("select current_date::text")).toStdString();
    std::vector<std::unique_ptr<Session>> sessions;
    for (const Run &r : runs)
        sessions.push_back(std::make_unique<Session>(copy.adminConninfo(), r.way));
    std::vector<std::vector<double>> toCommit(kWays), whole(kWays);
    const int perWay = int(carcasses[0].size());
    // Band B runs only after all ways have weighed band A of the same carcass number. With 200
    // halves and six ways this makes 100 x 2 x 6 = 1200 weighings, one at a time, so no way ever
    // waits for another's locks.
    for (int i = 0; i < perWay; ++i)
        for (char band : {'A', 'B'})
            for (int w = 0; w < kWays; ++w) {
                const auto [commit, all] =
                    weighHalf(*sessions[size_t(w)], texts, carcasses[size_t(w)][size_t(i)], band, day,
                              "DEMO-DIF", runs[w].way, runs[w].pace);
                toCommit[size_t(w)].push_back(commit);
                whole[size_t(w)].push_back(all);
            }
    // The reference is the median with the reads after the commit included, and so are the figures
    // behind the percentages below.
    const double base = bench::median(whole[0]);
    for (int w = 0; w < kWays; ++w)
        std::printf("  %-40s to the commit median %7.1f us (p90 %7.1f), with the reads after it %7.1f us "
                    "(%.2f of the first)\n",
                    runs[w].name, bench::median(toCommit[size_t(w)]),
                    bench::percentile(toCommit[size_t(w)], 0.9), bench::median(whole[size_t(w)]),
                    bench::median(whole[size_t(w)]) / base);
    // The share of the full registration that disappears without the delivery rows: medians of
    // 2000 us with them and 1850 us without give 7.5%.
    std::printf("  the delivery rows (registration row, the label and three reports owed) cost %.1f%% of the "
                "registration"
                " (goal: at most 10%%)\n",
                100.0 * (base - bench::median(whole[3])) / base);
    // Here the divisor is the median of the way being judged, entry 5, and not the reference, so
    // the two percentages have slightly different bases.
    std::printf("  sent in the slaughter record's request they would cost %.1f%%\n",
                100.0 * (bench::median(whole[5]) - bench::median(whole[3])) / bench::median(whole[5]));
    std::printf("  carcasses with both halves recorded once | carcasses weighed: %s (of %d)\n",
                qPrintable(checkOnce(admin)), kWays * perWay);
    std::fflush(stdout);
}

struct LoadResult
{
    int stations = 0;
    // p50 and p99 are milliseconds to the commit. cpuMs is server CPU per timed weighing, or -1
    // when the processes could not be read.
    double perSecond = 0, p50 = 0, p99 = 0, cpuMs = 0;
    QString once, waits;
    int expected = 0;
};

LoadResult loadCase(const QByteArray &templateConninfo, int stations, int halves)
{
    LoadResult out;
    out.stations = stations;
    int total = 0;
    // The first carcass of each connection is weighed before the release (its statements
    // prepared, as a station's connection has them after its first half of the day).
    auto carcasses = carcassesFor(stations, halves + 2, total);
    bench::ThrowawayDatabase copy(templateConninfo, QStringLiteral("bench_station_load_%1").arg(stations));
    bench::Admin admin(copy.adminConninfo());
    admin.exec(carcassesOfTheDay(total));
    const Texts texts;
    const std::string day = admin.scalar(QStringLiteral("select current_date::text")).toStdString();
    const Way way{true, Way::Delivery::Owed};
    std::vector<std::unique_ptr<Session>> sessions;
    // Opened one after another before any thread starts. A libpq connection must not be used by
    // two threads at once, so thread k works on session k alone.
    for (int k = 0; k < stations; ++k)
        sessions.push_back(std::make_unique<Session>(copy.adminConninfo(), way));

    // go releases the weighing threads and the sampler together; sampling ends the sampler's loop.
    // warmed counts the threads that have finished their first carcass.
    std::atomic<bool> go{false}, sampling{true};
    std::atomic<int> warmed{0};
    // Guards times, which the weighing threads append to. The wait counts need no lock: the
    // sampler alone writes them, and they are read after it has been joined.
    std::mutex lock;
    std::vector<double> times;
    std::map<QString, int> waits;
    int samples = 0;
    std::thread sampler([&] {
        PGconn *c = PQconnectdb(copy.adminConninfo().constData());
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (sampling) {
            // An active session without a wait event is counted as CPU; a session that is not
            // active is counted under its state, such as "idle in transaction". The sampler's own
            // backend is left out.
            PGresult *r = PQexec(
                c,
                "select case when state = 'active' then coalesce(wait_event_type || ':' || wait_event, 'CPU')"
                " else state end from pg_stat_activity where datname = current_database()"
                " and backend_type = 'client backend' and pid <> pg_backend_pid()");
            // One count per session and sample, so the percentages printed later are shares of
            // sessions seen, not of samples taken.
            for (int i = 0; i < PQntuples(r); ++i)
                ++waits[QString::fromUtf8(PQgetvalue(r, i, 0))];
            ++samples;
            PQclear(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        PQfinish(c);
    });
    std::vector<std::thread> threads;
    for (int k = 0; k < stations; ++k)
        threads.emplace_back([&, k] {
            // Samples are gathered in the thread and merged at the end, so the threads do not
            // contend for the mutex while they are being timed.
            std::vector<double> mine;
            const std::string terminal = "BENCH-" + std::to_string(k + 1);
            auto &own = carcasses[size_t(k)];
            // Both bands are needed for warming up, since half A inserts and half B updates:
            // either one alone would leave statements to be prepared during the timed part.
            for (char band : {'A', 'B'})
                weighHalf(*sessions[size_t(k)], texts, own.front(), band, day, terminal, way, 0);
            ++warmed;
            while (!go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Starts at 1 because the first carcass was used for warming up. With 100 halves a
            // thread owns 51 carcasses and times the other 50. Band A must come before band B,
            // which uses the ids it left in own[i].
            for (size_t i = 1; i < own.size(); ++i)
                for (char band : {'A', 'B'})
                    mine.push_back(
                        weighHalf(*sessions[size_t(k)], texts, own[i], band, day, terminal, way, 0).first);
            std::lock_guard<std::mutex> g(lock);
            times.insert(times.end(), mine.begin(), mine.end());
        });
    while (warmed < stations)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read after all threads have warmed up and before the release, so connecting and preparing
    // are not charged to the weighings. Reading it before the clock starts keeps its own time out
    // of the rate.
    const double cpuBefore = clusterCpuSeconds(admin);
    const auto start = Clock::now();
    go = true;
    for (auto &t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Taken while the sessions and the sampler are still connected; a backend that had already
    // exited would drop out of the total. The sampler's own small share of CPU is therefore part
    // of the figure.
    const double cpuAfter = clusterCpuSeconds(admin);
    sampling = false;
    sampler.join();

    out.perSecond = double(times.size()) / wall;
    out.p50 = bench::median(times) / 1000.0;
    out.p99 = bench::percentile(times, 0.99) / 1000.0;
    // CPU seconds over the run, shared among the timed weighings: 12 s for 3000 weighings is 4 ms
    // each.
    out.cpuMs = cpuBefore < 0 ? -1 : 1000.0 * (cpuAfter - cpuBefore) / double(times.size());
    std::vector<std::pair<int, QString>> top;
    int counted = 0;
    // Turned round to count first, so that sorting the pairs in reverse puts the most frequent
    // state at the top.
    for (const auto &[what, n] : waits) {
        top.emplace_back(n, what);
        counted += n;
    }
    std::sort(top.rbegin(), top.rend());
    QStringList shown;
    // Prints at most four states. The percentages are of all sessions counted, so they need not
    // add up to 100, and the lower bound of 1 avoids a division by zero when nothing was sampled.
    for (size_t i = 0; i < std::min<size_t>(4, top.size()); ++i)
        shown << QStringLiteral("%1 %2%")
                     .arg(top[i].second)
                     .arg(100.0 * top[i].first / std::max(1, counted), 0, 'f', 0);
    out.waits = shown.join(QStringLiteral(", "));
    out.once = checkOnce(admin);
    // The warm-up carcass is counted too, since checkOnce sees it: 8 stations with 100 halves give
    // 8 x 51 = 408.
    out.expected = stations * (halves / 2 + 1);
    (void)samples;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray conninfo = bench::benchConninfo(argc, argv);
    if (conninfo.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s [--conninfo C] [--cases floor,load] [--floor-halves N] [--pace-ms M]"
                     " [--stations 1,8,32,128] [--halves N] (or set KARVO_BENCH_CONNINFO)\n",
                     argv[0]);
        return 2;
    }
    const QList<QByteArray> cases = bench::option(argc, argv, "--cases", "floor,load").split(',');
    const int floorHalves = std::max(2, bench::intOption(argc, argv, "--floor-halves", 200));
    const int paceMs = std::max(0, bench::intOption(argc, argv, "--pace-ms", 60));
    // Rounded down to an even number, at least 2, so that halves / 2 in loadCase is exactly the
    // number of timed carcasses per connection.
    const int halves = std::max(2, bench::intOption(argc, argv, "--halves", 100)) / 2 * 2;
    // The floor case prints its check but returns nothing, so the exit status depends on the load
    // case alone.
    if (cases.contains("floor"))
        floorCase(conninfo, floorHalves, paceMs);
    if (cases.contains("load")) {
        std::vector<int> counts;
        // Text that is not a number, or a count below 1, becomes 1 here and does not stop the run.
        for (const QByteArray &n : bench::option(argc, argv, "--stations", "1,8,32,128").split(','))
            counts.push_back(std::max(1, n.toInt()));
        {
            // Lives in a block of its own, so this object is gone before the loop below starts
            // making copies of the same database.
            bench::Admin admin(conninfo);
            std::printf(
                "load: N connections weighing %d halves each as fast as the database lets them; fsync %s,"
                " synchronous_commit %s, %ld processors here\n",
                halves, qPrintable(admin.scalar(QStringLiteral("SHOW fsync"))),
                qPrintable(admin.scalar(QStringLiteral("SHOW synchronous_commit"))),
                sysconf(_SC_NPROCESSORS_ONLN));
        }
        std::printf("  %8s %12s %10s %10s %14s %10s  %s\n", "stations", "weighings/s", "p50 ms", "p99 ms",
                    "server CPU ms", "once", "sessions sampled (pg_stat_activity)");
        std::fflush(stdout);
        double single = 0;
        bool ok = true;
        for (int n : counts) {
            const LoadResult r = loadCase(conninfo, n, halves);
            // The first count in the list supplies the reference median. With the default list
            // that is a single connection, and the last line compares the p99 of 128 connections
            // with it; with another list the comparison follows its first and last entries.
            if (n == counts.front())
                single = r.p50;
            const QStringList once = r.once.split(QLatin1Char('|'));
            std::printf("  %8d %12.0f %10.2f %10.2f %14.2f %10s  %s\n", r.stations, r.perSecond, r.p50, r.p99,
                        r.cpuMs, qPrintable(r.once), qPrintable(r.waits));
            std::fflush(stdout);
            // Equal numbers alone would also accept a run in which some carcasses were never
            // weighed, so the count of weighed carcasses is held against the expected one too. One
            // bad run makes the exit status 1, but the remaining counts are still measured.
            ok = ok && once.size() == 2 && once[0] == once[1] && once[1].toInt() == r.expected;
            if (n == counts.back())
                std::printf("  p99 at %d / p50 at %d: %.2f (goal: at most 2)\n", n, counts.front(),
                            r.p99 / single);
        }
        return ok ? 0 : 1;
    }
    return 0;
}
