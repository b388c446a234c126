-- A half's history at the DIF station: the reversal of a registration (when, by whom, at which
-- workstation), and the owed report each call of the traceability client's log was made for.
-- The same as in schema.sql and routines.sql.

ALTER TABLE karvo_pec.pesagem_dif_registro
    ADD COLUMN IF NOT EXISTS estornado_em timestamp(0),
    ADD COLUMN IF NOT EXISTS usuario_estorno varchar(128),
    ADD COLUMN IF NOT EXISTS terminal_estorno varchar(60);

ALTER TABLE karvo_mat.integracao_log ADD COLUMN IF NOT EXISTS id_pesagem_dif_entrega bigint;
CREATE INDEX IF NOT EXISTS integracao_log_entrega ON karvo_mat.integracao_log (id_pesagem_dif_entrega)
    WHERE id_pesagem_dif_entrega IS NOT NULL;

-- One log row. p_datahora is the workstation's time as text, "dd/mm/yyyy  hh:mm:ss" with the
-- workstation's separators; it is kept as sent and, when it reads as a date-time, parsed. A
-- session delivering an owed report of a DIF registration names it in the setting
-- pkg_integracao_log.v_id_pesagem_dif_entrega, and its calls' rows keep that row's id. A row is
-- stamped with the time of the call, not of the start of the transaction it is written in.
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
