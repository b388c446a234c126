-- The application secret becomes a gate: operators' logins are no longer members of karvo_user
-- but of karvo_login, which may only call karvo.habilita_role_aplicacao; that routine checks the
-- secret and switches the session to karvo_user for this session only. Logins that are members
-- of karvo_user keep working as before until an administrator moves them with
-- SELECT karvo.separa_logins_role_aplicacao(); (roles are shared by every database of the
-- cluster, so the upgrade does not move them by itself).
-- Run by the cluster superuser (or a role that may grant karvo_user): the routines grant the
-- membership with their owner's rights.

-- The session's start time, which the server shows only to the session's login.
CREATE OR REPLACE FUNCTION karvo.inicio_sessao() RETURNS timestamptz
    LANGUAGE sql STABLE PARALLEL RESTRICTED SECURITY DEFINER
    SET search_path = pg_catalog
AS $$ SELECT backend_start FROM pg_stat_get_activity(pg_backend_pid()) $$;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_login') THEN
        CREATE ROLE karvo_login NOLOGIN;
    END IF;
END
$$;

-- Makes the caller's login a member of karvo_user for the rest of the current transaction, after
-- checking the application secret; only karvo.habilita_role_aplicacao calls it, and it takes the
-- membership back before the transaction ends. False when the login already is a member (a
-- login of the old layout, or a superuser) and nothing was granted.
CREATE OR REPLACE FUNCTION karvo.concede_role_aplicacao(p_senha text) RETURNS boolean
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
CREATE OR REPLACE FUNCTION karvo.retira_concessao_role_aplicacao() RETURNS void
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
CREATE OR REPLACE FUNCTION karvo.habilita_role_aplicacao(p_senha text) RETURNS void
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
CREATE OR REPLACE FUNCTION karvo.separa_logins_role_aplicacao() RETURNS SETOF text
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

REVOKE ALL ON FUNCTION karvo.concede_role_aplicacao(text), karvo.retira_concessao_role_aplicacao(),
    karvo.separa_logins_role_aplicacao() FROM PUBLIC;
REVOKE ALL ON FUNCTION karvo.separa_logins_role_aplicacao() FROM karvo_user;
GRANT EXECUTE ON FUNCTION karvo.concede_role_aplicacao(text), karvo.retira_concessao_role_aplicacao()
    TO karvo_user;
GRANT USAGE ON SCHEMA karvo TO karvo_login;
GRANT EXECUTE ON FUNCTION karvo.habilita_role_aplicacao(text), karvo.concede_role_aplicacao(text),
    karvo.retira_concessao_role_aplicacao() TO karvo_login;
