-- A scale below zero is read as negative: the layout may name the position of a character
-- that tells the weight's sign and the characters that mean negative there (a minus at the
-- start of the weight field needs no setting). Workstations without them read as before.
ALTER TABLE karvo_pcp.parametro_balanca
    ADD COLUMN IF NOT EXISTS posicao_sinal_peso numeric,
    ADD COLUMN IF NOT EXISTS caracter_peso_negativo varchar(20);
ALTER TABLE karvo_pcp.parametro_balanca_item
    ADD COLUMN IF NOT EXISTS posicao_sinal_peso numeric,
    ADD COLUMN IF NOT EXISTS caracter_peso_negativo varchar(20);
