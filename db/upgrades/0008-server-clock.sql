-- Stored times are the server's clock when the statement runs, not the start of its
-- transaction: a station's transaction opens when a code is accepted, so LOCALTIMESTAMP recorded
-- the reading of the badge as the moment of the weighing. One function gives the clock cut to
-- whole seconds (karvo.agora()) and one its date (karvo.hoje()); the column defaults and the
-- server routines that stamp a time use it. Rows already stored keep their times.

-- The wall clock of the server at the moment it is called, cut to whole seconds. Every stored
-- "when it happened" uses it: now(), CURRENT_TIMESTAMP, LOCALTIMESTAMP and CURRENT_DATE give the
-- start of the transaction, and a station's transaction opens when a code is accepted, long
-- before the half is weighed.
CREATE OR REPLACE FUNCTION karvo.agora() RETURNS timestamp(0)
    LANGUAGE sql VOLATILE PARALLEL SAFE
    SET search_path = pg_catalog
AS $$ SELECT date_trunc('second', clock_timestamp()::timestamp)::timestamp(0) $$;

-- Today by that clock (the date of karvo.agora()).
CREATE OR REPLACE FUNCTION karvo.hoje() RETURNS date
    LANGUAGE sql VOLATILE PARALLEL SAFE
    SET search_path = pg_catalog
AS $$ SELECT clock_timestamp()::date $$;

REVOKE ALL ON FUNCTION karvo.agora(), karvo.hoje() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION karvo.agora(), karvo.hoje() TO karvo_user;

ALTER TABLE karvo.karvo_session_linha ALTER COLUMN criado_em SET DEFAULT karvo.agora();
ALTER TABLE karvo.senha_role_aplicacao ALTER COLUMN alterado_em SET DEFAULT karvo.agora();
ALTER TABLE karvo_fis.inconsistencia_contabil_pendente ALTER COLUMN registrado_em SET DEFAULT karvo.agora();
ALTER TABLE karvo_mat.integracao_log ALTER COLUMN registrado_em SET DEFAULT karvo.agora();
ALTER TABLE karvo_pec.carcaca_pesagem ALTER COLUMN data_criacao SET DEFAULT karvo.agora();
ALTER TABLE karvo_pec.carcaca_pesagem_ecotrace ALTER COLUMN registrado_em SET DEFAULT karvo.agora();
ALTER TABLE karvo_pcp.historico_horas_tabela_pcp ALTER COLUMN data_hora SET DEFAULT karvo.agora();
ALTER TABLE karvo_pcp.lote_entrada ALTER COLUMN data_criacao SET DEFAULT karvo.agora();
ALTER TABLE karvo_pcp.lote_entrada_exclusao ALTER COLUMN excluido_em SET DEFAULT karvo.agora();
ALTER TABLE karvo_pcp.segunda_via ALTER COLUMN data SET DEFAULT karvo.agora();
ALTER TABLE karvo_pcp.conta_corrente_lote ALTER COLUMN data_criacao SET DEFAULT karvo.agora();
ALTER TABLE karvo_pcp.etiqueta_interna ALTER COLUMN data_criacao SET DEFAULT karvo.agora();
ALTER TABLE karvo_pec.pesagem_dif_registro ALTER COLUMN registrado_em SET DEFAULT karvo.agora();
ALTER TABLE karvo_pec.pesagem_dif_impressao ALTER COLUMN pedida_em SET DEFAULT karvo.agora();

CREATE OR REPLACE PROCEDURE karvo.define_senha_role_aplicacao(p_senha text, p_role text DEFAULT 'karvo_user')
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

CREATE OR REPLACE PROCEDURE pkg_layout_exp.setar_data_utilizacao(p_id_layout_exp numeric)
    LANGUAGE sql
AS $$
    UPDATE karvo_ven.layout_exp
       SET data_utilizacao = karvo.agora()
     WHERE id_layout_exp = p_id_layout_exp
$$;

CREATE OR REPLACE PROCEDURE pkg_integracao_log.inserir_log_ecotrace(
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
BEGIN
    BEGIN
        v_datahora := to_timestamp(btrim(p_datahora), 'DD/MM/YYYY HH24:MI:SS')::timestamp(0);
    EXCEPTION WHEN others THEN
        v_datahora := NULL;
    END;
    INSERT INTO karvo_mat.integracao_log
           (id_integracao_recurso, datahora, datahora_texto, identificador, chave, situacao,
            json_envio, json_retorno, mensagem_retorno)
    VALUES (p_id_integracao_recurso, coalesce(v_datahora, karvo.agora()), left(p_datahora, 40),
            left(p_identificador, 1000), p_chave, left(p_situacao, 60),
            p_json_envio, p_json_retorno, p_mensagem_retorno);
END
$$;
