-- Demo data: one slaughter day of company 1, dated the day the database is built (CURRENT_DATE).
--
-- Deployment values that must not sit in SQL files come from the environment (scripts/db-create.sh
-- exports them from db/demo-settings.env unless already set):
--   KARVO_ROLE_PASSWORD       password of the application role (only its hash is stored)
--   KARVO_ECOTRACE_USER       login of the traceability service
--   KARVO_ECOTRACE_PASSWORD   its password; kept readable in karvo_mat.integracao_api.senha
--                             because the client sends it at every login
--
-- The day (company 1, workstation of this demo: DEMO-DIF):
--   6 lots, 300 animals, slaughter sequence 1..300, badges 1001..1300 (badge = 1000 + sequence;
--   the badge text is the 4-digit number); record id = 100000 + sequence, so the traceability
--   label of sequence 139 reads R0000000100139.
--   sequence   1..120  classified by the line (both halves)        -> refused at the DIF
--   sequence 121..126  both halves weighed at the DIF on DIF-02      -> refused
--   sequence 127..132  half A weighed at the DIF on DIF-02           -> a badge without band
--                                                                      letter weighs half B here
--   sequence 133..135  half A weighed at DEMO-DIF earlier today      -> the day grid and the
--                                                                      reversal have something
--   sequence 136..138  entered the DIF, no exit weight yet           -> weighed here normally
--   sequence 139..300  waiting                                       -> weighed here normally
--   sequence 295..300  carry no automatic classification (refused when the company switches
--                      to utiliza_class_auto_carcaca = 1)
--   Company 2 has five animals today with the badges 1001..1005; company 1 never sees them.

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

\getenv role_senha KARVO_ROLE_PASSWORD
\getenv ecotrace_usuario KARVO_ECOTRACE_USER
\getenv ecotrace_senha KARVO_ECOTRACE_PASSWORD
\if :{?role_senha}
CALL karvo.define_senha_role_aplicacao(:'role_senha');
\else
\warn 'KARVO_ROLE_PASSWORD not set: the application role password is not configured'
\endif
\if :{?ecotrace_usuario}
\else
\set ecotrace_usuario ''
\endif
\if :{?ecotrace_senha}
\else
\warn 'KARVO_ECOTRACE_PASSWORD not set: the traceability service login will be refused'
\set ecotrace_senha ''
\endif

BEGIN;

-------------------------------------------------------------------------------------------------
-- Companies, staff, rights
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cgc, inscricao_estadual, endereco, cidade, uf) VALUES
 (1, 'Frigorífico Demonstração Ltda', 'FRIGODEMO', '12.345.678/0001-95', '283.145.921.117', 'Rodovia BR-364, km 12', 'Rondonópolis', 'MT'),
 (2, 'Frigorífico Demonstração Ltda - Filial Sul', 'FRIGODEMO SUL', '12.345.678/0002-76', '283.145.921.225', 'Rua do Matadouro, 400', 'Bagé', 'RS');

INSERT INTO karvo_rh.funcionario (id_funcionario, codigo_empresa, nome, username, cracha, imprimir_pesagem_carcaca, permite_acompanhar_peso_abate) VALUES
 (1, 1, 'Operador DIF Demonstração', 'karvo_op', '9001', 1, 1),
 (2, 1, 'Supervisora do Abate', 'supervisor_abate', '9002', 1, 1),
 (3, 1, 'Inspetor Federal DIF', NULL, '9003', 0, 0);

INSERT INTO karvo.permissao_usuario (username, no_insert, no_update, no_delete) VALUES
 ('karvo_op', 0, 0, 0);

-------------------------------------------------------------------------------------------------
-- Stores, chambers, addresses, production lines
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao, tipo) VALUES
 (10, 1, 'Câmaras de Sequestro', 'P'),
 (20, 1, 'Câmaras de Resfriamento', 'P'),
 (30, 1, 'Expedição', 'E'),
 (110, 2, 'Sequestro Filial Sul', 'P');

INSERT INTO karvo_mat.camara (id_camara, codigo_empresa, codigo_almoxarifado, descricao, tipo_camara, capacidade) VALUES
 (1, 1, 10, 'Câmara Sequestro 01', 'S', 40),
 (2, 1, 10, 'Câmara Sequestro 02', 'S', 30),
 (3, 1, 20, 'Câmara Resfriamento 01', 'R', 400),
 (11, 2, 110, 'Sequestro Sul', 'S', 20);

INSERT INTO karvo_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, descricao, busca, ativo) VALUES
 (11, 10, 1, 'SEQ 01 - Trilho 01', 'S01T01', 1),
 (12, 10, 1, 'SEQ 01 - Trilho 02', 'S01T02', 1),
 (13, 10, 1, 'SEQ 01 - Trilho 03', 'S01T03', 1),
 (14, 10, 1, 'SEQ 01 - Trilho 04', 'S01T04', 1),
 (15, 10, 1, 'SEQ 01 - Trilho 05 (interditado)', 'S01T05', 0),
 (21, 10, 2, 'SEQ 02 - Trilho 01', 'S02T01', 1),
 (22, 10, 2, 'SEQ 02 - Trilho 02', 'S02T02', 1),
 (23, 10, 2, 'SEQ 02 - Trilho 03', 'S02T03', 1),
 (31, 20, 3, 'RESF 01 - Trilho 01', 'R01T01', 1),
 (32, 20, 3, 'RESF 01 - Trilho 02', 'R01T02', 1),
 (111, 110, 11, 'SEQ SUL - Trilho 01', 'SS01', 1);

INSERT INTO karvo_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, codigo_almoxarifado_producao, codigo_fabrica, tipo_processo) VALUES
 (1, 1, 'Abate Bovinos', 1, 10, 7, 'M'),
 (2, 1, 'Desossa', 1, 30, 7, 'D'),
 (3, 1, 'Abate Bovinos - linha antiga', 0, 20, 7, 'M'),
 (11, 2, 'Abate Bovinos Sul', 1, 110, 8, 'M');

INSERT INTO karvo_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES
 (1, '00000000', 0);

-------------------------------------------------------------------------------------------------
-- Livestock master data
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pec.grupo_especie (id_grupo_especie, descricao) VALUES
 (1, 'Bovinos'),
 (2, 'Bubalinos');

INSERT INTO karvo_pec.especie_gado (id_especie_gado, descricao, sexo, pesagem, peso_minimo, id_grupo_especie) VALUES
 (1, 'BOI', 'M', 0, 60, 1),
 (2, 'VACA', 'F', 0, 50, 1),
 (3, 'NOVILHA', 'F', 0, 45, 1),
 (4, 'TOURO INTEIRO', 'M', 0, 70, 1),
 (5, 'BÚFALO', 'M', 0, 60, 2);

INSERT INTO karvo_pec.tara_grupo_especie (id_grupo_especie, codigo_empresa, tara) VALUES
 (1, 1, 2.5),
 (2, 1, 3.0),
 (1, 2, 2.5);

INSERT INTO karvo_pec.raca (id_raca, descricao) VALUES
 (1, 'Nelore'), (2, 'Angus'), (3, 'Cruzamento Industrial'), (4, 'Brangus');

INSERT INTO karvo_pec.idade (id_idade, descricao) VALUES
 (1, 'Dente de leite'), (2, 'Até 2 dentes'), (3, 'Até 4 dentes'), (4, 'Até 6 dentes'), (5, '8 dentes');

INSERT INTO karvo_pec.destino_abate (id_destino_abate, descricao, tipo, mercado_interno, modelo_rastreabilidade) VALUES
 (1, 'Mercado Interno', 'D', 1, 'N'),
 (2, 'Exportação União Europeia', 'D', 0, 'S'),
 (3, 'Exportação Lista Geral', 'D', 0, 'B');

INSERT INTO karvo_ven.entidade (id_entidade, nome, tipo_pessoa, cpf_cnpj, rg_inscricao, cidade, uf) VALUES
 (101, 'Agropecuária Santa Luzia Ltda', 'J', '04.512.337/0001-60', '13.245.118-0', 'Rondonópolis', 'MT'),
 (102, 'João Batista Ferreira', 'F', '318.224.906-15', '13.887.421-3', 'Jaciara', 'MT'),
 (103, 'Maria Aparecida Nogueira', 'F', '045.781.339-02', '13.552.004-8', 'Pedra Preta', 'MT'),
 (104, 'Fazendas Reunidas Vale do Araguaia S/A', 'J', '07.993.215/0001-41', '13.600.772-1', 'Barra do Garças', 'MT'),
 (105, 'Antônio Carlos Moreira', 'F', '552.117.638-40', '13.770.219-5', 'Poxoréu', 'MT'),
 (106, 'Pecuária Três Irmãos Ltda', 'J', '11.402.661/0001-07', '13.412.908-2', 'Guiratinga', 'MT'),
 (201, 'Estância São Pedro', 'J', '92.114.503/0001-33', '024/0031226', 'Bagé', 'RS');

INSERT INTO karvo_pec.propriedade_rural (id_propriedade_rural, id_entidade, nome, cnpj_propriedade, inscricao_produtor, numero_car, incra, nirf, endereco, cidade, uf, cep) VALUES
 (1, 101, 'Fazenda Santa Luzia', '04.512.337/0002-41', '13.245.118-0', 'MT-5107602-A1B2C3D4', '950.041.012.345-6', '1.234.567-8', 'Estrada MT-130, km 40', 'Rondonópolis', 'MT', '78700-000'),
 (2, 102, 'Sítio Boa Esperança', NULL, '13.887.421-3', 'MT-5104906-E5F6A7B8', '950.041.013.222-1', '2.345.678-9', 'Linha 5, lote 12', 'Jaciara', 'MT', '78820-000'),
 (3, 103, 'Fazenda Recanto', NULL, '13.552.004-8', 'MT-5106372-C9D0E1F2', NULL, NULL, 'Rodovia MT-270, km 18', 'Pedra Preta', 'MT', '78795-000'),
 (4, 104, 'Fazenda Vale do Araguaia', '07.993.215/0003-03', '13.600.772-1', 'MT-5101803-A3B4C5D6', '950.041.014.555-0', '3.456.789-0', 'Estrada do Garimpo, km 70', 'Barra do Garças', 'MT', '78600-000'),
 (5, 105, 'Fazenda Poxoréu', NULL, '13.770.219-5', 'MT-5107008-E7F8A9B0', NULL, '4.567.890-1', 'Estrada Vicinal 3', 'Poxoréu', 'MT', '78800-000'),
 (6, 106, 'Fazenda Três Irmãos', '11.402.661/0002-98', '13.412.908-2', 'MT-5104104-C1D2E3F4', '950.041.015.777-3', NULL, 'MT-130, km 95', 'Guiratinga', 'MT', '78760-000'),
 (7, 201, 'Estância São Pedro', '92.114.503/0001-33', '024/0031226', 'RS-4301602-A1A1A1A1', NULL, NULL, 'BR-153, km 9', 'Bagé', 'RS', '96400-000');

INSERT INTO karvo_pec.curral (id_curral, codigo_empresa, descricao, capacidade) VALUES
 (1, 1, 'Curral 01', 60), (2, 1, 'Curral 02', 60), (3, 1, 'Curral 03', 60), (4, 1, 'Curral 04', 60),
 (5, 1, 'Curral 05', 60), (6, 1, 'Curral 06', 60), (7, 1, 'Curral 07', 60), (8, 1, 'Curral 08', 60),
 (11, 2, 'Curral Sul 01', 40);

-- Destinations of a half. Offered at the DIF: condenacao = 1 and ativo = 1.
INSERT INTO karvo_pec.tipificacao_gado (id_tipificacao_gado, descricao, sigla, desconto, graxaria, pesagem_carcaca_dif, condenacao, padrao, gera_quarteio_virtual, ativo) VALUES
 (1, 'Liberado', 'LIB', 0, 0, 0, 1, 1, 1, 1),
 (2, 'Conserva', 'CON', 0, 0, 0, 1, 0, 0, 1),
 (3, 'Salga', 'SAL', 0, 0, 0, 1, 0, 0, 1),
 (4, 'Carne Industrial (aproveitamento condicional)', 'IND', 5, 0, 0, 1, 0, 0, 1),
 (5, 'Graxaria', 'GRX', 0, 1, 1, 1, 0, 0, 1),
 (6, 'Condenado Total', 'CT', 0, 1, 1, 1, 0, 0, 1),
 (7, 'Esterilização pelo calor (desativado)', 'EST', 0, 0, 0, 1, 0, 0, 0),
 (8, 'Normal (linha)', 'NOR', 0, 0, 0, 0, 0, 1, 1);

INSERT INTO karvo_pec.tipificacao_carcaca (id_tipificacao_carcaca, descricao, sigla, ativo) VALUES
 (1, 'Convexa', 'CX', 1),
 (2, 'Subconvexa', 'SCX', 1),
 (3, 'Retilínea', 'RET', 1),
 (4, 'Subretilínea', 'SRT', 1),
 (5, 'Côncava', 'CC', 1),
 (6, 'Sem tipificação (inativa)', 'ST', 0);

INSERT INTO karvo_pec.qualidade_carcaca (id_qualidade_carcaca, descricao, id_classificacao, padrao) VALUES
 (1, 'Magra - ausente', 1, 0),
 (2, 'Gordura escassa', 2, 0),
 (3, 'Gordura mediana', 3, 1),
 (4, 'Gordura uniforme', 4, 0),
 (5, 'Gordura excessiva', 5, 0);

INSERT INTO karvo_pec.motivo_entrada_dif (id_motivo_entrada_dif, codigo_motivo_entrada_dif, descricao_motivo_entrada_dif) VALUES
 (1, 'CTM', 'Contaminação'),
 (2, 'ABS', 'Abscesso'),
 (3, 'CIS', 'Cisticercose'),
 (4, 'CTS', 'Contusão'),
 (5, 'TUB', 'Suspeita de tuberculose'),
 (6, 'HEM', 'Hemorragia');

INSERT INTO karvo_pec.grau_multilacao_contusao (id_grau_multilacao_contusao, descricao) VALUES
 (1, 'Leve'), (2, 'Moderada'), (3, 'Grave');

INSERT INTO karvo_pec.quarto_multilacao_contusao (id_quarto_multilacao_contusao, descricao) VALUES
 (1, 'Dianteiro'), (2, 'Traseiro'), (3, 'Ponta de agulha'), (4, 'Carcaça inteira');

INSERT INTO karvo_pec.tipo_ocorrencia_qualidade (id_tipo_ocorrencia_qualidade, descricao) VALUES
 (1, 'Contusão'), (2, 'Contaminação'), (3, 'Corte irregular'), (4, 'Lesão sanitária');

INSERT INTO karvo_pec.local_ocorrencia (id_local_ocorrencia, descricao) VALUES
 (1, 'Dianteiro'), (2, 'Traseiro'), (3, 'Costela'), (4, 'Vazio'), (5, 'Pescoço');

INSERT INTO karvo_pec.ocorrencia_qualidade (id_ocorrencia_qualidade, codigo, descricao, id_tipo_ocorrencia_qualidade, id_local_ocorrencia) VALUES
 (1, 'CT-DI', 'Contusão no dianteiro', 1, 1),
 (2, 'CT-TR', 'Contusão no traseiro', 1, 2),
 (3, 'CT-CO', 'Contusão na costela', 1, 3),
 (4, 'CF-TR', 'Contaminação fecal no traseiro', 2, 2),
 (5, 'CB-VA', 'Contaminação biliar no vazio', 2, 4),
 (6, 'CI-PE', 'Corte irregular no pescoço', 3, 5),
 (7, 'AB-DI', 'Abscesso de vacina no dianteiro', 4, 1),
 (8, 'AB-PE', 'Abscesso no pescoço', 4, 5);

INSERT INTO karvo_pec.ocorrencia_abate (id_ocorrencia_abate, descricao) VALUES
 (1, 'Sem ocorrência'), (2, 'Animal caído'), (3, 'Abate de emergência');

-- Weight classes of each species, 0.1 kg to 1000 kg without gaps (a total of 0 is looked up
-- as 0.1).
INSERT INTO karvo_pec.classificacao_pesagem (id_classificacao_pesagem, codigo_empresa, id_especie_gado, descricao, peso_inicial, peso_final, renegociar)
SELECT row_number() OVER (ORDER BY e.codigo_empresa, e.id_especie_gado, f.inicio),
       e.codigo_empresa, e.id_especie_gado, f.descricao, f.inicio, f.fim, f.renegociar
  FROM (SELECT 1 AS codigo_empresa, id_especie_gado FROM karvo_pec.especie_gado
        UNION ALL SELECT 2, 1) e
 CROSS JOIN (VALUES ('Carcaça leve (até 180 kg)',         0.1,   179.999999, 1),
                    ('Carcaça média (180 a 240 kg)',      180,   239.999999, 0),
                    ('Carcaça pesada (240 a 300 kg)',     240,   299.999999, 0),
                    ('Carcaça extra pesada (300 kg e +)', 300,   1000,       0))
            AS f(descricao, inicio, fim, renegociar);

-------------------------------------------------------------------------------------------------
-- Slaughter and weighing parameters
-------------------------------------------------------------------------------------------------

-- Outside services. Both rows point at the service simulator; the password is kept as the
-- client must send it (see the header).
INSERT INTO karvo_mat.integracao_api (id_integracao_api, nome, descricao, usuario, senha, url) VALUES
 (1, 'ECOTRACE', 'Rastreabilidade de bovinos', nullif(:'ecotrace_usuario', ''), nullif(:'ecotrace_senha', ''), 'http://127.0.0.1:8089'),
 (2, 'CLASSIFICACAO_IA', 'Classificação automatizada de carcaças 2.0', nullif(:'ecotrace_usuario', ''), nullif(:'ecotrace_senha', ''), 'http://127.0.0.1:8089');

-- Operation paths, relative to the API's URL; each ends with the operation's name.
INSERT INTO karvo_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure, descricao) VALUES
 (1, 1, 'EnviaCorrelacionamentoAbate', '/Ecotrace/EnviaCorrelacionamentoAbate', 'Correlacionamento do abate'),
 (2, 1, 'EnviaClassificacaoAbate',     '/Ecotrace/EnviaClassificacaoAbate',     'Classificação de carcaça por banda'),
 (3, 1, 'SolicitaCodigoBarras',        '/Ecotrace/SolicitaCodigoBarras',        'Código de barras da carcaça'),
 (4, 1, 'AtualizaPesoResgate',         '/Ecotrace/AtualizaPesoResgate',         'Pesos de saída do DIF'),
 (5, 1, 'EscalaAbate',                 '/Ecotrace/EscalaAbate',                 'Escala de abate do dia'),
 (6, 1, 'CancelaPeso',                 '/Ecotrace/CancelaPeso',                 'Cancelamento de peso'),
 (7, 1, 'CancelaPesoMorto',            '/Ecotrace/CancelaPesoMorto',            'Cancelamento de peso morto'),
 (8, 1, 'AtualizaPeso',                '/Ecotrace/AtualizaPeso',                'Atualização de peso'),
 (9, 2, 'ConsultaSequencial',          '/classificacao/ConsultaSequencial',     'Qualidade automática por sequencial');

-- Label of a carcass half (new-style: printer-language template + data SQL). Placeholders are
-- the quoted upper-case column names of the SQL.
INSERT INTO karvo_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, sql, ativo, novo_layout, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES
 (500, 'Etiqueta rastreabilidade de carcaça - DIF', 'ETQ', 'zpl', 'E', 1,
$sql$SELECT emp.razao_social AS "EMPRESA",
       emp.cgc AS "CNPJ",
       l.numero_lote AS "NUMERO_LOTE",
       r.sequencia_abate AS "SEQUENCIA_ABATE",
       CASE WHEN :BANDA = 1 THEN 'A' ELSE 'B' END AS "BANDA",
       e.nome AS "PECUARISTA",
       eg.descricao AS "ESPECIE",
       coalesce(t.descricao, '') AS "DESTINO",
       to_char(r.data_abate, 'DD/MM/YYYY') AS "DATA_ABATE",
       to_char(CASE WHEN :BANDA = 1 THEN cp.peso1 ELSE cp.peso2 END, 'FM999990.0') AS "PESO",
       coalesce(ea.descricao, '') AS "ENDERECO",
       'R' || lpad(cast(r.id_registro_abate AS text), 13, '0') AS "COD_BARRA",
       CASE WHEN :REIMPRESSAO = 1 THEN 'CÓPIA' ELSE '' END AS "COPIA"
  FROM karvo_pec.carcaca_pesagem cp
  JOIN karvo_pec.registro_abate r ON r.id_carcaca_pesagem = cp.id_carcaca_pesagem
  JOIN karvo_pec.lote_abate l ON l.id_lote_abate = r.id_lote_abate
  JOIN karvo_pec.ordem_compra_gado oc ON oc.id_ordem_compra_gado = l.id_ordem_compra_gado
  JOIN karvo_ven.entidade e ON e.id_entidade = oc.id_entidade_proprietario
  JOIN karvo_fis.empresa emp ON emp.codigo_empresa = r.codigo_empresa
  LEFT JOIN karvo_pec.especie_gado eg ON eg.id_especie_gado = r.id_especie
  LEFT JOIN karvo_pec.tipificacao_gado t
         ON t.id_tipificacao_gado = CASE WHEN :BANDA = 1 THEN cp.id_tipificacao_gado
                                         ELSE coalesce(cp.id_tipificacao_gado_b, cp.id_tipificacao_gado) END
  LEFT JOIN karvo_mat.endereco_almoxarifado ea
         ON ea.id_endereco_almoxarifado = CASE WHEN :BANDA = 1 THEN cp.id_endereco_almoxarifado
                                               ELSE cp.id_endereco_almoxarifado_b END
 WHERE cp.id_carcaca_pesagem = :ID_CARCACA_PESAGEM$sql$,
 1, 1,
$zpl$^XA
^CI28
^PW800
^LL560
^FO30,25^A0N,32,32^FD<<EMPRESA>>^FS
^FO620,20^A0N,40,40^FD<<COPIA>>^FS
^FO30,62^A0N,24,24^FDCNPJ <<CNPJ>>^FS
^FO30,105^A0N,44,44^FDLOTE <<NUMERO_LOTE>>  SEQ <<SEQUENCIA_ABATE>>  BANDA <<BANDA>>^FS
^FO30,160^A0N,28,28^FDPecuarista: <<PECUARISTA>>^FS
^FO30,195^A0N,28,28^FDGenero: <<ESPECIE>>   Destino: <<DESTINO>>^FS
^FO30,230^A0N,28,28^FDAbate: <<DATA_ABATE>>   Peso: <<PESO>> kg^FS
^FO30,265^A0N,28,28^FDEndereco: <<ENDERECO>>^FS
^FO90,315^BY3^BCN,150,Y,N,N^FD<<COD_BARRA>>^FS
^XZ$zpl$,
$zpl$^XA
^CI28
^PW1200
^LL840
^FO45,38^A0N,48,48^FD<<EMPRESA>>^FS
^FO930,30^A0N,60,60^FD<<COPIA>>^FS
^FO45,93^A0N,36,36^FDCNPJ <<CNPJ>>^FS
^FO45,158^A0N,66,66^FDLOTE <<NUMERO_LOTE>>  SEQ <<SEQUENCIA_ABATE>>  BANDA <<BANDA>>^FS
^FO45,240^A0N,42,42^FDPecuarista: <<PECUARISTA>>^FS
^FO45,293^A0N,42,42^FDGenero: <<ESPECIE>>   Destino: <<DESTINO>>^FS
^FO45,345^A0N,42,42^FDAbate: <<DATA_ABATE>>   Peso: <<PESO>> kg^FS
^FO45,398^A0N,42,42^FDEndereco: <<ENDERECO>>^FS
^FO135,473^BY4^BCN,225,Y,N,N^FD<<COD_BARRA>>^FS
^XZ$zpl$,
 NULL);

INSERT INTO karvo_pec.parametros (codigo_empresa, utiliza_class_auto_carcaca, id_api_class_auto_carcaca, local_imp_etq_rastreabilidade,
                                  id_layout_etq_abate, porta_impressao_etq_abate, modo_classificacao_final, tara_pesagem_carcaca,
                                  codigo_almoxarifado_padrao, perc_desconto_acerto_preco, utiliza_desconto_default_preco, aguarda_estabilizacao) VALUES
 (1, 0, 2, 1, 500, '/tmp/karvo-etiqueta-dif.zpl', 2, 2.5, 10, 0, 0, 1),
 (2, 0, NULL, 0, NULL, NULL, 1, 2.5, 110, 0, 0, 1);

-- No weight discount (tipo 'K' with 0 kg): the recorded weight is the scale's weight less the tare.
INSERT INTO karvo_pec.parametro_pesagem (id_parametro_pesagem, tipo_fator, fator, k, fator_macho, fator_femea) VALUES
 (1, 'K', 0, 1, 0, 0);

-------------------------------------------------------------------------------------------------
-- Workstations
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso, posicao_inicio_seq_pesagem, tamanho_seq_pesagem) VALUES
 (1, 'Indicador TCP (simulador)', 'G', 0, 0, 0),
 (2, 'Indicador serial 9600', 'G', 0, 0, 0);

-- Scale reading of DEMO-DIF (TCP socket 127.0.0.1:9101, generic position-based reading):
--   one reading = STX (code 2), status, weight, ETX (code 3), optionally followed by CR LF
--     position 1      STX
--     position 2      status: 'S' stable, any other letter (e.g. 'M') in motion
--     positions 3..9  weight, 7 digits, 1 implied decimal place, zero-padded, no sign
--                     ("0002485" = 248.5 kg; an empty scale sends "0000000")
--     position 10     ETX
--   e.g. "\x02S0002485\x03\r\n". Weights are rounded to steps of 0.5 kg (intervalo 5 with 1
--   decimal), so the simulator should send multiples of 0.5 kg; the station subtracts the hook
--   tare of 2.5 kg and registers the first stable reading above the species' minimum after the
--   scale went below it.
INSERT INTO karvo_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, id_balanca, balanca,
        porta, bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo, inicio_string, fim_string,
        posicoes_estab, caracter_estab, caracter_zerada, posicoes_peso, tamanho_string, numero_decimais,
        intervalo_peso, casas_decimais_arredonda_peso, utiliza_estabilizacao_balanca, utiliza_estabilizacao_balancao,
        quantidade_verificacao_peso, variacao_verificacao_peso, sleep, armazena_buffer,
        tipo_leitor, porta_leitor, bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor, paridade_leitor,
        controle_fluxo_leitor, string_inicio_leitor, string_fim_leitor,
        usa_spool_impressao_etiqueta, terminal_sem_porta_serial, utiliza_rfid, terminal_dif,
        porta_impressora_1, resolucao_impressora_zebra) VALUES
 (1, 1, 'DEMO-DIF', 1, 'Indicador TCP (simulador)',
        'COM1', 9600, 8, 1, 'NENHUM', 'NENHUM', 2, 3,
        2, 'S', 'Z', 3, 7, 1,
        5, 1, 1, 1,
        3, 0, 50, 0,
        'L', 'COM2', 9600, 8, 1, 'NENHUM',
        'NENHUM', '', '',
        0, 1, 0, 1,
        '/tmp/karvo-etiqueta-dif.zpl', '1'),
 (2, 1, 'DIF-02', 2, 'Indicador serial 9600',
        'COM1', 9600, 8, 1, 'NENHUM', 'NENHUM', 2, 13,
        2, 'S', 'Z', 3, 7, 1,
        5, 1, 1, 1,
        3, 0, 50, 0,
        'S', 'COM2', 9600, 8, 1, 'NENHUM',
        'NENHUM', '', '',
        0, 0, 0, 1,
        'GENERIC', '1'),
 (3, 1, 'LINHA-01', 2, 'Indicador serial 9600',
        'COM1', 9600, 8, 1, 'NENHUM', 'NENHUM', 2, 13,
        2, 'S', 'Z', 3, 7, 1,
        5, 1, 1, 1,
        3, 0, 50, 0,
        'S', 'COM2', 9600, 8, 1, 'NENHUM',
        'NENHUM', '', '',
        0, 0, 0, 0,
        'GENERIC', '1');

INSERT INTO karvo_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, descricao, padrao,
        comunicacao, ip, ip_porta, tamanho_buffer, protocolo_captura_peso, comando_leitura_balanca, detectar_porta_serial) VALUES
 (1, 1, 1, 'Balança DIF (TCP)', 1, 'I', '127.0.0.1', 9101, 0, 0, 0, 0),
 (2, 2, 2, 'Balança DIF 02 (serial)', 1, 'S', NULL, NULL, 0, 0, 0, 0);

-------------------------------------------------------------------------------------------------
-- Purchase orders and lots of the day
-------------------------------------------------------------------------------------------------
INSERT INTO karvo_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_entidade_proprietario, id_propriedade_rural, data_compra, data_abate, quantidade_cabecas, situacao)
SELECT o.id, o.empresa, o.entidade, o.propriedade, CURRENT_DATE - 3, CURRENT_DATE, o.cabecas, 'A'
  FROM (VALUES (7001, 1, 101, 1, 60), (7002, 1, 102, 2, 50), (7003, 1, 103, 3, 45),
               (7004, 1, 104, 4, 55), (7005, 1, 105, 5, 40), (7006, 1, 106, 6, 50),
               (7101, 2, 201, 7, 5)) AS o(id, empresa, entidade, propriedade, cabecas);

INSERT INTO karvo_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, sequencia, numero_lote, id_destino_abate, data) VALUES
 (801, 7001, 1, 2401, 1, CURRENT_DATE),
 (802, 7002, 2, 2402, 1, CURRENT_DATE),
 (803, 7003, 3, 2403, 2, CURRENT_DATE),
 (804, 7004, 4, 2404, 2, CURRENT_DATE),
 (805, 7005, 5, 2405, 1, CURRENT_DATE),
 (806, 7006, 6, 2406, 3, CURRENT_DATE),
 (901, 7101, 1, 3401, 1, CURRENT_DATE);

INSERT INTO karvo_pec.lote_abate_curral (id_lote_abate_curral, id_lote_abate, id_curral, quantidade) VALUES
 (1, 801, 1, 30), (2, 801, 2, 30),
 (3, 802, 3, 50),
 (4, 803, 4, 45),
 (5, 804, 5, 30), (6, 804, 6, 25),
 (7, 805, 7, 40),
 (8, 806, 8, 50),
 (9, 901, 11, 5);

-------------------------------------------------------------------------------------------------
-- Slaughter records of the day
-------------------------------------------------------------------------------------------------
CREATE TEMPORARY TABLE demo_animal ON COMMIT DROP AS
WITH lote(id_lote_abate, primeira, ultima, especie_par, especie_impar) AS (
    VALUES (801,   1,  60, 1, 1),
           (802,  61, 110, 2, 2),
           (803, 111, 155, 3, 3),
           (804, 156, 210, 1, 1),
           (805, 211, 250, 4, 4),
           (806, 251, 300, 2, 1)
)
SELECT s AS seq,
       100000 + s AS id_registro_abate,
       l.id_lote_abate,
       CASE WHEN s % 2 = 0 THEN l.especie_par ELSE l.especie_impar END AS id_especie,
       -- half weights in kg, multiples of 0.5, heavier for males
       CASE WHEN (CASE WHEN s % 2 = 0 THEN l.especie_par ELSE l.especie_impar END) IN (1, 4)
            THEN 125 + (s * 37) % 40 + 0.5 * (s % 2)
            ELSE 98 + (s * 23) % 30 + 0.5 * (s % 2) END AS peso_a,
       CASE WHEN (CASE WHEN s % 2 = 0 THEN l.especie_par ELSE l.especie_impar END) IN (1, 4)
            THEN 124 + (s * 41) % 40
            ELSE 97 + (s * 29) % 30 END AS peso_b
  FROM generate_series(1, 300) s
  JOIN lote l ON s BETWEEN l.primeira AND l.ultima;

INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca, numero_brinco, tag_rfid, procedencia_classfinal, procedencia_classfinal_b,
        id_classificacao_auto, id_classificacao_auto_b, id_qualidade, id_qualidade_b)
SELECT a.id_registro_abate, 1, a.id_lote_abate, a.seq, a.id_especie, cast(1000 + a.seq AS text),
       CURRENT_DATE, e.sexo, 1 + a.seq % 5, 1 + a.seq % 4,
       'BR' || lpad(cast(76012000 + a.seq * 7 AS text), 13, '0'),
       '982000' || lpad(cast(4410000 + a.seq AS text), 9, '0'),
       1, 1,
       CASE WHEN a.seq BETWEEN 295 AND 300 THEN NULL ELSE 1 + a.seq % 5 END,
       CASE WHEN a.seq BETWEEN 295 AND 300 THEN NULL ELSE 1 + (a.seq + 1) % 5 END,
       CASE WHEN a.seq BETWEEN 295 AND 300 THEN NULL ELSE 1 + a.seq % 5 END,
       CASE WHEN a.seq BETWEEN 295 AND 300 THEN NULL ELSE 1 + (a.seq + 1) % 5 END
  FROM demo_animal a
  JOIN karvo_pec.especie_gado e ON e.id_especie_gado = a.id_especie;

-- Company 2: same badges, same day.
INSERT INTO karvo_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, sequencia_abate, id_especie, cracha,
        data_abate, sexo, id_idade, id_raca)
SELECT 900000 + s, 2, 901, s, 1, cast(1000 + s AS text), CURRENT_DATE, 'M', 2, 1
  FROM generate_series(1, 5) s;

-- Halves classified by the line (sequence 1..120): both halves weighed at LINHA-01.
INSERT INTO karvo_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_especie_gado, carcaca1, carcaca2, peso1, peso2,
        sequencia1, sequencia2, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_qualidade_carcaca_b,
        id_tipificacao_gado_b, id_tipificacao_carcaca, impresso, codigo_almoxarifado, tara, nome_terminal,
        percentual_desconto_peso, id_raca, id_idade, id_destino_abate, id_ocorrencia_abate, data_criacao)
SELECT 200000 + a.seq, a.id_lote_abate, a.id_especie,
       2 * (a.seq - min(a.seq) OVER (PARTITION BY a.id_lote_abate)) + 1,
       2 * (a.seq - min(a.seq) OVER (PARTITION BY a.id_lote_abate)) + 2,
       a.peso_a, a.peso_b, 0, 0,
       (SELECT c.id_classificacao_pesagem FROM karvo_pec.classificacao_pesagem c
         WHERE c.codigo_empresa = 1 AND c.id_especie_gado = a.id_especie
           AND a.peso_a + a.peso_b BETWEEN c.peso_inicial AND c.peso_final),
       1 + a.seq % 5, 8, 1 + (a.seq + 1) % 5, 8, 1 + a.seq % 5, 1, 20, 2.5, 'LINHA-01',
       0, 1 + a.seq % 4, 1 + a.seq % 5, 1, 1,
       LOCALTIMESTAMP(0) - interval '8 hours' + a.seq * interval '150 seconds'
  FROM demo_animal a
 WHERE a.seq <= 120;

UPDATE karvo_pec.registro_abate r
   SET id_carcaca_pesagem = 200000 + a.seq,
       id_tipificacao_carcaca = 1 + a.seq % 5,
       classificado = 1, usuario_classificacao = 'linha01', sequencia_classificacao = a.seq,
       data_classificacao = LOCALTIMESTAMP(0) - interval '8 hours' + a.seq * interval '150 seconds',
       data_pesagem_banda_a = LOCALTIMESTAMP(0) - interval '8 hours' + a.seq * interval '150 seconds',
       id_tipificacao = 8, id_endereco_almoxarifado = 31,
       classificado_banda_b = 1, usuario_class_banda_b = 'linha01',
       data_class_banda_b = LOCALTIMESTAMP(0) - interval '8 hours' + interval '1 minute' + a.seq * interval '150 seconds',
       data_pesagem_banda_b = LOCALTIMESTAMP(0) - interval '8 hours' + interval '1 minute' + a.seq * interval '150 seconds',
       id_tipificacao_b = 8, id_endereco_almoxarifado_b = 32,
       ultimo_ponto_atualizado = 'LINHA', ultima_banda_classificada = 'B', imprimiu = 1
  FROM demo_animal a
 WHERE r.id_registro_abate = a.id_registro_abate AND a.seq <= 120;

-- Halves weighed at the DIF: 121..126 both halves on DIF-02, 127..132 half A on DIF-02,
-- 133..135 half A on DEMO-DIF. Exit weights are the scale weight less the 2.5 kg tare.
CREATE TEMPORARY TABLE demo_dif ON COMMIT DROP AS
SELECT a.*,
       CASE WHEN a.seq <= 135 AND a.seq >= 133 THEN 'DEMO-DIF' ELSE 'DIF-02' END AS terminal,
       a.seq <= 126 AS duas_bandas,
       LOCALTIMESTAMP(0) - interval '3 hours' + (a.seq - 120) * interval '7 minutes' AS hora_a,
       LOCALTIMESTAMP(0) - interval '3 hours' + interval '3 minutes' + (a.seq - 120) * interval '7 minutes' AS hora_b,
       1 + a.seq % 4 AS id_tipificacao,
       11 + a.seq % 4 AS id_endereco,
       1 + a.seq % 6 AS id_motivo
  FROM demo_animal a
 WHERE a.seq BETWEEN 121 AND 135;

INSERT INTO karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate, id_tipificacao, id_motivo_entrada_dif,
        mutilacao, contusao, peso_banda1_entrada, peso_banda2_entrada, peso_banda1_saida, peso_banda2_saida)
SELECT d.seq, d.id_registro_abate, d.id_tipificacao, d.id_motivo, 0, 0, NULL, NULL,
       CASE WHEN d.duas_bandas THEN NULL ELSE d.peso_a - 2.5 END,
       CASE WHEN d.duas_bandas THEN d.peso_b - 2.5 END
  FROM demo_dif d;

INSERT INTO karvo_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_especie_gado, carcaca1, carcaca2, peso1, peso2,
        sequencia1, sequencia2, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_endereco_almoxarifado,
        id_qualidade_carcaca_b, id_tipificacao_gado_b, id_endereco_almoxarifado_b, id_tipificacao_carcaca, impresso, tara,
        nome_terminal, percentual_desconto_peso, id_raca, id_idade, local_pesagem_dif, data_criacao)
SELECT 200000 + d.seq, d.id_lote_abate, d.id_especie,
       2 * (d.seq - 111) - 1, CASE WHEN d.duas_bandas THEN 2 * (d.seq - 111) ELSE 0 END,
       d.peso_a - 2.5, CASE WHEN d.duas_bandas THEN d.peso_b - 2.5 ELSE 0 END, 0, 0,
       (SELECT c.id_classificacao_pesagem FROM karvo_pec.classificacao_pesagem c
         WHERE c.codigo_empresa = 1 AND c.id_especie_gado = d.id_especie
           AND d.peso_a - 2.5 + CASE WHEN d.duas_bandas THEN d.peso_b - 2.5 ELSE 0 END
               BETWEEN c.peso_inicial AND c.peso_final),
       1 + d.seq % 5, d.id_tipificacao, d.id_endereco,
       CASE WHEN d.duas_bandas THEN 1 + (d.seq + 1) % 5 END,
       CASE WHEN d.duas_bandas THEN d.id_tipificacao END,
       CASE WHEN d.duas_bandas THEN d.id_endereco END,
       1 + d.seq % 5, 1, 2.5, d.terminal, 0, 1 + d.seq % 4, 1 + d.seq % 5, 'D', d.hora_a
  FROM demo_dif d;

UPDATE karvo_pec.registro_abate r
   SET id_carcaca_pesagem = 200000 + d.seq,
       id_tipificacao_carcaca = 1 + d.seq % 5,
       classificado = 1, classificado_dif = 1,
       usuario_classificacao = CASE WHEN d.terminal = 'DEMO-DIF' THEN 'karvo_op' ELSE 'dif02' END,
       data_classificacao = d.hora_a, data_pesagem_banda_a = d.hora_a, nome_terminal_banda_a = d.terminal,
       id_tipificacao = d.id_tipificacao, id_qualidade = 1 + d.seq % 5, id_endereco_almoxarifado = d.id_endereco,
       classificado_banda_b = CASE WHEN d.duas_bandas THEN 1 END,
       classificado_dif_banda_b = CASE WHEN d.duas_bandas THEN 1 END,
       usuario_class_banda_b = CASE WHEN d.duas_bandas THEN 'dif02' END,
       data_class_banda_b = CASE WHEN d.duas_bandas THEN d.hora_b END,
       data_pesagem_banda_b = CASE WHEN d.duas_bandas THEN d.hora_b END,
       nome_terminal_banda_b = CASE WHEN d.duas_bandas THEN d.terminal END,
       id_tipificacao_b = CASE WHEN d.duas_bandas THEN d.id_tipificacao END,
       id_qualidade_b = CASE WHEN d.duas_bandas THEN 1 + (d.seq + 1) % 5 END,
       id_endereco_almoxarifado_b = CASE WHEN d.duas_bandas THEN d.id_endereco END,
       ultimo_ponto_atualizado = 'DIF',
       ultima_banda_classificada = CASE WHEN d.duas_bandas THEN 'B' ELSE 'A' END
  FROM demo_dif d
 WHERE r.id_registro_abate = d.id_registro_abate;

-- Quality occurrences of some weighed halves.
INSERT INTO karvo_pec.registro_abate_ocorrencia (id_registro_abate_ocorrencia, id_registro_abate, id_ocorrencia_qualidade, banda) VALUES
 (1, 100121, 2, 'A'),
 (2, 100121, 4, 'B'),
 (3, 100127, 1, 'A'),
 (4, 100128, 3, 'AB'),
 (5, 100133, 7, 'A');

-- Entered the DIF with entry weights, no exit yet (sequence 136..138).
INSERT INTO karvo_pec.registro_abate_dif (id_registro_abate_dif, id_registro_abate, id_tipificacao, id_motivo_entrada_dif,
        mutilacao, contusao, peso_banda1_entrada, peso_banda2_entrada)
SELECT a.seq, a.id_registro_abate, 1, 2, 0, 0, a.peso_a, a.peso_b
  FROM demo_animal a
 WHERE a.seq BETWEEN 136 AND 138;

-- Sequences continue after the demo's own keys.
SELECT setval('karvo_pec.sq_registro_abate', (SELECT max(id_registro_abate) FROM karvo_pec.registro_abate)::bigint);
SELECT setval('karvo_pec.sq_carcaca_pesagem', (SELECT max(id_carcaca_pesagem) FROM karvo_pec.carcaca_pesagem)::bigint);
SELECT setval('karvo_pec.sq_registro_abate_dif', (SELECT max(id_registro_abate_dif) FROM karvo_pec.registro_abate_dif)::bigint);
SELECT setval('karvo_pec.sq_registro_abate_ocorrencia', (SELECT max(id_registro_abate_ocorrencia) FROM karvo_pec.registro_abate_ocorrencia)::bigint);
SELECT setval('karvo_pec.sq_lote_abate', (SELECT max(id_lote_abate) FROM karvo_pec.lote_abate)::bigint);
SELECT setval('karvo_pec.sq_ordem_compra_gado', (SELECT max(id_ordem_compra_gado) FROM karvo_pec.ordem_compra_gado)::bigint);

COMMIT;

ANALYZE;
