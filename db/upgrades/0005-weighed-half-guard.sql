-- A weighed half keeps its weighing until a reversal clears it: the guard refused only a
-- different weighing date, so a second weighing of the same half in the same second (dates are
-- kept to the second) went through. One trigger per half now refuses any weighing date written
-- over the one a half already has; it fires only when an update names that half's date, so the
-- registration of the other half (which names only its own columns) and the reversal pass.
CREATE OR REPLACE FUNCTION karvo_pec.registro_abate_protege_banda() RETURNS trigger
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

DROP TRIGGER IF EXISTS registro_abate_protege_banda ON karvo_pec.registro_abate;
CREATE OR REPLACE TRIGGER registro_abate_protege_banda_a
    BEFORE UPDATE OF data_pesagem_banda_a ON karvo_pec.registro_abate
    FOR EACH ROW EXECUTE FUNCTION karvo_pec.registro_abate_protege_banda('A');
CREATE OR REPLACE TRIGGER registro_abate_protege_banda_b
    BEFORE UPDATE OF data_pesagem_banda_b ON karvo_pec.registro_abate
    FOR EACH ROW EXECUTE FUNCTION karvo_pec.registro_abate_protege_banda('B');
