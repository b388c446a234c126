-- Ready workstation configurations for the continuous output formats of common weighing
-- indicators. Each preset is one workstation row and its default item (serial port); copy the
-- one that matches the indicator, then change the keys, codigo_empresa, estacao (the
-- workstation's name), id_balanca (a scale model of the plant with rotina 'G'), the port and
-- its speed. Sample frames and what each position means: docs/technician.md, "Scale presets".
-- Loaded as it stands (psql -f) it adds the presets as workstations PRESET-* of company 1.

INSERT INTO karvo_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, id_balanca, balanca,
        porta, bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo, inicio_string, fim_string,
        posicoes_estab, caracter_estab, posicoes_peso, tamanho_string, numero_decimais, intervalo_peso,
        utiliza_estabilizacao_balanca, utiliza_estabilizacao_balancao, quantidade_verificacao_peso, sleep,
        tipo_leitor, terminal_dif, resolucao_impressora_zebra, posicao_sinal_peso, caracter_peso_negativo) VALUES
-- Status-byte frame: STX, status bytes A B C, 6-digit weight, 6-digit tare, CR.
-- Status B is '0' for a stable positive gross weight in kg; motion, a negative weight and
-- over/under range set its bits ('8', '2', '4'), so none of them is stable. The negative bit
-- is the sign: every status B character with it set reads the weight as negative.
 (901, 1, 'PRESET-STATUS-BYTE', 1, 'Status-byte frame',
        '/dev/ttyUSB0', 9600, 7, 1, 'PAR', 'NENHUM', 2, 13,
        3, '0', 5, 6, 1, 5,
        1, 1, 3, 50,
        'L', 1, '1', 3, '2367:;>?'),
-- Command-set lines: "S S" stable, "S D" dynamic, "S +"/"S -" over/under load; the weight
-- right-aligned in 10 characters from position 5, then the unit. CR LF.
 (902, 1, 'PRESET-S-S-LINES', 1, 'S S / S D lines',
        '/dev/ttyUSB0', 9600, 8, 1, 'NENHUM', 'NENHUM', 0, 10,
        3, 'S', 5, 10, 1, 5,
        1, 1, 3, 50,
        'L', 1, '1', NULL, NULL),
-- Comma-separated lines: weight right-aligned in 8 characters, unit, status (S stable,
-- M motion, O overload). CR LF.
 (903, 1, 'PRESET-CSV', 1, 'Comma-separated weight lines',
        '/dev/ttyUSB0', 9600, 8, 1, 'NENHUM', 'NENHUM', 0, 10,
        13, 'S', 1, 8, 1, 5,
        1, 1, 3, 50,
        'L', 1, '1', NULL, NULL),
-- "ST,GS,+0248.5kg": ST stable / US unstable / OL overload, GS gross, sign, 6-character
-- weight, unit. CR LF. The sign at position 7 is the negative flag.
 (904, 1, 'PRESET-ST-GS', 1, 'ST,GS / US,GS lines',
        '/dev/ttyUSB0', 9600, 8, 1, 'NENHUM', 'NENHUM', 0, 10,
        1, 'S', 8, 6, 1, 5,
        1, 1, 3, 50,
        'L', 1, '1', 7, '-'),
-- The demo scale and the simulator: STX, status (S stable, M motion), 7 digits with one
-- implied decimal, ETX.
 (905, 1, 'PRESET-DEMO', 1, 'Demo frame',
        '/dev/ttyUSB0', 9600, 8, 1, 'NENHUM', 'NENHUM', 2, 3,
        2, 'S', 3, 7, 1, 5,
        1, 1, 3, 50,
        'L', 1, '1', NULL, NULL);

INSERT INTO karvo_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, descricao,
        padrao, comunicacao, tamanho_buffer, protocolo_captura_peso) VALUES
 (901, 901, 1, 'Status-byte frame', 1, 'S', 0, 0),
 (902, 902, 1, 'S S / S D lines', 1, 'S', 0, 0),
 (903, 903, 1, 'Comma-separated weight lines', 1, 'S', 0, 0),
 (904, 904, 1, 'ST,GS / US,GS lines', 1, 'S', 0, 0),
 (905, 905, 1, 'Demo frame', 1, 'S', 0, 0);
