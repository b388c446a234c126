-- Cluster-wide roles of the plant database.
--   karvo_user: the application role; every privilege of the module's statements is granted to it.
--   karvo_op:   the demo operator's login, a member of karvo_user (a plant has one login per user).
SET client_min_messages = warning;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_user') THEN
        CREATE ROLE karvo_user NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_op') THEN
        CREATE ROLE karvo_op LOGIN;
    END IF;
END
$$;
GRANT karvo_user TO karvo_op;
