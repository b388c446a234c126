-- Per-workstation capture of the scale's and badge reader's raw bytes and port events.
ALTER TABLE karvo_pcp.parametro_balanca
    ADD COLUMN IF NOT EXISTS log_leituras numeric NOT NULL DEFAULT 0;
