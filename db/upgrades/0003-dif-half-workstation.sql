-- The workstation that weighed each half at the DIF: a station reverses only its own halves.
-- Halves weighed before this version keep both columns empty and are reversed from no station.
ALTER TABLE karvo_pec.registro_abate
    ADD COLUMN IF NOT EXISTS nome_terminal_banda_a varchar(60),
    ADD COLUMN IF NOT EXISTS nome_terminal_banda_b varchar(60);
