-- Cluster-wide roles of the plant database.
--   karvo_user:  the application role; every privilege of the module's statements is granted to
--                it. No login is a member: a session reaches it only through
--                karvo.habilita_role_aplicacao with the deployment's application secret.
--   karvo_login: the operators' group; it may only call karvo.habilita_role_aplicacao.
-- A plant has one login per person, each a member of karvo_login (the demo's is in demo-roles.sql).
SET client_min_messages = warning;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_user') THEN
        CREATE ROLE karvo_user NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_login') THEN
        CREATE ROLE karvo_login NOLOGIN;
    END IF;
END
$$;
