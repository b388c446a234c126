-- The demo operator's login, karvo_op, a member of the operators' group only (roles.sql first).
-- Not for a plant: a plant gives each person a login of their own.
SET client_min_messages = warning;
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'karvo_op') THEN
        CREATE ROLE karvo_op LOGIN;
    END IF;
    IF pg_has_role('karvo_op', 'karvo_user', 'MEMBER') THEN
        REVOKE karvo_user FROM karvo_op;
    END IF;
END
$$;
GRANT karvo_login TO karvo_op;
