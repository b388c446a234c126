-- Server routines of the plant database that the module calls, and the triggers behind the
-- package variables.
--
-- How the module calls them:
--   * a routine that Oracle ran as a block "BEGIN S.PKG.ROUTINE(...); END;" is a PROCEDURE:
--       CALL pkg_karvo.set_empresa($1)
--       CALL karvo.set_nls_parameters()
--       CALL pkg_inconsistencia_contabil.grava_inconsistencia()
--       CALL pkg_inconsistencia_contabil.zera_inconsistencia()
--       CALL pkg_layout_exp.setar_data_utilizacao($1)
--       CALL pkg_integracao_log.inserir_log_ecotrace($1, $2, $3, $4, $5, $6, $7, $8)
--       CALL pkg_conta_corrente_lote.incluir($1, ... 17 arguments)
--   * a routine whose value is read is a FUNCTION:
--       SELECT pkg_karvo.get_empresa() ...          (integer)
--       SELECT pkg_karvo.get_no_insert() ...        (numeric, 1 = not allowed)
--       SELECT pkg_erro.mensagem_erro($1) ...       (text or null)
--       SELECT pkg_historico_horas_tabela_pcp.situacao_tabela_pcp($1)   (text)
--       SELECT karvo.habilita_role_aplicacao($1)    (enables the application role)
--   * package variables of pkg_lote_entrada are transaction settings:
--       SELECT set_config('pkg_lote_entrada.v_cancelando_impressao', '1', true),
--              set_config('pkg_lote_entrada.v_motivo_nao_impressao', $1, true)
--
-- Loaded after schema.sql, as the cluster superuser.

\set ON_ERROR_STOP 1
SET client_min_messages = warning;

-------------------------------------------------------------------------------------------------
-- pkg_karvo: the session's company and the user's rights
-------------------------------------------------------------------------------------------------

-- Sets the current company of the database session (a session setting: it lasts until the
-- session ends or the next call, and is undone when the surrounding transaction rolls back).
-- Null clears it.
CREATE PROCEDURE pkg_karvo.set_empresa(p_codigo_empresa numeric)
    LANGUAGE plpgsql
AS $$
BEGIN
    IF p_codigo_empresa IS NOT NULL AND (p_codigo_empresa <> trunc(p_codigo_empresa) OR p_codigo_empresa < 0) THEN
        RAISE EXCEPTION 'Código de empresa inválido: %', p_codigo_empresa USING ERRCODE = '22023';
    END IF;
    PERFORM set_config('karvo.empresa', coalesce(p_codigo_empresa::bigint::text, ''), false);
END
$$;

-- The session's current company. A session that never set one works for company 1, the same
-- default the module's connection parameter "DEFAULT COMPANY" has.
CREATE FUNCTION pkg_karvo.get_empresa() RETURNS integer
    LANGUAGE sql STABLE PARALLEL SAFE
AS $$ SELECT coalesce(nullif(current_setting('karvo.empresa', true), '')::integer, 1) $$;

-- 1 when the session's login may not insert / update / delete in the entry forms; 0 when a
-- row grants it, null when the login has no row (allowed). The rights belong to the person
-- who logged in (session_user), not to the application role the session may have switched to.
CREATE FUNCTION pkg_karvo.get_no_insert() RETURNS numeric
    LANGUAGE sql STABLE
AS $$ SELECT p.no_insert FROM karvo.permissao_usuario p WHERE lower(p.username) = lower(session_user::text) $$;

CREATE FUNCTION pkg_karvo.get_no_update() RETURNS numeric
    LANGUAGE sql STABLE
AS $$ SELECT p.no_update FROM karvo.permissao_usuario p WHERE lower(p.username) = lower(session_user::text) $$;

CREATE FUNCTION pkg_karvo.get_no_delete() RETURNS numeric
    LANGUAGE sql STABLE
AS $$ SELECT p.no_delete FROM karvo.permissao_usuario p WHERE lower(p.username) = lower(session_user::text) $$;

-- National-language settings of a session opened by the module itself: day/month/year input
-- of dates, ISO output (what the data-access layer parses).
CREATE PROCEDURE karvo.set_nls_parameters()
    LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM set_config('datestyle', 'ISO, DMY', false);
    PERFORM set_config('intervalstyle', 'postgres', false);
END
$$;

-------------------------------------------------------------------------------------------------
-- karvo: the application role and session housekeeping
-------------------------------------------------------------------------------------------------

-- Stores the hash of the password that enables the application role. Administrators only
-- (not granted to anybody). The password is 29 upper-case letters and digits.
CREATE PROCEDURE karvo.define_senha_role_aplicacao(p_senha text, p_role text DEFAULT 'karvo_user')
    LANGUAGE plpgsql
    SET search_path = pg_catalog, public
AS $$
BEGIN
    IF p_senha IS NULL OR p_senha !~ '^[A-Z0-9]{29}$' THEN
        RAISE EXCEPTION 'A senha da role de aplicação deve ter 29 letras maiúsculas e dígitos.'
            USING ERRCODE = '22023';
    END IF;
    INSERT INTO karvo.senha_role_aplicacao AS s (role_aplicacao, hash_senha)
    VALUES (p_role, crypt(p_senha, gen_salt('bf', 8)))
    ON CONFLICT (role_aplicacao) DO UPDATE
        SET hash_senha = excluded.hash_senha, alterado_em = karvo.agora();
END
$$;

-- True when p_senha is the password of the application role p_role. Runs with its owner's
-- rights: it is the only way to the stored hash.
CREATE FUNCTION karvo.confere_senha_role_aplicacao(p_role text, p_senha text) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, public
AS $$
DECLARE
    v_hash text;
BEGIN
    SELECT hash_senha INTO v_hash FROM karvo.senha_role_aplicacao WHERE role_aplicacao = p_role;
    IF v_hash IS NULL THEN
        RAISE EXCEPTION 'Senha da role de aplicação % não configurada.', p_role USING ERRCODE = '28000';
    END IF;
    RETURN p_senha IS NOT NULL AND crypt(p_senha, v_hash) = v_hash;
END
$$;

-- Makes the caller's login a member of karvo_user for the rest of the current transaction, after
-- checking the application secret; only karvo.habilita_role_aplicacao calls it, and it takes the
-- membership back before the transaction ends. False when the login already is a member (a
-- login of the old layout, or a superuser) and nothing was granted.
CREATE FUNCTION karvo.concede_role_aplicacao(p_senha text) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_pilha text;
BEGIN
    -- Called on its own, the membership could be committed and outlive the session.
    GET DIAGNOSTICS v_pilha = PG_CONTEXT;
    IF split_part(v_pilha, E'\n', 2) !~ '^PL/pgSQL function karvo\.habilita_role_aplicacao\(text\) line [0-9]+ ' THEN
        RAISE EXCEPTION 'karvo.concede_role_aplicacao só pode ser chamada por karvo.habilita_role_aplicacao.'
            USING ERRCODE = '42501';
    END IF;
    IF NOT karvo.confere_senha_role_aplicacao('karvo_user', p_senha) THEN
        RAISE EXCEPTION 'Senha da role de aplicação inválida.' USING ERRCODE = '28P01';
    END IF;
    IF pg_has_role(session_user, 'karvo_user', 'MEMBER') THEN
        RETURN false;
    END IF;
    EXECUTE format('GRANT karvo_user TO %I', session_user);
    PERFORM set_config('karvo.concessao_role_aplicacao', txid_current()::text, true);
    RETURN true;
END
$$;

-- Takes back the membership that karvo.concede_role_aplicacao granted in this transaction.
CREATE FUNCTION karvo.retira_concessao_role_aplicacao() RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
BEGIN
    IF current_setting('karvo.concessao_role_aplicacao', true) = txid_current()::text THEN
        EXECUTE format('REVOKE karvo_user FROM %I', session_user);
        PERFORM set_config('karvo.concessao_role_aplicacao', '', true);
    END IF;
END
$$;

-- Enables the application role karvo_user on the session, after checking the application
-- secret (the equivalent of Oracle's SET ROLE ... IDENTIFIED BY). The operators' logins are not
-- members of karvo_user: the login is made a member for the moment of the switch and the
-- membership is taken back in the same transaction, so no other session ever sees it and the
-- switch lasts for this session only. PostgreSQL checks membership when the role is set, not
-- afterwards; a later RESET ROLE ends the application rights, and SET ROLE cannot bring them
-- back. Runs with the caller's rights, since a role switch is the session's own.
CREATE FUNCTION karvo.habilita_role_aplicacao(p_senha text) RETURNS void
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    v_concedida boolean := karvo.concede_role_aplicacao(p_senha);
BEGIN
    PERFORM set_config('role', 'karvo_user', false);
    IF v_concedida THEN
        PERFORM karvo.retira_concessao_role_aplicacao();
    END IF;
END
$$;

-- Moves the logins and groups that are members of karvo_user (the layout before the application
-- secret was a gate) to karvo_login: from then on they reach the plant's tables only through
-- karvo.habilita_role_aplicacao. Administrators only; returns the roles moved.
CREATE FUNCTION karvo.separa_logins_role_aplicacao() RETURNS SETOF text
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    v_membro name;
BEGIN
    FOR v_membro IN
        SELECT r.rolname FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
         WHERE m.roleid = 'karvo_user'::regrole AND NOT r.rolsuper
         ORDER BY 1
    LOOP
        EXECUTE format('GRANT karvo_login TO %I', v_membro);
        EXECUTE format('REVOKE karvo_user FROM %I', v_membro);
        RETURN NEXT v_membro;
    END LOOP;
END
$$;

-- Removes the session rows of sessions that have ended (they are never visible to anybody;
-- this only reclaims the space). Returns the number of rows removed.
CREATE FUNCTION karvo.limpa_sessoes_encerradas() RETURNS bigint
    LANGUAGE sql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    WITH vivas AS (
        SELECT a.pid, a.backend_start FROM pg_stat_get_activity(NULL) a
    ), s AS (
        DELETE FROM karvo.karvo_session_linha l
         WHERE NOT EXISTS (SELECT 1 FROM vivas v
                            WHERE v.pid = l.backend_pid AND v.backend_start = l.backend_inicio)
        RETURNING 1
    ), i AS (
        DELETE FROM karvo_fis.inconsistencia_contabilizacao_linha l
         WHERE NOT EXISTS (SELECT 1 FROM vivas v
                            WHERE v.pid = l.backend_pid AND v.backend_start = l.backend_inicio)
        RETURNING 1
    )
    SELECT (SELECT count(*) FROM s) + (SELECT count(*) FROM i)
$$;

-------------------------------------------------------------------------------------------------
-- pkg_erro: user texts for raw database errors
-------------------------------------------------------------------------------------------------

-- The user text for a raw error text, or null when no known text matches.
CREATE FUNCTION pkg_erro.mensagem_erro(p_erro text) RETURNS text
    LANGUAGE sql STABLE
AS $$
    SELECT m.mensagem
      FROM karvo.mensagem_erro m
     WHERE p_erro IS NOT NULL
       AND strpos(lower(p_erro), lower(m.trecho)) > 0
     ORDER BY m.prioridade, m.id_mensagem_erro
     LIMIT 1
$$;

INSERT INTO karvo.mensagem_erro (id_mensagem_erro, trecho, mensagem, prioridade) VALUES
 (1,  'is still referenced from table',
      'Este registro está sendo usado em outros cadastros e não pode ser excluído.', 10),
 (2,  'violates foreign key constraint',
      'Registro relacionado não cadastrado. Verifique os códigos informados.', 20),
 (3,  'duplicate key value violates unique constraint',
      'Registro já cadastrado.', 20),
 (4,  'violates not-null constraint',
      'Campo obrigatório não informado.', 20),
 (5,  'violates check constraint',
      'Valor informado fora dos valores permitidos.', 20),
 (6,  'permission denied',
      'Usuário sem permissão para esta operação. Procure o administrador do sistema.', 20),
 (7,  'deadlock detected',
      'Registro bloqueado por outro usuário. Tente novamente.', 20),
 (8,  'lock timeout',
      'Registro em uso por outro usuário. Tente novamente em instantes.', 20),
 (9,  'could not obtain lock',
      'Registro em uso por outro usuário. Tente novamente em instantes.', 20),
 (10, 'value too long for type',
      'Texto informado maior que o tamanho permitido.', 20),
 (11, 'numeric field overflow',
      'Número informado maior que o permitido.', 20),
 (12, 'division by zero',
      'Divisão por zero no cálculo. Verifique os valores informados.', 20),
 (13, 'server closed the connection',
      'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.', 20),
 (14, 'no connection to the server',
      'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.', 20),
 (15, 'Senha da role de aplicação inválida',
      'Não foi possível habilitar o acesso ao sistema: senha de aplicação inválida.', 5);

-------------------------------------------------------------------------------------------------
-- pkg_inconsistencia_contabil: the session's accounting inconsistencies
-------------------------------------------------------------------------------------------------

-- Copies the pending inconsistencies of the session's company into the session's rows of
-- karvo_fis.inconsistencia_contabilizacao (replacing what the session had there).
CREATE PROCEDURE pkg_inconsistencia_contabil.grava_inconsistencia()
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_empresa integer := pkg_karvo.get_empresa();
BEGIN
    DELETE FROM karvo_fis.inconsistencia_contabilizacao_linha
     WHERE backend_pid = pg_backend_pid() AND backend_inicio = karvo.inicio_sessao();
    INSERT INTO karvo_fis.inconsistencia_contabilizacao_linha
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      FROM karvo_fis.inconsistencia_contabil_pendente p
     WHERE p.codigo_empresa = v_empresa
     ORDER BY p.data, p.especie;
END
$$;

-- Resets the inconsistencies: the pending ones of the session's company have been shown and
-- are dropped; the session's rows are emptied.
CREATE PROCEDURE pkg_inconsistencia_contabil.zera_inconsistencia()
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
BEGIN
    DELETE FROM karvo_fis.inconsistencia_contabil_pendente
     WHERE codigo_empresa = pkg_karvo.get_empresa();
    DELETE FROM karvo_fis.inconsistencia_contabilizacao_linha
     WHERE backend_pid = pg_backend_pid() AND backend_inicio = karvo.inicio_sessao();
END
$$;

-------------------------------------------------------------------------------------------------
-- pkg_layout_exp: last use of an export/label layout
-------------------------------------------------------------------------------------------------
CREATE PROCEDURE pkg_layout_exp.setar_data_utilizacao(p_id_layout_exp numeric)
    LANGUAGE sql
AS $$
    UPDATE karvo_ven.layout_exp
       SET data_utilizacao = karvo.agora()
     WHERE id_layout_exp = p_id_layout_exp
$$;

-------------------------------------------------------------------------------------------------
-- pkg_integracao_log: call log of the outside services
-------------------------------------------------------------------------------------------------

-- One log row. p_datahora is the workstation's time as text, "dd/mm/yyyy  hh:mm:ss" with the
-- workstation's separators; it is kept as sent and, when it reads as a date-time, parsed. A
-- session delivering an owed report of a DIF registration names it in the setting
-- pkg_integracao_log.v_id_pesagem_dif_entrega, and its calls' rows keep that row's id. A row is
-- stamped with the time of the call, not of the start of the transaction it is written in.
CREATE PROCEDURE pkg_integracao_log.inserir_log_ecotrace(
    p_id_integracao_recurso numeric,
    p_datahora              text,
    p_identificador         text,
    p_chave                 numeric,
    p_situacao              text,
    p_json_envio            text,
    p_json_retorno          text,
    p_mensagem_retorno      text)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_datahora timestamp(0);
    v_entrega  text := current_setting('pkg_integracao_log.v_id_pesagem_dif_entrega', true);
BEGIN
    BEGIN
        v_datahora := to_timestamp(btrim(p_datahora), 'DD/MM/YYYY HH24:MI:SS')::timestamp(0);
    EXCEPTION WHEN others THEN
        v_datahora := NULL;
    END;
    INSERT INTO karvo_mat.integracao_log
           (id_integracao_recurso, datahora, datahora_texto, identificador, chave, situacao,
            json_envio, json_retorno, mensagem_retorno, registrado_em, id_pesagem_dif_entrega)
    VALUES (p_id_integracao_recurso, coalesce(v_datahora, karvo.agora()), left(p_datahora, 40),
            left(p_identificador, 1000), p_chave, left(p_situacao, 60),
            p_json_envio, p_json_retorno, p_mensagem_retorno,
            karvo.agora(),
            CASE WHEN v_entrega ~ '^[0-9]{1,18}$' THEN v_entrega::bigint END);
END
$$;

-------------------------------------------------------------------------------------------------
-- pkg_historico_horas_tabela_pcp: state of a production order
-------------------------------------------------------------------------------------------------

-- "Iniciada", "Pausada" or "Finalizada" by the order's latest mark; "Não Iniciada" without
-- marks; null for an order that does not exist.
CREATE FUNCTION pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(p_id_tabela_pcp numeric) RETURNS text
    LANGUAGE sql STABLE
AS $$
    SELECT CASE (SELECT h.situacao
                   FROM karvo_pcp.historico_horas_tabela_pcp h
                  WHERE h.id_tabela_pcp = t.id_tabela_pcp
                  ORDER BY h.data_hora DESC, h.id_historico_horas_tabela_pcp DESC
                  LIMIT 1)
               WHEN 'I' THEN 'Iniciada'
               WHEN 'P' THEN 'Pausada'
               WHEN 'F' THEN 'Finalizada'
               ELSE 'Não Iniciada'
           END
      FROM karvo_pcp.tabela_pcp t
     WHERE t.id_tabela_pcp = p_id_tabela_pcp
$$;

-------------------------------------------------------------------------------------------------
-- pkg_lote_entrada: package variables and the box-deletion trigger
-------------------------------------------------------------------------------------------------

-- 1 while the label generator undoes a box it could not print (set per transaction).
CREATE FUNCTION pkg_lote_entrada.v_cancelando_impressao() RETURNS numeric
    LANGUAGE sql STABLE
AS $$ SELECT coalesce(nullif(current_setting('pkg_lote_entrada.v_cancelando_impressao', true), '')::numeric, 0) $$;

-- Why the box was not printed (reason code and text), while v_cancelando_impressao is 1.
CREATE FUNCTION pkg_lote_entrada.v_motivo_nao_impressao() RETURNS text
    LANGUAGE sql STABLE
AS $$ SELECT nullif(current_setting('pkg_lote_entrada.v_motivo_nao_impressao', true), '') $$;

-- Every removed box is recorded with the reason the label generator gave.
CREATE FUNCTION karvo_pcp.lote_entrada_registra_exclusao() RETURNS trigger
    LANGUAGE plpgsql
AS $$
DECLARE
    v_cancelando numeric := pkg_lote_entrada.v_cancelando_impressao();
BEGIN
    INSERT INTO karvo_pcp.lote_entrada_exclusao (id_lote_entrada, numero_caixa, cancelando_impressao, motivo)
    VALUES (OLD.id_lote_entrada, OLD.numero_caixa,
            CASE WHEN v_cancelando = 1 THEN 1 ELSE 0 END,
            CASE WHEN v_cancelando = 1 THEN left(pkg_lote_entrada.v_motivo_nao_impressao(), 4000) END);
    RETURN OLD;
END
$$;

CREATE TRIGGER lote_entrada_exclusao
    BEFORE DELETE ON karvo_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION karvo_pcp.lote_entrada_registra_exclusao();

-------------------------------------------------------------------------------------------------
-- pkg_conta_corrente_lote: box movements
-------------------------------------------------------------------------------------------------

-- Books one movement of a box. p_entrada_saida 'E' (in) or 'S' (out); p_estorno 1 reverses.
CREATE PROCEDURE pkg_conta_corrente_lote.incluir(
    p_id_lote_entrada     numeric,
    p_id_tabela_pcp       numeric,
    p_id_item_tabela_pcp  numeric,
    p_id_ordem_venda      numeric,
    p_sequencial_pedido   numeric,
    p_id_pallet           numeric,
    p_sequencial_produto  numeric,
    p_codigo_almoxarifado numeric,
    p_numero_caixa        text,
    p_data_producao       timestamp,
    p_peso                numeric,
    p_id_lote_origem      numeric,
    p_tipo_movimento      numeric,
    p_especie_movimento   text,
    p_observacao          text,
    p_entrada_saida       text,
    p_estorno             numeric)
    LANGUAGE plpgsql
AS $$
BEGIN
    IF p_id_lote_entrada IS NULL THEN
        RAISE EXCEPTION 'Lote de entrada não informado para a movimentação.' USING ERRCODE = '22004';
    END IF;
    INSERT INTO karvo_pcp.conta_corrente_lote
           (id_conta_corrente_lote, id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, id_ordem_venda,
            sequencial_pedido, id_pallet, sequencial_produto, codigo_almoxarifado, numero_caixa,
            data_producao, peso, id_lote_origem, tipo_movimento, especie_movimento, observacao,
            entrada_saida, estorno)
    VALUES (nextval('karvo_pcp.sq_conta_corrente_lote'), p_id_lote_entrada, p_id_tabela_pcp,
            p_id_item_tabela_pcp, p_id_ordem_venda, p_sequencial_pedido, p_id_pallet,
            p_sequencial_produto, p_codigo_almoxarifado, p_numero_caixa, p_data_producao, p_peso,
            p_id_lote_origem, p_tipo_movimento, p_especie_movimento, p_observacao,
            upper(p_entrada_saida), coalesce(p_estorno, 0));
END
$$;

-------------------------------------------------------------------------------------------------
-- karvo_pec: a half weighed at one station is never overwritten by another
-------------------------------------------------------------------------------------------------

-- A weighed half keeps its weighing until a reversal clears it: an update that writes a
-- weighing date over the date a half already has is refused, whatever the date (the same
-- second, a clock set back), so the second of two stations that accepted the same half is
-- refused and its whole registration rolls back. One trigger per half fires only when an
-- update names that half's date: the registration of the other half names only its own, and
-- the reversal clears the date.
CREATE FUNCTION karvo_pec.registro_abate_protege_banda() RETURNS trigger
    LANGUAGE plpgsql
AS $$
BEGIN
    IF TG_ARGV[0] = 'A' AND OLD.data_pesagem_banda_a IS NOT NULL AND NEW.data_pesagem_banda_a IS NOT NULL
       OR TG_ARGV[0] = 'B' AND OLD.data_pesagem_banda_b IS NOT NULL AND NEW.data_pesagem_banda_b IS NOT NULL THEN
        RAISE EXCEPTION 'OPERAÇÃO NÃO PERMITIDA! Banda % do Registro Abate % já foi pesada. Somente o estorno libera uma nova pesagem.',
            TG_ARGV[0], OLD.id_registro_abate
            USING ERRCODE = '40001';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER registro_abate_protege_banda_a
    BEFORE UPDATE OF data_pesagem_banda_a ON karvo_pec.registro_abate
    FOR EACH ROW EXECUTE FUNCTION karvo_pec.registro_abate_protege_banda('A');
CREATE TRIGGER registro_abate_protege_banda_b
    BEFORE UPDATE OF data_pesagem_banda_b ON karvo_pec.registro_abate
    FOR EACH ROW EXECUTE FUNCTION karvo_pec.registro_abate_protege_banda('B');

-------------------------------------------------------------------------------------------------
-- The station's delivery work
-------------------------------------------------------------------------------------------------

-- True when no session holds the station's session mark any more (the station closed or its
-- process died): what it was printing was interrupted. An open station holds its mark as a
-- session advisory lock (key 1262571606, mark).
CREATE FUNCTION karvo_pec.estacao_encerrada(p_sessao integer) RETURNS boolean
    LANGUAGE sql STABLE
AS $$
    SELECT p_sessao IS NULL OR NOT EXISTS (
        SELECT 1 FROM pg_catalog.pg_locks
         WHERE locktype = 'advisory' AND granted AND database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())
           AND classid = 1262571606::oid AND objid = p_sessao::oid AND objsubid = 2)
$$;
-------------------------------------------------------------------------------------------------
-- Privileges on routines
-------------------------------------------------------------------------------------------------
ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON ROUTINES FROM PUBLIC;

DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY['karvo', 'karvo_pec', 'karvo_pcp', 'karvo_mat', 'karvo_ven', 'karvo_rh',
                             'karvo_fis', 'pkg_karvo', 'pkg_erro', 'pkg_inconsistencia_contabil',
                             'pkg_layout_exp', 'pkg_integracao_log', 'pkg_historico_horas_tabela_pcp',
                             'pkg_lote_entrada', 'pkg_conta_corrente_lote']
    LOOP
        EXECUTE format('REVOKE ALL ON ALL ROUTINES IN SCHEMA %I FROM PUBLIC', s);
        EXECUTE format('GRANT EXECUTE ON ALL ROUTINES IN SCHEMA %I TO karvo_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT EXECUTE ON ROUTINES TO karvo_user', s);
    END LOOP;
END
$$;

-- Setting the role password and moving logins are the administrator's.
REVOKE ALL ON PROCEDURE karvo.define_senha_role_aplicacao(text, text) FROM karvo_user;
REVOKE ALL ON FUNCTION karvo.separa_logins_role_aplicacao() FROM karvo_user;
-- An operator's login may only enable the application role.
GRANT USAGE ON SCHEMA karvo TO karvo_login;
GRANT EXECUTE ON FUNCTION karvo.habilita_role_aplicacao(text), karvo.concede_role_aplicacao(text),
    karvo.retira_concessao_role_aplicacao() TO karvo_login;
