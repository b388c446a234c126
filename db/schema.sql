-- Plant database: schemas, tables, views, sequences and indexes that the DIF weighing station,
-- its label generator, its traceability client and its form framework read and write.
--
-- Conventions:
--   * unquoted lower-case names; identifiers and weights are numeric, date-times timestamp(0),
--     flags numeric (0/1/2, compared as numbers by the station);
--   * slaughter dates (data_abate, lote_abate.data) hold midnight of the day, so that they
--     compare equal to a date parameter;
--   * a package S.PKG.ROUTINE of the enterprise system lives in its own schema PKG
--     (routines.sql); its package variables are transaction settings read by triggers;
--   * privileges: everything the module touches is granted to the application role
--     karvo_user (see the end of routines.sql); nothing is granted to PUBLIC. No login is a
--     member of karvo_user: a session reaches it through karvo.habilita_role_aplicacao.
--
-- Loaded into a fresh database as the cluster superuser, after roles.sql.

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public;

CREATE SCHEMA karvo;
CREATE SCHEMA karvo_pec;
CREATE SCHEMA karvo_pcp;
CREATE SCHEMA karvo_mat;
CREATE SCHEMA karvo_ven;
CREATE SCHEMA karvo_rh;
CREATE SCHEMA karvo_fis;

-- One schema per server package (their routines are in routines.sql).
CREATE SCHEMA pkg_karvo;
CREATE SCHEMA pkg_erro;
CREATE SCHEMA pkg_inconsistencia_contabil;
CREATE SCHEMA pkg_layout_exp;
CREATE SCHEMA pkg_integracao_log;
CREATE SCHEMA pkg_historico_horas_tabela_pcp;
CREATE SCHEMA pkg_lote_entrada;
CREATE SCHEMA pkg_conta_corrente_lote;

-------------------------------------------------------------------------------------------------
-- public.dual: the one-row table of "select ... from dual".
-------------------------------------------------------------------------------------------------
CREATE TABLE public.dual (
    dummy varchar(1) NOT NULL DEFAULT 'X' PRIMARY KEY CHECK (dummy = 'X')
);
INSERT INTO public.dual VALUES ('X');

-------------------------------------------------------------------------------------------------
-- karvo.agora(), karvo.hoje(): the server's clock when a statement runs
-------------------------------------------------------------------------------------------------

-- The wall clock of the server at the moment it is called, cut to whole seconds. Every stored
-- "when it happened" uses it: now(), CURRENT_TIMESTAMP, LOCALTIMESTAMP and CURRENT_DATE give the
-- start of the transaction, and a station's transaction opens when a code is accepted, long
-- before the half is weighed.
CREATE FUNCTION karvo.agora() RETURNS timestamp(0)
    LANGUAGE sql VOLATILE PARALLEL SAFE
    SET search_path = pg_catalog
AS $$ SELECT date_trunc('second', clock_timestamp()::timestamp)::timestamp(0) $$;

-- Today by that clock (the date of karvo.agora()).
CREATE FUNCTION karvo.hoje() RETURNS date
    LANGUAGE sql VOLATILE PARALLEL SAFE
    SET search_path = pg_catalog
AS $$ SELECT clock_timestamp()::date $$;

-------------------------------------------------------------------------------------------------
-- karvo: session rows, user rights, error texts, the application role's password
-------------------------------------------------------------------------------------------------

-- The backend start time of the current session; together with the backend pid it names one
-- database session for the life of the cluster (a later session that reuses the pid has
-- another start time). Runs with its owner's rights: the server shows a backend's start time
-- only to its login, and a session switched to the application role is no longer that login.
CREATE FUNCTION karvo.inicio_sessao() RETURNS timestamptz
    LANGUAGE sql STABLE PARALLEL RESTRICTED SECURITY DEFINER
    SET search_path = pg_catalog
AS $$ SELECT backend_start FROM pg_stat_get_activity(pg_backend_pid()) $$;

-- Rows of every session; sessions reach them only through the view karvo.karvo_session.
CREATE TABLE karvo.karvo_session_linha (
    id_linha       bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    backend_pid    integer     NOT NULL DEFAULT pg_backend_pid(),
    backend_inicio timestamptz NOT NULL DEFAULT karvo.inicio_sessao(),
    name           varchar(255) NOT NULL,
    n_value        numeric,
    c_value        text,
    d_value        timestamp(0),
    criado_em      timestamp(0) NOT NULL DEFAULT karvo.agora()
);
CREATE INDEX karvo_session_linha_sessao ON karvo.karvo_session_linha (backend_pid, backend_inicio, name);

-- The current session's rows. Simple enough to be updatable: inserts through the view take
-- pid and start time from the column defaults, updates and deletes reach only the rows the
-- view shows.
CREATE VIEW karvo.karvo_session AS
SELECT name, n_value, c_value, d_value
  FROM karvo.karvo_session_linha
 WHERE backend_pid = pg_backend_pid()
   AND backend_inicio = karvo.inicio_sessao()
WITH CASCADED CHECK OPTION;

-- What a database user may not do in the entry forms (1 = not allowed). A user without a
-- row may do everything.
CREATE TABLE karvo.permissao_usuario (
    username  varchar(128) PRIMARY KEY,
    no_insert numeric(1) NOT NULL DEFAULT 0 CHECK (no_insert IN (0, 1)),
    no_update numeric(1) NOT NULL DEFAULT 0 CHECK (no_update IN (0, 1)),
    no_delete numeric(1) NOT NULL DEFAULT 0 CHECK (no_delete IN (0, 1))
);

-- Raw database error texts and the text shown to the user instead. A raw text matches a row
-- when it contains trecho (without regard to case); the lowest prioridade wins.
CREATE TABLE karvo.mensagem_erro (
    id_mensagem_erro numeric PRIMARY KEY,
    trecho           varchar(400) NOT NULL,
    mensagem         varchar(2000) NOT NULL,
    prioridade       numeric NOT NULL DEFAULT 100
);

-- Hash of the password that enables the application role (only the SECURITY DEFINER check
-- function reads it; nobody else is granted anything on it).
CREATE TABLE karvo.senha_role_aplicacao (
    role_aplicacao varchar(63) PRIMARY KEY,
    hash_senha     text NOT NULL,
    alterado_em    timestamp(0) NOT NULL DEFAULT karvo.agora()
);

-------------------------------------------------------------------------------------------------
-- karvo_fis: companies, accounting inconsistencies
-------------------------------------------------------------------------------------------------
CREATE TABLE karvo_fis.empresa (
    codigo_empresa     numeric PRIMARY KEY,
    razao_social       varchar(120) NOT NULL,
    nome_fantasia      varchar(120),
    cgc                varchar(20),
    inscricao_estadual varchar(20),
    endereco           varchar(120),
    cidade             varchar(60),
    uf                 varchar(2),
    ativo              numeric(1) NOT NULL DEFAULT 1
);

-- Inconsistencies that the online accounting found, waiting to be shown to a user.
CREATE TABLE karvo_fis.inconsistencia_contabil_pendente (
    id_inconsistencia numeric PRIMARY KEY,
    codigo_empresa    numeric NOT NULL REFERENCES karvo_fis.empresa,
    data              timestamp(0) NOT NULL,
    chave             numeric,
    especie           varchar(30),
    documento         varchar(60),
    descricao_erro    text,
    registrado_em     timestamp(0) NOT NULL DEFAULT karvo.agora()
);
CREATE SEQUENCE karvo_fis.sq_inconsistencia_contabil;

-- Per-session copy that the inconsistency report reads (filled by
-- pkg_inconsistencia_contabil.grava_inconsistencia, emptied by zera_inconsistencia and by the
-- report's own DELETE). Same session scoping as karvo.karvo_session.
CREATE TABLE karvo_fis.inconsistencia_contabilizacao_linha (
    id_linha       bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    backend_pid    integer     NOT NULL DEFAULT pg_backend_pid(),
    backend_inicio timestamptz NOT NULL DEFAULT karvo.inicio_sessao(),
    codigo_empresa numeric,
    data           timestamp(0),
    chave          numeric,
    especie        varchar(30),
    documento      varchar(60),
    descricao_erro text
);
CREATE INDEX inconsistencia_contabilizacao_linha_sessao
    ON karvo_fis.inconsistencia_contabilizacao_linha (backend_pid, backend_inicio);

CREATE VIEW karvo_fis.inconsistencia_contabilizacao AS
SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
  FROM karvo_fis.inconsistencia_contabilizacao_linha
 WHERE backend_pid = pg_backend_pid()
   AND backend_inicio = karvo.inicio_sessao()
WITH CASCADED CHECK OPTION;

-------------------------------------------------------------------------------------------------
-- karvo_rh: staff
-------------------------------------------------------------------------------------------------
CREATE TABLE karvo_rh.funcionario (
    id_funcionario                numeric PRIMARY KEY,
    codigo_empresa                numeric NOT NULL REFERENCES karvo_fis.empresa,
    nome                          varchar(120) NOT NULL,
    username                      varchar(128),
    cracha                        varchar(20),
    imprimir_pesagem_carcaca      numeric(1) NOT NULL DEFAULT 0,
    permite_acompanhar_peso_abate numeric(1) NOT NULL DEFAULT 0,
    ativo                         numeric(1) NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX funcionario_username ON karvo_rh.funcionario (username);

-------------------------------------------------------------------------------------------------
-- karvo_ven: entities, label and export layouts, products, sales orders
-------------------------------------------------------------------------------------------------
CREATE TABLE karvo_ven.entidade (
    id_entidade  numeric PRIMARY KEY,
    nome         varchar(120) NOT NULL,
    tipo_pessoa  varchar(1) NOT NULL DEFAULT 'F' CHECK (tipo_pessoa IN ('F', 'J')),
    cpf_cnpj     varchar(20),
    rg_inscricao varchar(20),
    endereco     varchar(120),
    cidade       varchar(60),
    uf           varchar(2),
    ativo        numeric(1) NOT NULL DEFAULT 1
);

CREATE TABLE karvo_ven.layout_exp (
    id_layout_exp          numeric PRIMARY KEY,
    descricao              varchar(120) NOT NULL,
    prefixo                varchar(30),
    extensao               varchar(10),
    tipo                   varchar(10),
    id_idioma              numeric,
    sql                    text,
    ativo                  numeric(1) NOT NULL DEFAULT 1,
    novo_layout            numeric(1),
    layout_etiqueta        text,     -- template for 203 dpi printers
    layout_etiqueta_300dpi text,
    layout_etiqueta_600dpi text,
    data_utilizacao        timestamp(0)  -- last use (pkg_layout_exp.setar_data_utilizacao)
);

CREATE TABLE karvo_ven.layout_exp_registro (
    id_layout_exp_registro numeric PRIMARY KEY,
    id_layout_exp          numeric NOT NULL REFERENCES karvo_ven.layout_exp ON DELETE CASCADE,
    ordem                  numeric NOT NULL,
    fixo                   numeric(1) NOT NULL DEFAULT 0,
    descricao              varchar(120)
);
CREATE INDEX layout_exp_registro_layout ON karvo_ven.layout_exp_registro (id_layout_exp, ordem);

CREATE TABLE karvo_ven.layout_exp_campo (
    id_layout_exp_campo    numeric PRIMARY KEY,
    id_layout_exp_registro numeric NOT NULL REFERENCES karvo_ven.layout_exp_registro ON DELETE CASCADE,
    ordem                  numeric NOT NULL,
    tipo                   varchar(1),      -- V column, U column holding hex UTF-16, other: constant
    formato                varchar(60),
    tamanho                numeric,
    conteudo               varchar(4000),
    nome                   varchar(60),
    elimina_espaco_vazio   numeric(1) NOT NULL DEFAULT 0
);
CREATE INDEX layout_exp_campo_registro ON karvo_ven.layout_exp_campo (id_layout_exp_registro, ordem);

CREATE TABLE karvo_ven.grupo (
    id_grupo  numeric PRIMARY KEY,
    descricao varchar(120) NOT NULL
);

CREATE TABLE karvo_ven.familia (
    id_familia numeric PRIMARY KEY,
    id_grupo   numeric REFERENCES karvo_ven.grupo,
    descricao  varchar(120) NOT NULL
);

CREATE TABLE karvo_ven.produto (
    sequencial_produto  numeric PRIMARY KEY,
    codigo_produto      varchar(30) NOT NULL UNIQUE,
    descricao           varchar(200) NOT NULL,
    unidade_medida      varchar(6) NOT NULL DEFAULT 'KG',
    id_grupo            numeric REFERENCES karvo_ven.grupo,
    id_familia          numeric REFERENCES karvo_ven.familia,
    id_material         numeric,
    codigo_almoxarifado numeric,
    ativo               numeric(1) NOT NULL DEFAULT 1
);

-- Product descriptions per label language.
CREATE TABLE karvo_ven.produto_pcp (
    sequencial_produto numeric NOT NULL REFERENCES karvo_ven.produto,
    id_idioma          numeric NOT NULL,
    descricao          varchar(200) NOT NULL,
    PRIMARY KEY (sequencial_produto, id_idioma)
);

CREATE TABLE karvo_ven.ordem_venda (
    id_ordem_venda   numeric PRIMARY KEY,
    codigo_empresa   numeric NOT NULL REFERENCES karvo_fis.empresa,
    id_entidade      numeric REFERENCES karvo_ven.entidade,
    id_destino_abate numeric,
    data_pedido      timestamp(0),
    situacao         varchar(1)
);

-------------------------------------------------------------------------------------------------
-- karvo_mat: stores, chambers, storage addresses, materials, integrations and their call log
-------------------------------------------------------------------------------------------------
CREATE TABLE karvo_mat.almoxarifado (
    codigo_almoxarifado numeric PRIMARY KEY,
    codigo_empresa      numeric NOT NULL REFERENCES karvo_fis.empresa,
    descricao           varchar(120) NOT NULL,
    tipo                varchar(1),
    ativo               numeric(1) NOT NULL DEFAULT 1
);

-- Stores in use (the address list of the station offers addresses of these stores).
CREATE VIEW karvo_mat.v_almoxarifado AS
SELECT codigo_almoxarifado, codigo_empresa, descricao, tipo
  FROM karvo_mat.almoxarifado
 WHERE ativo = 1;

-- Cold chambers; tipo_camara 'S' = sequestration chamber ("Carcaça Sequestro").
CREATE TABLE karvo_mat.camara (
    id_camara           numeric PRIMARY KEY,
    codigo_empresa      numeric NOT NULL REFERENCES karvo_fis.empresa,
    codigo_almoxarifado numeric REFERENCES karvo_mat.almoxarifado,
    descricao           varchar(120) NOT NULL,
    tipo_camara         varchar(1) NOT NULL,
    capacidade          numeric NOT NULL DEFAULT 0,
    ativo               numeric(1) NOT NULL DEFAULT 1
);

CREATE TABLE karvo_mat.endereco_almoxarifado (
    id_endereco_almoxarifado numeric PRIMARY KEY,
    codigo_almoxarifado      numeric NOT NULL REFERENCES karvo_mat.almoxarifado,
    id_camara                numeric REFERENCES karvo_mat.camara,
    descricao                varchar(120) NOT NULL,
    busca                    varchar(60),
    ativo                    numeric(1) NOT NULL DEFAULT 1
);
CREATE INDEX endereco_almoxarifado_almox ON karvo_mat.endereco_almoxarifado (codigo_almoxarifado);
CREATE INDEX endereco_almoxarifado_camara ON karvo_mat.endereco_almoxarifado (id_camara);

CREATE TABLE karvo_mat.material (
    id_material         numeric PRIMARY KEY,
    descricao           varchar(200) NOT NULL,
    unidade_medida      varchar(6) NOT NULL DEFAULT 'KG',
    codigo_almoxarifado numeric REFERENCES karvo_mat.almoxarifado
);

CREATE TABLE karvo_mat.parametro_materiais (
    codigo_empresa       numeric PRIMARY KEY REFERENCES karvo_fis.empresa,
    dias_futuros_estoque numeric
);

CREATE TABLE karvo_mat.recepcao_produto (
    id_recepcao_produto numeric PRIMARY KEY,
    codigo_empresa      numeric NOT NULL REFERENCES karvo_fis.empresa,
    id_entidade         numeric REFERENCES karvo_ven.entidade,
    data_recebimento    timestamp(0) NOT NULL
);

CREATE TABLE karvo_mat.recepcao_item_rastreado (
    id_recepcao_item_rastreado numeric PRIMARY KEY,
    id_recepcao_produto        numeric NOT NULL REFERENCES karvo_mat.recepcao_produto,
    sequencial_produto         numeric REFERENCES karvo_ven.produto,
    peso                       numeric,
    ignorar_recepcao           numeric(1) NOT NULL DEFAULT 0
);

-- Outside APIs. The password is kept as the service needs it at login (the client sends it),
-- so this table is readable by the application role only.
CREATE TABLE karvo_mat.integracao_api (
    id_integracao_api numeric PRIMARY KEY,
    nome              varchar(60) NOT NULL,
    descricao         varchar(200),
    usuario           varchar(200),
    senha             varchar(200),
    url               varchar(500),
    ativo             numeric(1) NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX integracao_api_nome ON karvo_mat.integracao_api (upper(nome));

-- Operations of an API; stored_procedure holds the operation's path on the service.
CREATE TABLE karvo_mat.integracao_recurso (
    id_integracao_recurso numeric PRIMARY KEY,
    id_integracao_api     numeric NOT NULL REFERENCES karvo_mat.integracao_api ON DELETE CASCADE,
    nome_recurso          varchar(100) NOT NULL,
    stored_procedure      varchar(500),
    descricao             varchar(200),
    UNIQUE (id_integracao_api, nome_recurso)
);

-- Call log of the outside services (pkg_integracao_log.inserir_log_ecotrace). No foreign key
-- on the resource: a failed catalogue lookup logs resource 0.
CREATE TABLE karvo_mat.integracao_log (
    id_integracao_log     bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_integracao_recurso numeric,
    datahora              timestamp(0),       -- the workstation's time as it sent it, parsed
    datahora_texto        varchar(40),        -- ... and as sent
    identificador         varchar(1000),
    chave                 numeric,
    situacao              varchar(60),
    json_envio            text,
    json_retorno          text,
    mensagem_retorno      text,
    usuario               varchar(128) NOT NULL DEFAULT session_user,
    registrado_em         timestamp(0) NOT NULL DEFAULT karvo.agora(),
    -- the owed report (karvo_pec.pesagem_dif_entrega) the call was made for, when it was one
    id_pesagem_dif_entrega bigint
);
CREATE INDEX integracao_log_recurso ON karvo_mat.integracao_log (id_integracao_recurso, registrado_em);
CREATE INDEX integracao_log_registrado ON karvo_mat.integracao_log (registrado_em);
CREATE INDEX integracao_log_entrega ON karvo_mat.integracao_log (id_pesagem_dif_entrega)
    WHERE id_pesagem_dif_entrega IS NOT NULL;

-------------------------------------------------------------------------------------------------
-- karvo_pec: livestock purchase, slaughter, carcass weighing, DIF
-------------------------------------------------------------------------------------------------
CREATE TABLE karvo_pec.grupo_especie (
    id_grupo_especie numeric PRIMARY KEY,
    descricao        varchar(120) NOT NULL
);

-- Species ("gênero"): pesagem 1 = weighed as one piece; peso_minimo in kg.
CREATE TABLE karvo_pec.especie_gado (
    id_especie_gado  numeric PRIMARY KEY,
    descricao        varchar(120) NOT NULL,
    sexo             varchar(1),
    pesagem          numeric(1) NOT NULL DEFAULT 0,
    peso_minimo      numeric NOT NULL DEFAULT 0,
    id_grupo_especie numeric REFERENCES karvo_pec.grupo_especie,
    ativo            numeric(1) NOT NULL DEFAULT 1
);

CREATE TABLE karvo_pec.tara_grupo_especie (
    id_grupo_especie numeric NOT NULL REFERENCES karvo_pec.grupo_especie,
    codigo_empresa   numeric NOT NULL REFERENCES karvo_fis.empresa,
    tara             numeric NOT NULL,
    PRIMARY KEY (id_grupo_especie, codigo_empresa)
);

CREATE TABLE karvo_pec.raca (
    id_raca   numeric PRIMARY KEY,
    descricao varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.idade (
    id_idade  numeric PRIMARY KEY,
    descricao varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.propriedade_rural (
    id_propriedade_rural numeric PRIMARY KEY,
    id_entidade          numeric NOT NULL REFERENCES karvo_ven.entidade,
    nome                 varchar(120) NOT NULL,
    cnpj_propriedade     varchar(20),
    inscricao_produtor   varchar(20),
    numero_car           varchar(60),
    incra                varchar(30),
    nirf                 varchar(30),
    endereco             varchar(120),
    cidade               varchar(60),
    uf                   varchar(2),
    cep                  varchar(10)
);
CREATE INDEX propriedade_rural_entidade ON karvo_pec.propriedade_rural (id_entidade);

-- Slaughter destinations of a lot (market, export...); mercado_interno 1 = domestic market;
-- modelo_rastreabilidade 'N', 'S' or 'B'.
CREATE TABLE karvo_pec.destino_abate (
    id_destino_abate       numeric PRIMARY KEY,
    descricao              varchar(120) NOT NULL,
    tipo                   varchar(1),
    mercado_interno        numeric(1) NOT NULL DEFAULT 1,
    modelo_rastreabilidade varchar(1)
);

CREATE TABLE karvo_pec.ordem_compra_gado (
    id_ordem_compra_gado     numeric PRIMARY KEY,
    codigo_empresa           numeric NOT NULL REFERENCES karvo_fis.empresa,
    id_entidade_proprietario numeric NOT NULL REFERENCES karvo_ven.entidade,
    id_propriedade_rural     numeric REFERENCES karvo_pec.propriedade_rural,
    data_compra              timestamp(0),
    data_abate               timestamp(0),
    quantidade_cabecas       numeric,
    situacao                 varchar(1)
);

CREATE TABLE karvo_pec.lote_abate (
    id_lote_abate        numeric PRIMARY KEY,
    id_ordem_compra_gado numeric NOT NULL REFERENCES karvo_pec.ordem_compra_gado,
    sequencia            numeric NOT NULL,       -- slaughter order of the lot in its day
    numero_lote          numeric NOT NULL,
    id_destino_abate     numeric REFERENCES karvo_pec.destino_abate,
    data                 timestamp(0) NOT NULL   -- slaughter day (midnight)
);
CREATE INDEX lote_abate_ordem ON karvo_pec.lote_abate (id_ordem_compra_gado);
CREATE INDEX lote_abate_data ON karvo_pec.lote_abate (data);

CREATE TABLE karvo_pec.curral (
    id_curral      numeric PRIMARY KEY,
    codigo_empresa numeric NOT NULL REFERENCES karvo_fis.empresa,
    descricao      varchar(60) NOT NULL,
    capacidade     numeric,
    ativo          numeric(1) NOT NULL DEFAULT 1
);

CREATE TABLE karvo_pec.lote_abate_curral (
    id_lote_abate_curral numeric PRIMARY KEY,
    id_lote_abate        numeric NOT NULL REFERENCES karvo_pec.lote_abate ON DELETE CASCADE,
    id_curral            numeric REFERENCES karvo_pec.curral,
    quantidade           numeric NOT NULL
);
CREATE INDEX lote_abate_curral_lote ON karvo_pec.lote_abate_curral (id_lote_abate);

-- Destinations of a carcass half ("Destino"): condenacao 1 = offered at the DIF;
-- pesagem_carcaca_dif <> 0 = recorded without a weight; padrao orders the list.
CREATE TABLE karvo_pec.tipificacao_gado (
    id_tipificacao_gado   numeric PRIMARY KEY,
    descricao             varchar(120) NOT NULL,
    sigla                 varchar(10),
    desconto              numeric NOT NULL DEFAULT 0,
    graxaria              numeric(1) NOT NULL DEFAULT 0,
    pesagem_carcaca_dif   numeric(1) NOT NULL DEFAULT 0,
    condenacao            numeric(1) NOT NULL DEFAULT 0,
    padrao                numeric(1) NOT NULL DEFAULT 0,
    gera_quarteio_virtual numeric(1) NOT NULL DEFAULT 0,
    ativo                 numeric(1) NOT NULL DEFAULT 1
);

CREATE TABLE karvo_pec.tipificacao_carcaca (
    id_tipificacao_carcaca numeric PRIMARY KEY,
    descricao              varchar(120) NOT NULL,
    sigla                  varchar(10),
    ativo                  numeric(1) NOT NULL DEFAULT 1
);

-- Qualities; id_classificacao = the grading number of the automatic classifier.
CREATE TABLE karvo_pec.qualidade_carcaca (
    id_qualidade_carcaca numeric PRIMARY KEY,
    descricao            varchar(120) NOT NULL,
    id_classificacao     numeric,
    padrao               numeric(1) NOT NULL DEFAULT 0,
    ativo                numeric(1) NOT NULL DEFAULT 1
);

-- Weight classes per company and species.
CREATE TABLE karvo_pec.classificacao_pesagem (
    id_classificacao_pesagem numeric PRIMARY KEY,
    codigo_empresa           numeric NOT NULL REFERENCES karvo_fis.empresa,
    id_especie_gado          numeric NOT NULL REFERENCES karvo_pec.especie_gado,
    descricao                varchar(120) NOT NULL,
    peso_inicial             numeric NOT NULL,
    peso_final               numeric NOT NULL,
    renegociar               numeric(1) NOT NULL DEFAULT 0,
    ativo                    numeric(1) NOT NULL DEFAULT 1,
    CHECK (peso_inicial <= peso_final)
);
CREATE INDEX classificacao_pesagem_busca
    ON karvo_pec.classificacao_pesagem (codigo_empresa, id_especie_gado, peso_inicial);

CREATE TABLE karvo_pec.motivo_entrada_dif (
    id_motivo_entrada_dif        numeric PRIMARY KEY,
    codigo_motivo_entrada_dif    varchar(10) NOT NULL,
    descricao_motivo_entrada_dif varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.grau_multilacao_contusao (
    id_grau_multilacao_contusao numeric PRIMARY KEY,
    descricao                   varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.quarto_multilacao_contusao (
    id_quarto_multilacao_contusao numeric PRIMARY KEY,
    descricao                     varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.tipo_ocorrencia_qualidade (
    id_tipo_ocorrencia_qualidade numeric PRIMARY KEY,
    descricao                    varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.local_ocorrencia (
    id_local_ocorrencia numeric PRIMARY KEY,
    descricao           varchar(120) NOT NULL
);

CREATE TABLE karvo_pec.ocorrencia_qualidade (
    id_ocorrencia_qualidade      numeric PRIMARY KEY,
    codigo                       varchar(20) NOT NULL,
    descricao                    varchar(120),
    id_tipo_ocorrencia_qualidade numeric NOT NULL REFERENCES karvo_pec.tipo_ocorrencia_qualidade,
    id_local_ocorrencia          numeric NOT NULL REFERENCES karvo_pec.local_ocorrencia,
    ativo                        numeric(1) NOT NULL DEFAULT 1
);

CREATE TABLE karvo_pec.ocorrencia_abate (
    id_ocorrencia_abate numeric PRIMARY KEY,
    descricao           varchar(120) NOT NULL
);

-- The weighing row of a carcass (both halves; columns 1 = band A, 2 = band B).
-- Identifier columns filled from the station's lists carry no foreign key: the station writes
-- 0 where a list gave nothing (a weight class that no range matched, for instance).
CREATE TABLE karvo_pec.carcaca_pesagem (
    id_carcaca_pesagem          numeric PRIMARY KEY,
    id_lote_abate               numeric REFERENCES karvo_pec.lote_abate,
    id_especie_gado             numeric REFERENCES karvo_pec.especie_gado,
    carcaca1                    numeric,
    carcaca2                    numeric,
    peso1                       numeric,
    peso2                       numeric,
    sequencia1                  numeric,
    sequencia2                  numeric,
    id_classificacao_pesagem    numeric,
    id_qualidade_carcaca        numeric,
    id_tipificacao_gado         numeric,
    id_endereco_almoxarifado    numeric,
    id_qualidade_carcaca_b      numeric,
    id_tipificacao_gado_b       numeric,
    id_endereco_almoxarifado_b  numeric,
    id_tipificacao_carcaca      numeric,
    impresso                    numeric(1) NOT NULL DEFAULT 0,
    codigo_almoxarifado         numeric,
    tara                        numeric,
    nome_terminal               varchar(60),
    percentual_desconto_peso    numeric,
    id_raca                     numeric,
    id_idade                    numeric,
    id_destino_abate            numeric,
    id_ocorrencia_abate         numeric,
    local_pesagem_dif           varchar(1),
    sequencial_conta_corrente1  numeric,
    sequencial_conta_corrente2  numeric,
    data_criacao                timestamp(0) NOT NULL DEFAULT karvo.agora()
);
CREATE INDEX carcaca_pesagem_terminal ON karvo_pec.carcaca_pesagem (nome_terminal);
CREATE INDEX carcaca_pesagem_terminal_upper ON karvo_pec.carcaca_pesagem (upper(nome_terminal));
CREATE INDEX carcaca_pesagem_lote ON karvo_pec.carcaca_pesagem (id_lote_abate);
CREATE INDEX carcaca_pesagem_endereco ON karvo_pec.carcaca_pesagem (id_endereco_almoxarifado);

-- Barcodes that the traceability service issued for a carcass (values as the service sent
-- them; data_abate as dd/mm/yyyy).
CREATE TABLE karvo_pec.carcaca_pesagem_ecotrace (
    id_carcaca_pesagem_ecotrace bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_carcaca_pesagem          numeric NOT NULL,
    codigo_barra                varchar(100),
    data_abate                  varchar(10),
    sequencial                  varchar(30),
    numero_lote_abate           varchar(60),
    tipo_selo                   varchar(30),
    peso_vivo                   varchar(30),
    peso_carcaca                varchar(30),
    peso_pagadoria              varchar(30),
    numero_lado                 varchar(10),
    registrado_em               timestamp(0) NOT NULL DEFAULT karvo.agora()
);
CREATE INDEX carcaca_pesagem_ecotrace_carcaca ON karvo_pec.carcaca_pesagem_ecotrace (id_carcaca_pesagem);

-- The slaughter record of one animal. cracha: the carcass badge, its first four characters
-- are the badge number. Band A columns: classificado..., band B: ..._b / _banda_b.
CREATE TABLE karvo_pec.registro_abate (
    id_registro_abate          numeric PRIMARY KEY,
    codigo_empresa             numeric NOT NULL REFERENCES karvo_fis.empresa,
    id_lote_abate              numeric NOT NULL REFERENCES karvo_pec.lote_abate,
    sequencia_abate            numeric NOT NULL,
    id_especie                 numeric REFERENCES karvo_pec.especie_gado,
    cracha                     varchar(30),
    data_abate                 timestamp(0) NOT NULL,
    sexo                       varchar(1),
    id_idade                   numeric,
    id_raca                    numeric,
    numero_brinco              varchar(30),
    tag_rfid                   varchar(60),
    -- a deleted weighing row (reversal of the only weighed half) unlinks the record, so the
    -- next registration links it to a new row
    id_carcaca_pesagem         numeric REFERENCES karvo_pec.carcaca_pesagem ON DELETE SET NULL,
    id_tipificacao_carcaca     numeric,
    classificado               numeric(1),
    classificado_dif           numeric(1),
    usuario_classificacao      varchar(128),
    sequencia_classificacao    numeric,
    data_classificacao         timestamp(0),
    id_tipificacao             numeric,
    id_qualidade               numeric,
    data_pesagem_banda_a       timestamp(0),
    -- the workstation that weighed the half at the DIF (the weighing row names only the one
    -- that created it); a station reverses only its own halves
    nome_terminal_banda_a      varchar(60),
    id_endereco_almoxarifado   numeric,
    classificado_banda_b       numeric(1),
    classificado_dif_banda_b   numeric(1),
    usuario_class_banda_b      varchar(128),
    data_class_banda_b         timestamp(0),
    id_tipificacao_b           numeric,
    id_qualidade_b             numeric,
    data_pesagem_banda_b       timestamp(0),
    nome_terminal_banda_b      varchar(60),
    id_endereco_almoxarifado_b numeric,
    ultimo_ponto_atualizado    varchar(10),
    ultima_banda_classificada  varchar(2),
    id_classificacao_auto      numeric,
    id_classificacao_auto_b    numeric,
    procedencia_classfinal     numeric,
    procedencia_classfinal_b   numeric,
    resultado_classificacao    varchar(2),
    imprimiu                   numeric(1),
    segunda_via                numeric(1),
    usuario_segunda_via        varchar(128)
);
-- The badge lookup of the station: company, day and the badge number.
CREATE INDEX registro_abate_cracha
    ON karvo_pec.registro_abate (codigo_empresa, data_abate, substr(trim(cracha), 1, 4));
CREATE INDEX registro_abate_carcaca ON karvo_pec.registro_abate (id_carcaca_pesagem);
CREATE INDEX registro_abate_lote ON karvo_pec.registro_abate (id_lote_abate);
CREATE INDEX registro_abate_data ON karvo_pec.registro_abate (data_abate, codigo_empresa);

-- One row per slaughter record that entered the DIF.
CREATE TABLE karvo_pec.registro_abate_dif (
    id_registro_abate_dif numeric PRIMARY KEY,
    id_registro_abate     numeric NOT NULL UNIQUE REFERENCES karvo_pec.registro_abate ON DELETE CASCADE,
    id_tipificacao        numeric REFERENCES karvo_pec.tipificacao_gado,
    id_motivo_entrada_dif numeric REFERENCES karvo_pec.motivo_entrada_dif,
    mutilacao             numeric(1) NOT NULL DEFAULT 0,
    id_grau_mutilacao     numeric REFERENCES karvo_pec.grau_multilacao_contusao,
    id_quarto_mutilacao   numeric REFERENCES karvo_pec.quarto_multilacao_contusao,
    contusao              numeric(1) NOT NULL DEFAULT 0,
    id_grau_contusao      numeric REFERENCES karvo_pec.grau_multilacao_contusao,
    id_quarto_contusao    numeric REFERENCES karvo_pec.quarto_multilacao_contusao,
    peso_banda1_entrada   numeric,
    peso_banda2_entrada   numeric,
    peso_banda1_saida     numeric,
    peso_banda2_saida     numeric
);

-- Quality occurrences of a half. id_registro_abate may be null: an occurrence noted before any
-- badge was read is stored unattached when the operator removes another one (the list writes
-- all its pending rows) and is tied to a record by the next registration.
CREATE TABLE karvo_pec.registro_abate_ocorrencia (
    id_registro_abate_ocorrencia numeric PRIMARY KEY,
    id_registro_abate            numeric REFERENCES karvo_pec.registro_abate ON DELETE CASCADE,
    id_ocorrencia_qualidade      numeric NOT NULL REFERENCES karvo_pec.ocorrencia_qualidade,
    banda                        varchar(2) NOT NULL CHECK (banda IN ('A', 'B', 'AB'))
);
CREATE INDEX registro_abate_ocorrencia_registro
    ON karvo_pec.registro_abate_ocorrencia (id_registro_abate, banda);

-- What follows a DIF registration's commit, written in its transaction and delivered from there:
-- one row per registration (with the scale's raw reading and the session mark of the station that
-- made it), one per report call and label request it owes (ordem: the order they go in), with each
-- one's outcome, and one per print of a half's label, copies included.
CREATE TABLE karvo_pec.pesagem_dif_registro (
    id_pesagem_dif_registro bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    id_registro_abate       numeric NOT NULL,
    id_lote_abate           numeric,
    id_carcaca_pesagem      numeric,
    banda                   varchar(1) NOT NULL CHECK (banda IN ('A', 'B')),
    peso                    numeric,
    data_abate              date NOT NULL,
    codigo_empresa          numeric NOT NULL,
    nome_terminal           varchar(60) NOT NULL,
    terminal_dif            numeric(1) NOT NULL DEFAULT 0,
    leitura_balanca         bytea,
    sessao_estacao          integer,
    usuario                 varchar(128) NOT NULL DEFAULT session_user,
    registrado_em           timestamp(0) NOT NULL DEFAULT karvo.agora(),
    -- the reversal of the registration: when, by whom and at which workstation
    estornado_em            timestamp(0),
    usuario_estorno         varchar(128),
    terminal_estorno        varchar(60)
);
CREATE INDEX pesagem_dif_registro_dia
    ON karvo_pec.pesagem_dif_registro (nome_terminal, data_abate);
CREATE INDEX pesagem_dif_registro_meia
    ON karvo_pec.pesagem_dif_registro (id_registro_abate, banda);

CREATE TABLE karvo_pec.pesagem_dif_entrega (
    id_pesagem_dif_entrega  bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    id_pesagem_dif_registro bigint NOT NULL REFERENCES karvo_pec.pesagem_dif_registro ON DELETE CASCADE,
    ordem                   smallint NOT NULL,
    tipo                    varchar(15) NOT NULL CHECK (tipo IN ('CLASSIFICACAO', 'PESO', 'ETIQUETA')),
    banda_servico           smallint,
    nome_terminal           varchar(60) NOT NULL,
    situacao                varchar(20) NOT NULL DEFAULT 'PENDENTE' CHECK (situacao IN
        ('PENDENTE', 'ENTREGUE', 'SEM_RESPOSTA', 'DESCARTADA', 'IMPRIMINDO', 'IMPRESSA', 'NAO_CONFIRMADA',
         'FALHOU', 'INTERROMPIDA')),
    tentativas              integer NOT NULL DEFAULT 0,
    rodadas                 integer NOT NULL DEFAULT 0,
    proxima_tentativa       timestamp(0),
    ultima_tentativa        timestamp(0),
    concluida_em            timestamp(0),
    resposta                text,
    motivo                  text,
    id_layout               numeric,
    porta_impressora        varchar(200),
    UNIQUE (id_pesagem_dif_registro, ordem)
);
CREATE INDEX pesagem_dif_entrega_aberta
    ON karvo_pec.pesagem_dif_entrega (nome_terminal, proxima_tentativa)
    WHERE situacao IN ('PENDENTE', 'SEM_RESPOSTA', 'IMPRIMINDO', 'NAO_CONFIRMADA', 'FALHOU', 'INTERROMPIDA');

CREATE TABLE karvo_pec.pesagem_dif_impressao (
    id_pesagem_dif_impressao bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    id_pesagem_dif_entrega   bigint NOT NULL REFERENCES karvo_pec.pesagem_dif_entrega ON DELETE CASCADE,
    copia                    numeric(1) NOT NULL DEFAULT 0,
    motivo                   varchar(400),
    nome_terminal            varchar(60) NOT NULL,
    sessao_estacao           integer,
    usuario                  varchar(128) NOT NULL DEFAULT session_user,
    pedida_em                timestamp(0) NOT NULL DEFAULT karvo.agora(),
    concluida_em             timestamp(0),
    resultado                varchar(20) CHECK (resultado IN ('IMPRESSA', 'NAO_CONFIRMADA', 'FALHOU', 'INTERROMPIDA')),
    detalhe                  text,
    conteudo                 bytea
);
CREATE INDEX pesagem_dif_impressao_entrega
    ON karvo_pec.pesagem_dif_impressao (id_pesagem_dif_entrega);

-- Slaughter parameters per company.
CREATE TABLE karvo_pec.parametros (
    codigo_empresa                 numeric PRIMARY KEY REFERENCES karvo_fis.empresa,
    utiliza_class_auto_carcaca     numeric(1) NOT NULL DEFAULT 0,  -- 0 manual, 1 record, 2 classifier
    id_api_class_auto_carcaca      numeric REFERENCES karvo_mat.integracao_api,
    local_imp_etq_rastreabilidade  numeric(1) NOT NULL DEFAULT 0,  -- 1: carcass label at the DIF
    id_layout_etq_abate            numeric REFERENCES karvo_ven.layout_exp,
    porta_impressao_etq_abate      varchar(200),
    modo_classificacao_final       numeric(1) NOT NULL DEFAULT 1,  -- 2: report exit weights
    exibir_media_pesagem_carcaca   numeric(1) NOT NULL DEFAULT 0,
    tara_pesagem_carcaca           numeric NOT NULL DEFAULT 0,
    codigo_almoxarifado_padrao     numeric,
    codigo_tipo_movimentacao       numeric,
    utiliza_end_class_final        numeric(1) NOT NULL DEFAULT 0,
    grava_dados_porta              numeric(1) NOT NULL DEFAULT 0,
    imprime_romaneio_final         numeric(1) NOT NULL DEFAULT 0,
    aguarda_estabilizacao          numeric(1) NOT NULL DEFAULT 1,
    etq_abate_sem_rastreabilidade  numeric(1) NOT NULL DEFAULT 0,
    quando_imp_etq_carcaca_abate   numeric(1) NOT NULL DEFAULT 0,
    perc_desconto_acerto_preco     numeric NOT NULL DEFAULT 0,
    utiliza_desconto_default_preco numeric(1) NOT NULL DEFAULT 0,
    exibir_resumo_abate_destino    numeric(1) NOT NULL DEFAULT 0,
    exibir_resumo_abate_sexo       numeric(1) NOT NULL DEFAULT 0,
    exibir_resumo_abate_peso       numeric(1) NOT NULL DEFAULT 0,
    exibir_resumo_abate_especie    numeric(1) NOT NULL DEFAULT 0,
    exibir_resumo_abate_classif    numeric(1) NOT NULL DEFAULT 0,
    layout_etiqueta_classificacao  numeric REFERENCES karvo_ven.layout_exp,
    utiliza_etiquetas_simultaneas  numeric(1) NOT NULL DEFAULT 0,
    imprimir_p1_traseiro           numeric(1) NOT NULL DEFAULT 0,
    imprimir_p2_traseiro           numeric(1) NOT NULL DEFAULT 0,
    imprimir_p1_ponta_agulha       numeric(1) NOT NULL DEFAULT 0,
    imprimir_p2_ponta_agulha       numeric(1) NOT NULL DEFAULT 0,
    imprimir_p1_dianteiro          numeric(1) NOT NULL DEFAULT 0,
    imprimir_p2_dianteiro          numeric(1) NOT NULL DEFAULT 0,
    utiliza_desclassificacao_banda numeric(1) NOT NULL DEFAULT 0,
    exibir_carcaca_fora_sequencia  numeric(1) NOT NULL DEFAULT 0
);

-- Weight discount of the carcass scales (the station reads the first row):
-- tipo_fator 'K' kilograms, 'P' percentage (fator * k), 'A' percentage by sex.
CREATE TABLE karvo_pec.parametro_pesagem (
    id_parametro_pesagem numeric PRIMARY KEY,
    tipo_fator           varchar(1),
    fator                numeric,
    k                    numeric,
    fator_macho          numeric,
    fator_femea          numeric
);

-------------------------------------------------------------------------------------------------
-- karvo_pcp: workstation peripherals, production lines, production orders, boxes
-------------------------------------------------------------------------------------------------

-- Scale models; rotina 'G' = the generic position-based reading.
CREATE TABLE karvo_pcp.balanca (
    id_balanca                 numeric PRIMARY KEY,
    nome_modelo_balanca        varchar(60) NOT NULL,
    rotina                     varchar(1),
    forma_envio_peso           numeric,
    posicao_inicio_seq_pesagem numeric,
    tamanho_seq_pesagem        numeric
);

-- Peripheral configuration of a workstation (per company and workstation name).
CREATE TABLE karvo_pcp.parametro_balanca (
    id_parametro_balanca           numeric PRIMARY KEY,
    codigo_empresa                 numeric NOT NULL REFERENCES karvo_fis.empresa,
    estacao                        varchar(60) NOT NULL,
    id_balanca                     numeric REFERENCES karvo_pcp.balanca,
    balanca                        varchar(60),
    -- scale (an item may override these)
    armazena_buffer                numeric,
    bits_dados                     numeric,
    bits_parada                    numeric,
    bits_segundos                  numeric,
    caracter_estab                 varchar(10),
    caracter_zerada                varchar(10),
    casas_decimais_arredonda_peso  numeric,
    controle_fluxo                 varchar(20),
    fim_string                     numeric,
    inicio_string                  numeric,
    intervalo_peso                 numeric,
    mascara_string_peso            varchar(60),
    numero_decimais                numeric,
    paridade                       varchar(20),
    porta                          varchar(100),
    posicoes_estab                 numeric,
    posicoes_peso                  numeric,
    quantidade_verificacao_peso    numeric,
    sleep                          numeric,
    tamanho_string                 numeric,
    utiliza_estabilizacao_balanca  numeric,
    utiliza_estabilizacao_balancao numeric,
    variacao_verificacao_peso      numeric,
    -- the layout's negative flag: position of the character telling the weight's sign (null or
    -- 0: none) and the characters that mean negative there (null: '-')
    posicao_sinal_peso             numeric,
    caracter_peso_negativo         varchar(20),
    -- badge readers
    porta_leitor                   varchar(100),
    tipo_leitor                    varchar(1),
    string_inicio_leitor           varchar(20),
    string_fim_leitor              varchar(20),
    bits_segundos_leitor           numeric,
    bits_dados_leitor              numeric,
    bits_parada_leitor             numeric,
    paridade_leitor                varchar(20),
    controle_fluxo_leitor          varchar(20),
    enviar_feedback_leitor_serial  numeric,
    ativa_leitor_2                 numeric,
    porta_leitor_2                 varchar(100),
    tipo_leitor_2                  varchar(1),
    string_inicio_leitor_2         varchar(20),
    string_fim_leitor_2            varchar(20),
    bits_segundos_leitor_2         numeric,
    bits_dados_leitor_2            numeric,
    bits_parada_leitor_2           numeric,
    paridade_leitor_2              varchar(20),
    controle_fluxo_leitor_2        varchar(20),
    env_feedback_leitor_serial_2   numeric,
    tamanho_string_leitor_2        numeric,
    -- pH reader
    utiliza_leitor_ph              numeric,
    porta_leitor_ph                varchar(100),
    tipo_leitor_ph                 varchar(1),
    bits_segundos_leitor_ph        numeric,
    bits_dados_leitor_ph           numeric,
    bits_parada_leitor_ph          numeric,
    paridade_leitor_ph             varchar(20),
    controle_fluxo_leitor_ph       varchar(20),
    string_inicio_leitor_ph        varchar(20),
    string_fim_leitor_ph           varchar(20),
    tamanho_medicao_ph             numeric,
    posicao_inicio_medicao_ph      numeric,
    numero_decimais_medicao_ph     numeric,
    tamanho_string_leitor_ph       numeric,
    -- carcass classification device
    equip_clas_utiliza             numeric,
    equip_clas_confirmacao_auto    numeric,
    equip_clas_carc_ini_str        varchar(20),
    equip_clas_carc_fim_str        varchar(20),
    equip_clas_porta               varchar(100),
    equip_clas_bits_segundos       numeric,
    equip_clas_bits_dados          numeric,
    equip_clas_bits_parada         numeric,
    equip_clas_paridade            varchar(20),
    equip_clas_controle_fluxo      varchar(20),
    equip_clas_inicio_toucinho     numeric,
    equip_clas_tamanho_toucinho    numeric,
    equip_clas_inicio_lombo        numeric,
    equip_clas_tamanho_lombo       numeric,
    equip_clas_inicio_pcm          numeric,
    equip_clas_tamanho_pcm         numeric,
    -- workstation
    usa_spool_impressao_etiqueta   numeric,
    terminal_sem_porta_serial      numeric,
    utiliza_rfid                   numeric,
    trocar_prod_balanca_zerada     numeric,
    porta_impressora_1             varchar(200),
    porta_impressora_2             varchar(200),
    terminal_dif                   numeric,
    -- 1: capture the scale's and reader's raw bytes and port events to a file (diagnostics)
    log_leituras                   numeric NOT NULL DEFAULT 0,
    resolucao_impressora_zebra     varchar(1),   -- '1' 203 dpi, '2' 300 dpi, '3' 600 dpi
    UNIQUE (codigo_empresa, estacao)
);
CREATE INDEX parametro_balanca_estacao_upper ON karvo_pcp.parametro_balanca (upper(estacao));

-- Alternative scale configurations of a workstation; padrao 1 (or null) = the default one.
CREATE TABLE karvo_pcp.parametro_balanca_item (
    id_parametro_balanca_item     numeric PRIMARY KEY,
    id_parametro_balanca          numeric NOT NULL REFERENCES karvo_pcp.parametro_balanca ON DELETE CASCADE,
    id_balanca                    numeric REFERENCES karvo_pcp.balanca,
    descricao                     varchar(60),
    padrao                        numeric(1),
    armazena_buffer               numeric,
    bits_dados                    numeric,
    bits_parada                   numeric,
    bits_segundos                 numeric,
    caracter_estab                varchar(10),
    caracter_zerada               varchar(10),
    casas_decimais_arredonda_peso numeric,
    controle_fluxo                varchar(20),
    fim_string                    numeric,
    inicio_string                 numeric,
    intervalo_peso                numeric,
    mascara_string_peso           varchar(60),
    numero_decimais               numeric,
    paridade                      varchar(20),
    porta                         varchar(100),
    posicoes_estab                numeric,
    posicoes_peso                 numeric,
    quantidade_verificacao_peso   numeric,
    sleep                         numeric,
    tamanho_string                numeric,
    utiliza_estabilizacao_balanca numeric,
    variacao_verificacao_peso     numeric,
    posicao_sinal_peso            numeric,
    caracter_peso_negativo        varchar(20),
    forma_envio_peso              numeric,
    posicao_inicio_seq_pesagem    numeric,
    tamanho_seq_pesagem           numeric,
    tamanho_buffer                numeric,
    comando_leitura_balanca       numeric,
    protocolo_captura_peso        numeric,
    comunicacao                   varchar(1),   -- 'S' serial port, 'I' TCP socket
    detectar_porta_serial         numeric,
    ip                            varchar(60),
    ip_porta                      numeric
);
CREATE INDEX parametro_balanca_item_parametro ON karvo_pcp.parametro_balanca_item (id_parametro_balanca);

-- Production lines; tipo_processo 'D' deboning, 'M' slaughter, 'T' other.
CREATE TABLE karvo_pcp.linha_producao (
    id_linha_producao            numeric PRIMARY KEY,
    codigo_empresa               numeric NOT NULL REFERENCES karvo_fis.empresa,
    descricao                    varchar(120) NOT NULL,
    ativa                        numeric(1) NOT NULL DEFAULT 1,
    codigo_almoxarifado_producao numeric REFERENCES karvo_mat.almoxarifado,
    codigo_fabrica               numeric,
    tipo_processo                varchar(1)
);
CREATE INDEX linha_producao_empresa ON karvo_pcp.linha_producao (codigo_empresa, ativa);

CREATE TABLE karvo_pcp.parametro_numero_etiqueta (
    codigo_empresa       numeric PRIMARY KEY REFERENCES karvo_fis.empresa,
    formato_numero_caixa varchar(30),
    imprime_empresa      numeric(1) NOT NULL DEFAULT 0
);

CREATE TABLE karvo_pcp.parametro_lote (
    id_parametro_lote numeric PRIMARY KEY,
    codigo_empresa    numeric NOT NULL REFERENCES karvo_fis.empresa,
    numero_lote       numeric NOT NULL,
    data_producao     timestamp(0),
    descricao         varchar(120)
);
CREATE INDEX parametro_lote_numero ON karvo_pcp.parametro_lote (numero_lote);

CREATE TABLE karvo_pcp.tabela_pcp (
    id_tabela_pcp     numeric PRIMARY KEY,
    codigo_empresa    numeric NOT NULL REFERENCES karvo_fis.empresa,
    id_linha_producao numeric REFERENCES karvo_pcp.linha_producao,
    data_programacao  timestamp(0),
    descricao         varchar(120),
    situacao          varchar(1)
);

CREATE TABLE karvo_pcp.item_tabela_pcp (
    id_item_tabela_pcp             numeric PRIMARY KEY,
    id_tabela_pcp                  numeric NOT NULL REFERENCES karvo_pcp.tabela_pcp ON DELETE CASCADE,
    sequencial_produto             numeric REFERENCES karvo_ven.produto,
    id_ordem_venda                 numeric REFERENCES karvo_ven.ordem_venda,
    situacao                       varchar(1) NOT NULL DEFAULT 'A',  -- A open, P paused, C done
    quantidade_produzir            numeric,
    quantidade_produzida           numeric,
    tolerancia                     numeric,
    fator_rastreabilidade_desossa  numeric
);
CREATE INDEX item_tabela_pcp_tabela ON karvo_pcp.item_tabela_pcp (id_tabela_pcp);

-- Start/pause/finish marks of a production order (pkg_historico_horas_tabela_pcp).
CREATE TABLE karvo_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_tabela_pcp                 numeric NOT NULL REFERENCES karvo_pcp.tabela_pcp ON DELETE CASCADE,
    situacao                      varchar(1) NOT NULL CHECK (situacao IN ('I', 'P', 'F')),
    data_hora                     timestamp(0) NOT NULL DEFAULT karvo.agora(),
    usuario                       varchar(128) NOT NULL DEFAULT session_user
);
CREATE INDEX historico_horas_tabela_pcp_tabela
    ON karvo_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_hora);

CREATE TABLE karvo_pcp.ordem_producao (
    id_ordem_producao numeric PRIMARY KEY,
    id_tabela_pcp     numeric REFERENCES karvo_pcp.tabela_pcp,
    id_linha_producao numeric REFERENCES karvo_pcp.linha_producao,
    data              timestamp(0)
);

CREATE TABLE karvo_pcp.pesagem_desossa (
    id_pesagem_desossa numeric PRIMARY KEY,
    id_ordem_producao  numeric REFERENCES karvo_pcp.ordem_producao,
    sequencial_produto numeric REFERENCES karvo_ven.produto,
    tipo_peca          varchar(10),
    peso               numeric,
    data               timestamp(0)
);

CREATE TABLE karvo_pcp.parametros (
    codigo_empresa            numeric PRIMARY KEY REFERENCES karvo_fis.empresa,
    utiliza_retorno_materia_prima numeric(1) NOT NULL DEFAULT 0
);

CREATE TABLE karvo_pcp.parametros_produto_retorno (
    id_parametros_produto_retorno numeric PRIMARY KEY,
    codigo_empresa                numeric NOT NULL REFERENCES karvo_fis.empresa,
    sequencial_produto            numeric REFERENCES karvo_ven.produto,
    tipo_peca                     varchar(10)
);

CREATE TABLE karvo_pcp.entrada_desossa_retorno (
    id_entrada_desossa_retorno numeric PRIMARY KEY,
    id_ordem_producao          numeric REFERENCES karvo_pcp.ordem_producao,
    peso_retorno               numeric,
    data                       timestamp(0)
);

CREATE TABLE karvo_pcp.grupo_materia_prima (
    id_grupo_materia_prima numeric PRIMARY KEY,
    id_grupo               numeric REFERENCES karvo_ven.grupo,
    sequencial_produto     numeric REFERENCES karvo_ven.produto
);

CREATE TABLE karvo_pcp.familia_materia_prima (
    id_familia_materia_prima numeric PRIMARY KEY,
    id_familia               numeric REFERENCES karvo_ven.familia,
    id_material              numeric REFERENCES karvo_mat.material
);

CREATE TABLE karvo_pcp.familia_composicao_produto (
    id_familia_composicao_produto numeric PRIMARY KEY,
    sequencial_produto            numeric REFERENCES karvo_ven.produto,
    id_grupo                      numeric REFERENCES karvo_ven.grupo
);

-- Production entry lots: one row per labelled box.
CREATE TABLE karvo_pcp.lote_entrada (
    id_lote_entrada          numeric PRIMARY KEY,
    numero_caixa             varchar(30),
    data_producao            timestamp(0),
    sequencial_produto       numeric,
    codigo_almoxarifado      numeric,
    peso                     numeric,
    tipo_movimento           numeric,
    especie_movimento        varchar(10),
    id_parametro_lote        numeric,
    data_validade            timestamp(0),
    quantidade               numeric,
    tipo_embalagem           numeric,
    tara_total               numeric,
    reimpressao              numeric,
    producao                 numeric,
    reprocessamento          numeric,
    cancelado                numeric,
    segunda_via              numeric,
    tara_embalagem           numeric,
    tara_caixa               numeric,
    id_tabela_pcp            numeric,
    id_idioma                numeric,
    id_item_tabela_pcp       numeric,
    data_impressa            timestamp(0),
    data_abate               timestamp(0),
    id_lote_anterior         numeric,
    data_congelamento        timestamp(0),
    sexo                     varchar(1),
    codigo_sif               varchar(20),
    id_local_producao        numeric,
    id_linha_producao        numeric,
    id_ordem_venda           numeric,
    sequencial_pedido        numeric,
    id_pallet                numeric,
    nome_terminal            varchar(60),
    peso_padrao_real         numeric,
    id_processo              numeric,
    agruparprocesso          varchar(60),
    utiliza_processo_producao numeric,
    qtde_vara                numeric,
    id_recipiente_industrial numeric,
    tara_total_vara          numeric,
    peso_recipiente          numeric,
    id_recepcao_origem       numeric,
    id_rastreio_origem       numeric,
    id_item_recepcao_produto numeric,
    id_item_lote_devolucao   numeric,
    data_criacao             timestamp(0) NOT NULL DEFAULT karvo.agora(),
    usuario_criacao          varchar(128) NOT NULL DEFAULT session_user
);
CREATE INDEX lote_entrada_numero_caixa ON karvo_pcp.lote_entrada (numero_caixa);
CREATE INDEX lote_entrada_tabela ON karvo_pcp.lote_entrada (id_tabela_pcp, sequencial_produto);
CREATE INDEX lote_entrada_rastreio ON karvo_pcp.lote_entrada (id_rastreio_origem);

-- Boxes removed from lote_entrada, with the reason given by the label generator when it
-- undoes a box it could not print (see the trigger in routines.sql).
CREATE TABLE karvo_pcp.lote_entrada_exclusao (
    id_lote_entrada_exclusao bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_lote_entrada          numeric NOT NULL,
    numero_caixa             varchar(30),
    cancelando_impressao     numeric(1) NOT NULL,
    motivo                   varchar(4000),
    usuario                  varchar(128) NOT NULL DEFAULT session_user,
    excluido_em              timestamp(0) NOT NULL DEFAULT karvo.agora()
);

CREATE TABLE karvo_pcp.motivo_segunda_via (
    id_motivo_segunda_via numeric PRIMARY KEY,
    descricao             varchar(120) NOT NULL
);

CREATE TABLE karvo_pcp.segunda_via (
    id_segunda_via        bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    id_lote_entrada       numeric,
    id_motivo_segunda_via numeric,
    estacao               varchar(60),
    usuario               varchar(128) NOT NULL DEFAULT session_user,
    data                  timestamp(0) NOT NULL DEFAULT karvo.agora()
);

-- Box movements (pkg_conta_corrente_lote.incluir).
CREATE TABLE karvo_pcp.conta_corrente_lote (
    id_conta_corrente_lote numeric PRIMARY KEY,
    id_lote_entrada        numeric,
    id_tabela_pcp          numeric,
    id_item_tabela_pcp     numeric,
    id_ordem_venda         numeric,
    sequencial_pedido      numeric,
    id_pallet              numeric,
    sequencial_produto     numeric,
    codigo_almoxarifado    numeric,
    numero_caixa           varchar(30),
    data_producao          timestamp(0),
    peso                   numeric,
    id_lote_origem         numeric,
    tipo_movimento         numeric,
    especie_movimento      varchar(10),
    observacao             varchar(4000),
    entrada_saida          varchar(1) NOT NULL CHECK (entrada_saida IN ('E', 'S')),
    estorno                numeric(1) NOT NULL DEFAULT 0,
    data_criacao           timestamp(0) NOT NULL DEFAULT karvo.agora(),
    usuario_criacao        varchar(128) NOT NULL DEFAULT session_user
);
CREATE INDEX conta_corrente_lote_lote ON karvo_pcp.conta_corrente_lote (id_lote_entrada, data_criacao);

CREATE TABLE karvo_pcp.etiqueta_interna (
    id_etiqueta_interna numeric PRIMARY KEY,
    id_lote_entrada     numeric,
    codigo_barra        varchar(60),
    sequencial_produto  numeric,
    quantidade          numeric,
    data_criacao        timestamp(0) NOT NULL DEFAULT karvo.agora()
);
CREATE INDEX etiqueta_interna_lote ON karvo_pcp.etiqueta_interna (id_lote_entrada);

CREATE TABLE karvo_pcp.producao_automatica (
    id_producao_automatica numeric PRIMARY KEY,
    id_linha_producao      numeric,
    id_pre_etiqueta        numeric,
    id_lote_entrada        numeric,
    data_producao          timestamp(0),
    data_criacao           timestamp(0),
    usuario_criacao        varchar(128),
    string_plc             text,
    mensagem_erro          varchar(4000),
    id_tabela_pcp          numeric,
    origem_automatica      numeric(1)
);

CREATE TABLE karvo_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate numeric PRIMARY KEY,
    id_lote_entrada            numeric NOT NULL,
    id_lote_abate              numeric NOT NULL,
    quantidade_peca            numeric,
    UNIQUE (id_lote_entrada, id_lote_abate)
);

-- Shelves (sequencial_produto null = shared shelf) and their slots (id_lote_entrada null = free).
CREATE TABLE karvo_pcp.prateleira (
    id_prateleira      numeric PRIMARY KEY,
    numero_prateleira  numeric NOT NULL,
    corredor           numeric NOT NULL,
    sequencial_produto numeric REFERENCES karvo_ven.produto
);

CREATE TABLE karvo_pcp.item_prateleira (
    id_item_prateleira numeric PRIMARY KEY,
    id_prateleira      numeric NOT NULL REFERENCES karvo_pcp.prateleira ON DELETE CASCADE,
    ordem              numeric NOT NULL,
    id_lote_entrada    numeric
);
CREATE INDEX item_prateleira_prateleira ON karvo_pcp.item_prateleira (id_prateleira, ordem);
CREATE INDEX item_prateleira_lote ON karvo_pcp.item_prateleira (id_lote_entrada);

-------------------------------------------------------------------------------------------------
-- Sequences
-------------------------------------------------------------------------------------------------
CREATE SEQUENCE karvo_pec.sq_registro_abate_dif;
CREATE SEQUENCE karvo_pec.sq_carcaca_pesagem;
CREATE SEQUENCE karvo_pec.sq_registro_abate_ocorrencia;
CREATE SEQUENCE karvo_pec.sq_registro_abate;
CREATE SEQUENCE karvo_pec.sq_lote_abate;
CREATE SEQUENCE karvo_pec.sq_ordem_compra_gado;
CREATE SEQUENCE karvo_pcp.sq_numero_caixa;
CREATE SEQUENCE karvo_pcp.sq_lote_entrada;
CREATE SEQUENCE karvo_pcp.sq_producao_automatica;
CREATE SEQUENCE karvo_pcp.sq_lote_entrada_lote_abate;
CREATE SEQUENCE karvo_pcp.sq_conta_corrente_lote;
CREATE SEQUENCE karvo_pcp.sq_etiqueta_interna;

-------------------------------------------------------------------------------------------------
-- Privileges on tables, views and sequences (routines: end of routines.sql)
-------------------------------------------------------------------------------------------------
DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY['karvo', 'karvo_pec', 'karvo_pcp', 'karvo_mat', 'karvo_ven', 'karvo_rh',
                             'karvo_fis', 'pkg_karvo', 'pkg_erro', 'pkg_inconsistencia_contabil',
                             'pkg_layout_exp', 'pkg_integracao_log', 'pkg_historico_horas_tabela_pcp',
                             'pkg_lote_entrada', 'pkg_conta_corrente_lote']
    LOOP
        EXECUTE format('REVOKE ALL ON SCHEMA %I FROM PUBLIC', s);
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO karvo_user', s);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO karvo_user', s);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO karvo_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO karvo_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO karvo_user', s);
    END LOOP;
END
$$;

-- Rows of other sessions and the role password are out of the application's reach: sessions
-- use the views, the password only the check function.
REVOKE ALL ON karvo.karvo_session_linha FROM karvo_user;
REVOKE ALL ON karvo_fis.inconsistencia_contabilizacao_linha FROM karvo_user;
REVOKE ALL ON karvo.senha_role_aplicacao FROM karvo_user;
-- Rights and error texts are maintained by the administrator; the application only reads them.
REVOKE INSERT, UPDATE, DELETE ON karvo.permissao_usuario, karvo.mensagem_erro FROM karvo_user;
-- The call log is append-only for the application.
REVOKE UPDATE, DELETE ON karvo_mat.integracao_log FROM karvo_user;
-- The station's delivery work is history: the application adds and updates, never deletes.
REVOKE DELETE ON karvo_pec.pesagem_dif_registro, karvo_pec.pesagem_dif_entrega,
    karvo_pec.pesagem_dif_impressao FROM karvo_user;
-- The one-row table stays one row.
GRANT SELECT ON public.dual TO karvo_user;
