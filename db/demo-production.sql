-- Demo production day of company 1, dated the day the database is built (CURRENT_DATE); loaded
-- after demo.sql (it uses its companies, stores, lots and entities).
--
-- Lines: 20 deboning (process "D", factory code 7), 21 finishing (process "A"), 22 and 23
-- third-party packing (process "T"; 23 has factory code 9, 22 none). Workstation DEMO-DESOSSA prints box labels with layout
-- 600 to /tmp/karvo-etiqueta-caixa.zpl.
--
-- Production orders (parameter lot 7001 of today):
--   5001 deboning of the day, started at 06:00 (items 50011..50015)
--     50011 PIC001 picanha      open      traced-piece factor 2
--     50012 ALC001 alcatra      paused
--     50013 MAM001 maminha      concluded
--     50014 CTF001 contrafilé   open, 35.5 kg already entered by hand
--     50015 ACM001 acém         open, no yield parameter (its group has no raw material)
--   5002 generic finishing order, started (items 50021, 50022)
--     50021 ALC001 20 kg + 10 % tolerance = 22 kg; two boxes of 9 kg so far
--     50022 HAMB01 (units) 3 boxes, no tolerance; two boxes so far
--   5003 deboning order never started (item 50031 PIC001)
--   5004 deboning order started, then paused (item 50041 PIC001)
--
-- Traced pieces of 5001 for PIC001 (factor 2): 10 weighings of TRA001 (a raw material of the
-- picanha's group) and 2 of DIA001 (no such row) = 12 heads -> 24 pieces; boxes so far: 14
-- pieces of PIC001, 2 of ALC001 (same group, factor 1: 2 x 2 = 4) and 1 of HAMB01 (whose
-- composition lists the picanha's group) -> 5 pieces remain.
--
-- Traced receipt 6101 (yesterday): item 6201 TRA001, 120 kg received, 113 kg produced, 7 kg
-- left; item 6202 HAMB01 (units), nothing produced; item 6203 ignored by the reception.
--
-- Raw-material return of TRA001 (pieces "RETALHO"): deboning order 7001 weighed 37.5 kg of them
-- and returned 10 kg (27.5 left), order 7002 weighed 20 kg (20 left).
--
-- Shelves: PIC001's own shelves 301, 302 (4 slots each; 301 slots 1-2 and 302 slot 1 taken, the
-- last slots free: the next box goes to 301 slot 3); shared shelves 311, 312 (3 slots each;
-- 311 full, 312 slot 1 taken: a last slot holds a box, so the next box fills 312 slot 2).
--
-- Internal labels 95001..95003 wait for a box.

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

BEGIN;

-------------------------------------------------------------------------------------------------
-- Products, groups, families, materials
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_ven.grupo (id_grupo, descricao) VALUES
 (40, 'Cortes bovinos do traseiro'),
 (41, 'Cortes bovinos do dianteiro e industrializados'),
 (42, 'Matéria-prima bovina com osso');

INSERT INTO karvo_ven.familia (id_familia, id_grupo, descricao) VALUES
 (400, 40, 'Cortes nobres do traseiro'),
 (410, 41, 'Cortes do dianteiro'),
 (420, 42, 'Quartos bovinos');

INSERT INTO karvo_mat.material (id_material, descricao, unidade_medida, codigo_almoxarifado) VALUES
 (900, 'Traseiro bovino com osso', 'KG', 20),
 (901, 'Dianteiro bovino com osso', 'KG', 20);

INSERT INTO karvo_ven.produto (sequencial_produto, codigo_produto, descricao, unidade_medida, id_grupo, id_familia, id_material, codigo_almoxarifado) VALUES
 (4001, 'PIC001', 'Picanha bovina resfriada', 'KG', 40, 400, NULL, 30),
 (4002, 'ALC001', 'Alcatra bovina resfriada', 'KG', 40, 400, NULL, 30),
 (4003, 'MAM001', 'Maminha bovina resfriada', 'KG', 40, 400, NULL, 30),
 (4004, 'CTF001', 'Contrafilé bovino resfriado', 'KG', 40, 400, NULL, 30),
 (4005, 'ACM001', 'Acém bovino resfriado', 'KG', 41, 410, NULL, 30),
 (4006, 'HAMB01', 'Hambúrguer bovino caixa 12 un', 'U', 41, 410, NULL, 30),
 (4010, 'TRA001', 'Traseiro bovino com osso', 'KG', 42, 420, 900, NULL),
 (4011, 'DIA001', 'Dianteiro bovino com osso', 'KG', 42, 420, 901, NULL);

-- Label descriptions: 1 Portuguese, 2 Spanish, 3 English (the acém has Portuguese only).
INSERT INTO karvo_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES
 (4001, 1, 'PICANHA BOVINA RESFRIADA'), (4001, 2, 'PICAÑA BOVINA REFRIGERADA'), (4001, 3, 'CHILLED BEEF RUMP CAP'),
 (4002, 1, 'ALCATRA BOVINA RESFRIADA'), (4002, 3, 'CHILLED BEEF TOP SIRLOIN'),
 (4003, 1, 'MAMINHA BOVINA RESFRIADA'),
 (4004, 1, 'CONTRAFILÉ BOVINO RESFRIADO'),
 (4005, 1, 'ACÉM BOVINO RESFRIADO'),
 (4006, 1, 'HAMBÚRGUER BOVINO'),
 (4010, 1, 'TRASEIRO BOVINO COM OSSO'),
 (4011, 1, 'DIANTEIRO BOVINO COM OSSO');

-- Yield: the traseiro family is made from the traseiro material; the dianteiro family has no
-- raw material.
INSERT INTO karvo_pcp.familia_materia_prima (id_familia_materia_prima, id_familia, id_material) VALUES
 (1, 400, 900);

-- Raw material of the traseiro cuts, for the traced-piece balance.
INSERT INTO karvo_pcp.grupo_materia_prima (id_grupo_materia_prima, id_grupo, sequencial_produto) VALUES
 (1, 40, 4010);

-- The hamburger is made from traseiro cuts.
INSERT INTO karvo_pcp.familia_composicao_produto (id_familia_composicao_produto, sequencial_produto, id_grupo) VALUES
 (1, 4006, 40);

-- Production dates up to three days ahead.
INSERT INTO karvo_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES
 (1, 3);

-------------------------------------------------------------------------------------------------
-- Lines, workstation, box label
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, codigo_almoxarifado_producao, codigo_fabrica, tipo_processo) VALUES
 (20, 1, 'Desossa Bovinos - Linha 1', 1, 30, 7, 'D'),
 (21, 1, 'Acabamento e Embalagem', 1, 30, 7, 'A'),
 (22, 1, 'Embalagem de terceiros - sem fábrica', 1, 30, NULL, 'T'),
 (23, 1, 'Embalagem de terceiros - fábrica 9', 1, 30, 9, 'T');

INSERT INTO karvo_pcp.parametro_lote (id_parametro_lote, codigo_empresa, numero_lote, data_producao, descricao) VALUES
 (3001, 1, 7001, CURRENT_DATE, 'Lote de produção do dia');

-- Box label (new-style template). Weights with a decimal comma, dates dd/mm/yyyy.
INSERT INTO karvo_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout, layout_etiqueta) VALUES
 (600, 'Etiqueta de caixa - produção', 'CX', 'zpl', 'E', 1,
$sql$SELECT p.codigo_produto AS "CODIGO_PRODUTO",
       coalesce(pp.descricao, p.descricao) AS "PRODUTO",
       CAST(:NUMERO_CAIXA AS text) AS "CAIXA",
       replace(to_char(CAST(:PESO_LIQUIDO AS numeric), 'FM99990.000'), '.', ',') AS "PESO",
       CAST(CAST(:QUANTIDADE AS numeric) AS integer) AS "PECAS",
       to_char(CAST(:DATA_PRODUCAO AS timestamp), 'DD/MM/YYYY') AS "PRODUCAO",
       to_char(CAST(:DATA_VALIDADE AS timestamp), 'DD/MM/YYYY') AS "VALIDADE",
       CAST(CAST(:NUMERO_LOTE AS numeric) AS integer) AS "LOTE",
       coalesce(CAST(:CODIGO_FABRICA AS text), '') AS "FABRICA"
  FROM karvo_ven.produto p
  LEFT JOIN karvo_ven.produto_pcp pp
         ON pp.sequencial_produto = p.sequencial_produto AND pp.id_idioma = coalesce(CAST(:ID_IDIOMA AS numeric), 1)
 WHERE p.sequencial_produto = :SEQUENCIAL_PRODUTO$sql$,
 1, 1,
$zpl$^XA
^CI28
^PW800
^LL400
^FO30,25^A0N,40,40^FD<<PRODUTO>>^FS
^FO30,80^A0N,28,28^FDCodigo <<CODIGO_PRODUTO>>   Lote <<LOTE>>   Fabrica <<FABRICA>>^FS
^FO30,120^A0N,36,36^FDPeso liquido <<PESO>> kg   Pecas <<PECAS>>^FS
^FO30,170^A0N,28,28^FDProducao <<PRODUCAO>>   Validade <<VALIDADE>>^FS
^FO90,215^BY3^BCN,120,Y,N,N^FD<<CAIXA>>^FS
^XZ$zpl$);

INSERT INTO karvo_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca, usa_spool_impressao_etiqueta,
        terminal_sem_porta_serial, terminal_dif, porta_impressora_1, resolucao_impressora_zebra) VALUES
 (10, 1, 'DEMO-DESOSSA', 'Balança de caixas da desossa', 0, 1, 0, '/tmp/karvo-etiqueta-caixa.zpl', '1');

-------------------------------------------------------------------------------------------------
-- Production orders and their items
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, data_programacao, descricao, situacao) VALUES
 (5001, 1, 20, CURRENT_DATE, 'Desossa do dia', 'A'),
 (5002, 1, 21, CURRENT_DATE, 'Acabamento genérico', 'A'),
 (5003, 1, 20, CURRENT_DATE, 'Desossa - turno da tarde (não iniciada)', 'A'),
 (5004, 1, 20, CURRENT_DATE, 'Desossa - linha parada', 'A');

INSERT INTO karvo_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_hora) VALUES
 (5001, 'I', CURRENT_DATE + time '06:00'),
 (5002, 'I', CURRENT_DATE + time '06:10'),
 (5004, 'I', CURRENT_DATE + time '06:00'),
 (5004, 'P', CURRENT_DATE + time '06:45');

INSERT INTO karvo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, quantidade_produzir,
                                       quantidade_produzida, tolerancia, fator_rastreabilidade_desossa) VALUES
 (50011, 5001, 4001, 'A', 400, 0, NULL, 2),
 (50012, 5001, 4002, 'P', 300, 0, NULL, 1),
 (50013, 5001, 4003, 'C', 100, 0, NULL, 1),
 (50014, 5001, 4004, 'A', 200, 35.5, NULL, 1),
 (50015, 5001, 4005, 'A', 200, 0, NULL, 1),
 (50021, 5002, 4002, 'A', 20, 0, 10, NULL),
 (50022, 5002, 4006, 'A', 3, 0, NULL, NULL),
 (50031, 5003, 4001, 'A', 100, 0, NULL, 1),
 (50041, 5004, 4001, 'A', 100, 0, NULL, 1);

-------------------------------------------------------------------------------------------------
-- Deboning of order 5001: weighings and raw-material returns
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, id_linha_producao, data) VALUES
 (7001, 5001, 20, CURRENT_DATE + time '06:00'),
 (7002, 5001, 20, CURRENT_DATE + time '09:00');

INSERT INTO karvo_pcp.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, tipo_peca, peso, data)
SELECT 8000 + n, CASE WHEN n <= 8 THEN 7001 ELSE 7002 END, CASE WHEN n <= 10 THEN 4010 ELSE 4011 END,
       CASE WHEN n IN (1, 2, 3) THEN 'RETALHO' WHEN n = 9 THEN 'RETALHO' ELSE 'INTEIRO' END,
       CASE WHEN n IN (1, 2, 3) THEN 12.5 WHEN n = 9 THEN 20 ELSE 48 + n END,
       CURRENT_DATE + time '06:00' + n * interval '5 minutes'
  FROM generate_series(1, 12) AS n;

INSERT INTO karvo_pcp.parametros (codigo_empresa, utiliza_retorno_materia_prima) VALUES
 (1, 1);

INSERT INTO karvo_pcp.parametros_produto_retorno (id_parametros_produto_retorno, codigo_empresa, sequencial_produto, tipo_peca) VALUES
 (1, 1, 4010, 'RETALHO'),
 (2, 1, 4010, 'APARA');

INSERT INTO karvo_pcp.entrada_desossa_retorno (id_entrada_desossa_retorno, id_ordem_producao, peso_retorno, data) VALUES
 (1, 7001, 10, CURRENT_DATE + time '08:30');

-------------------------------------------------------------------------------------------------
-- Traced receipt of yesterday
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_mat.recepcao_produto (id_recepcao_produto, codigo_empresa, id_entidade, data_recebimento) VALUES
 (6101, 1, NULL, CURRENT_DATE - 1 + time '08:00');

INSERT INTO karvo_mat.recepcao_item_rastreado (id_recepcao_item_rastreado, id_recepcao_produto, sequencial_produto, peso, ignorar_recepcao) VALUES
 (6201, 6101, 4010, 120, 0),
 (6202, 6101, 4006, 10, 0),
 (6203, 6101, 4011, 80, 1);

-------------------------------------------------------------------------------------------------
-- Boxes (entry lots) so far
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, codigo_almoxarifado, peso,
        tipo_movimento, especie_movimento, id_parametro_lote, data_validade, quantidade, tara_total, reimpressao, producao,
        reprocessamento, cancelado, id_tabela_pcp, id_idioma, id_item_tabela_pcp, data_impressa, id_linha_producao,
        nome_terminal, id_recepcao_origem, id_rastreio_origem, id_item_recepcao_produto, id_item_lote_devolucao)
VALUES
 -- received pieces of the traced item 6201 (the reception's own boxes)
 (90101, '00090101', CURRENT_DATE - 1, 4010, 30, 60, 1, 'E', 3001, CURRENT_DATE + 5, 1, 0, 0, 0, 0, 0, NULL, 1, NULL, CURRENT_DATE - 1, NULL, 'RECEPCAO', 6101, 6201, 6201, NULL),
 (90102, '00090102', CURRENT_DATE - 1, 4010, 30, 60, 1, 'E', 3001, CURRENT_DATE + 5, 1, 0, 0, 0, 0, 0, NULL, 1, NULL, CURRENT_DATE - 1, NULL, 'RECEPCAO', 6101, 6201, 6201, NULL),
 (90103, '00090103', CURRENT_DATE - 1, 4006, 30, 10, 1, 'E', 3001, CURRENT_DATE + 30, 10, 0, 0, 0, 0, 0, NULL, 1, NULL, CURRENT_DATE - 1, NULL, 'RECEPCAO', 6101, 6202, 6202, NULL),
 -- order 5001: picanha boxes made from item 6201
 (90001, '00090001', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90002, '00090002', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90003, '00090003', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90004, '00090004', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90005, '00090005', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90006, '00090006', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90007, '00090007', CURRENT_DATE, 4001, 30, 14, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50011, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 -- an alcatra box before the item was paused, and a hamburger box
 (90008, '00090008', CURRENT_DATE, 4002, 30, 15, 1, 'E', 3001, CURRENT_DATE + 20, 2, 1.2, 0, 1, 0, 0, 5001, 1, 50012, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, NULL),
 (90009, '00090009', CURRENT_DATE, 4006, 30, 6, 1, 'E', 3001, CURRENT_DATE + 60, 1, 0.8, 0, 1, 0, 0, 5001, 1, NULL, CURRENT_DATE, 20, 'DEMO-DESOSSA', NULL, NULL, NULL, NULL),
 -- a box of item 6201 given back (order 5003): not production
 (90010, '00090010', CURRENT_DATE, 4001, 30, 20, 1, 'E', 3001, CURRENT_DATE + 20, 3, 1.2, 0, 1, 0, 0, 5003, 1, 50031, CURRENT_DATE, 20, 'DEMO-DESOSSA', 6101, 6201, NULL, 1),
 -- order 5002 (generic): two alcatra boxes of 9 kg, two hamburger boxes
 (90011, '00090011', CURRENT_DATE, 4002, 30, 9, 1, 'E', 3001, CURRENT_DATE + 20, 1, 0.6, 0, 1, 0, 0, 5002, 1, 50021, CURRENT_DATE, 21, 'DEMO-DESOSSA', NULL, NULL, NULL, NULL),
 (90012, '00090012', CURRENT_DATE, 4002, 30, 9, 1, 'E', 3001, CURRENT_DATE + 20, 1, 0.6, 0, 1, 0, 0, 5002, 1, 50021, CURRENT_DATE, 21, 'DEMO-DESOSSA', NULL, NULL, NULL, NULL),
 (90013, '00090013', CURRENT_DATE, 4006, 30, 6, 1, 'E', 3001, CURRENT_DATE + 60, 12, 0.8, 0, 1, 0, 0, 5002, 1, 50022, CURRENT_DATE, 21, 'DEMO-DESOSSA', NULL, NULL, NULL, NULL),
 (90014, '00090014', CURRENT_DATE, 4006, 30, 6, 1, 'E', 3001, CURRENT_DATE + 60, 12, 0.8, 0, 1, 0, 0, 5002, 1, 50022, CURRENT_DATE, 21, 'DEMO-DESOSSA', NULL, NULL, NULL, NULL);

-- Internal labels (packs) waiting for their box.
INSERT INTO karvo_pcp.etiqueta_interna (id_etiqueta_interna, id_lote_entrada, codigo_barra, sequencial_produto, quantidade) VALUES
 (95001, NULL, '7895001000011', 4006, 12),
 (95002, NULL, '7895001000028', 4006, 12),
 (95003, NULL, '7895001000035', 4006, 12);

-------------------------------------------------------------------------------------------------
-- Shelves
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pcp.prateleira (id_prateleira, numero_prateleira, corredor, sequencial_produto) VALUES
 (301, 1, 1, 4001),
 (302, 2, 1, 4001),
 (311, 11, 2, NULL),
 (312, 12, 2, NULL);

INSERT INTO karvo_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem, id_lote_entrada) VALUES
 (3011, 301, 1, 90001), (3012, 301, 2, 90002), (3013, 301, 3, NULL), (3014, 301, 4, NULL),
 (3021, 302, 1, 90003), (3022, 302, 2, NULL), (3023, 302, 3, NULL), (3024, 302, 4, NULL),
 (3111, 311, 1, 90004), (3112, 311, 2, 90005), (3113, 311, 3, 90006),
 (3121, 312, 1, 90011), (3122, 312, 2, NULL), (3123, 312, 3, NULL);

-- Sequences continue after the demo's own keys.
SELECT setval('karvo_pcp.sq_lote_entrada', (SELECT max(id_lote_entrada) FROM karvo_pcp.lote_entrada)::bigint);
SELECT setval('karvo_pcp.sq_etiqueta_interna', (SELECT max(id_etiqueta_interna) FROM karvo_pcp.etiqueta_interna)::bigint);

COMMIT;

ANALYZE;
