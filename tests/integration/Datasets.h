#pragma once

// Datasets shaped like the station's traceability queries, and the bodies they give.

namespace karvo::test {

// The columns of the station's classification query, one half of sequence 139.
inline const char *const kClassificacao =
    "SELECT 3 id_acabamento, 2 id_conformacao, 0 id_contusao, DATE '2024-03-05' data_abate, 1 id_destino_abate, "
    "2::numeric id_destino_mercado, 'MC' st_genero_animal, '123.456.789-01' st_forn_cpf_cnpj, 7 id_escala_abate, "
    "1::numeric id_empresa_abate, '12/345' st_forn_ie, 0 id_status_integracao, 1 nr_banda, 4 id_maturidade, "
    "'5501-7' nr_lote_abate, 2 id_raca, 139 nr_sequencial, 150 nr_sequencial_final, NULL::text st_sisbov, "
    "NULL::text st_chip, -1::numeric peso, 'S' in_dif, 'R0000000100139' cod_barra_ind";

inline const char *const kClassificacaoJson =
    "{\"in_id_acabamento\":3,\"in_id_conformacao\":2,\"in_flag_contusao\":0,\"in_dt_abate\":\"2024-03-05\","
    "\"in_id_destino_abate\":1,\"in_id_destino_mercado\":\"2.00\",\"in_st_genero_animal\":\"MC\","
    "\"in_st_forn_cpf_cnpj\":\"123.456.789-01\",\"in_nr_escala_abate\":7,\"in_id_empresa_abate\":\"1\","
    "\"in_st_forn_ie\":\"12/345\",\"in_id_status_integracao\":0,\"in_nr_banda\":1,\"in_id_maturidade\":4,"
    "\"in_nr_lote_abate\":\"5501-7\",\"in_id_raca\":2,\"in_nr_sequencial\":139,\"in_nr_sequencial_final\":150,"
    "\"in_st_sisbov\":\"\",\"in_st_chip\":\"\",\"in_peso\":\"-1.00\",\"in_dif\":\"S\","
    "\"in_cod_barra_ind\":\"R0000000100139\"}";

// Two halves of one record (bands 1 and 2), as the classification query gives them.
inline const char *const kClassificacaoDuasBandas =
    "SELECT 3 id_acabamento, DATE '2024-03-05' data_abate, b nr_banda, '5501-7' nr_lote_abate, 139 nr_sequencial, "
    "-1::numeric peso, 'S' in_dif FROM (VALUES (1), (2)) v(b) ORDER BY b";

// The station's rescue-weight query: both halves of a record, band 1 first.
inline const char *const kPesoResgate =
    "SELECT 139 sequencia, 7 numero_lote, c carcaca, DATE '2024-03-05' data_abate, p peso, 100139 id_registro_abate, "
    "'5501-7' id_lote_ecotrace FROM (VALUES (1, 287.5), (2, 281.25)) v(c, p) ORDER BY c";

} // namespace karvo::test
