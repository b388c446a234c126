-- Cluster-wide roles of the plant database.
--   karvo_user:  the application role; every privilege of the module's statements is granted to
--                it. No login is a member: a session reaches it only through
--                karvo.habilita_role_aplicacao with the deployment's application secret.
--   karvo_login: the operators' group; it may only call karvo.habilita_role_aplicacao.
--   karvo_op:    the demo operator's login, a member of karvo_login (a plant has one login per user).
SET client_min_messages = warning;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_user') THEN
        CREATE ROLE karvo_user NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_login') THEN
        CREATE ROLE karvo_login NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_op') THEN
        CREATE ROLE karvo_op LOGIN;
    END IF;
    IF pg_has_role('karvo_op', 'karvo_user', 'MEMBER') THEN
        REVOKE karvo_user FROM karvo_op;
    END IF;
END
$$;
GRANT karvo_login TO karvo_op;
