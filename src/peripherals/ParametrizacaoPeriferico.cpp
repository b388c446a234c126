/*
 * Loads the peripheral settings of one workstation from the database and hands the scale's part of
 * them to a scale object. The shorter load forwards to the longer one, which completes a shared
 * SQL text with a filter and an order, reads the first row and copies its columns into a
 * TParametrizacaoPeriferico. On the way, parity and flow control pass through the text converters,
 * and serial port names through portName. ConfiguraBalanca is a separate step on a struct the
 * caller already holds, and it reads nothing from the database.
 */
#include "peripherals/ParametrizacaoPeriferico.h"

#include "peripherals/RotinaBalanca.h"
#include "platform/db/Query.h"

#include <QStringList>

namespace karvo::peripherals {

namespace {

// Outer spaces go too, so " par " compares equal to "PAR".
QString normalizedUpper(const QString &text)
{
    // Unicode upper-casing after composing accents, so "ímpar" (either way it was typed) is "ÍMPAR".
    return text.normalized(QString::NormalizationForm_C).toUpper().trimmed();
}

// Port names are stored upper-cased ("com1" is "COM1"); a device path is case-sensitive on
// this system and is kept as it stands.
QString portName(const QString &stored)
{
    // "com3" becomes "COM3", while "/dev/ttyUSB0" keeps its small letters; an empty name stays
    // empty.
    return stored.startsWith(QLatin1Char('/')) ? stored : stored.toUpper();
}

// A row is one station (P) joined to one of its scale items (PBI) and that item's scale model (B).
// Both are left joins, so a station without items still gives one row, with the PBI and B columns
// null. The text stops inside the WHERE clause: the caller has to append the item condition and
// the order.
const QStringList &statement()
{
    // Where PBI comes first in COALESCE, the item's value wins and the station's fills a null:
    // PBI.BITS_DADOS null with P.BITS_DADOS 8 gives 8, but a 0 in PBI is not null and stands.
    // FORMA_ENVIO_PESO and the two SEQ_PESAGEM columns fall back to the model in B instead. A
    // missing routine becomes 'G' and a missing TAMANHO_BUFFER 0. Columns taken from PBI alone,
    // such as IP and COMUNICACAO, have no fallback.
    static const QStringList lines = {
        QStringLiteral("SELECT /*ROTINASBALANCA*/"),
        QStringLiteral("       COALESCE(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) ARMAZENA_BUFFER,"),
        QStringLiteral("       COALESCE(PBI.BITS_DADOS, P.BITS_DADOS) BITS_DADOS,"),
        QStringLiteral("       COALESCE(PBI.BITS_PARADA, P.BITS_PARADA) BITS_PARADA,"),
        QStringLiteral("       COALESCE(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) BITS_SEGUNDOS,"),
        QStringLiteral("       COALESCE(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) CARACTER_ESTAB,"),
        QStringLiteral("       COALESCE(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) CARACTER_ZERADA,"),
        QStringLiteral("       COALESCE(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO) "
                       "CASAS_DECIMAIS_ARREDONDA_PESO,"),
        QStringLiteral("       COALESCE(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) CONTROLE_FLUXO,"),
        QStringLiteral("       COALESCE(PBI.FIM_STRING, P.FIM_STRING) FIM_STRING,"),
        QStringLiteral("       COALESCE(PBI.INICIO_STRING, P.INICIO_STRING) INICIO_STRING,"),
        QStringLiteral("       COALESCE(PBI.INTERVALO_PESO, P.INTERVALO_PESO) INTERVALO_PESO,"),
        QStringLiteral(
            "       COALESCE(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) MASCARA_STRING_PESO,"),
        QStringLiteral("       COALESCE(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) NUMERO_DECIMAIS,"),
        QStringLiteral("       COALESCE(PBI.PARIDADE, P.PARIDADE) PARIDADE,"),
        QStringLiteral("       COALESCE(PBI.PORTA, P.PORTA) PORTA,"),
        QStringLiteral("       COALESCE(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) POSICOES_ESTAB,"),
        QStringLiteral("       COALESCE(PBI.POSICOES_PESO, P.POSICOES_PESO) POSICOES_PESO,"),
        QStringLiteral("       COALESCE(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO) "
                       "QUANTIDADE_VERIFICACAO_PESO,"),
        QStringLiteral("       COALESCE(PBI.SLEEP, P.SLEEP) SLEEP,"),
        QStringLiteral("       COALESCE(PBI.TAMANHO_STRING, P.TAMANHO_STRING) TAMANHO_STRING,"),
        QStringLiteral("       COALESCE(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA) "
                       "UTILIZA_ESTABILIZACAO_BALANCA,"),
        QStringLiteral("       COALESCE(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO) "
                       "VARIACAO_VERIFICACAO_PESO,"),
        QStringLiteral("       COALESCE(PBI.POSICAO_SINAL_PESO, P.POSICAO_SINAL_PESO) POSICAO_SINAL_PESO,"),
        QStringLiteral("       COALESCE(PBI.CARACTER_PESO_NEGATIVO, P.CARACTER_PESO_NEGATIVO) CARACTER_PESO_NEGATIVO,"),
        QStringLiteral("       COALESCE(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) FORMA_ENVIO_PESO,"),
        QStringLiteral("       COALESCE(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM) "
                       "POSICAO_INICIO_SEQ_PESAGEM,"),
        QStringLiteral(
            "       COALESCE(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) TAMANHO_SEQ_PESAGEM,"),
        QStringLiteral("       COALESCE(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA,"),
        QStringLiteral("       COALESCE(B.ROTINA, 'G') ROTINA,"),
        QStringLiteral("       COALESCE(PBI.TAMANHO_BUFFER, 0) TAMANHO_BUFFER,"),
        QStringLiteral("       PBI.COMANDO_LEITURA_BALANCA,"),
        QStringLiteral("       PBI.PROTOCOLO_CAPTURA_PESO,"),
        QStringLiteral("       PBI.COMUNICACAO,"),
        QStringLiteral("       PBI.ID_PARAMETRO_BALANCA_ITEM,"),
        QStringLiteral("       PBI.DETECTAR_PORTA_SERIAL,"),
        QStringLiteral("       PBI.IP,"),
        QStringLiteral("       PBI.IP_PORTA,"),
        QStringLiteral("       P.UTILIZA_ESTABILIZACAO_BALANCAO,"),
        QStringLiteral("       P.PORTA_LEITOR, P.TIPO_LEITOR, P.STRING_INICIO_LEITOR, P.STRING_FIM_LEITOR,"),
        QStringLiteral("       P.BITS_SEGUNDOS_LEITOR, P.BITS_DADOS_LEITOR, P.BITS_PARADA_LEITOR,"),
        QStringLiteral("       P.PARIDADE_LEITOR, P.CONTROLE_FLUXO_LEITOR, P.ENVIAR_FEEDBACK_LEITOR_SERIAL,"),
        QStringLiteral(
            "       P.ATIVA_LEITOR_2, P.PORTA_LEITOR_2, P.TIPO_LEITOR_2, P.STRING_INICIO_LEITOR_2,"),
        QStringLiteral("       P.STRING_FIM_LEITOR_2, P.BITS_SEGUNDOS_LEITOR_2, P.BITS_DADOS_LEITOR_2,"),
        QStringLiteral("       P.BITS_PARADA_LEITOR_2, P.PARIDADE_LEITOR_2, P.CONTROLE_FLUXO_LEITOR_2,"),
        QStringLiteral("       P.ENV_FEEDBACK_LEITOR_SERIAL_2, P.TAMANHO_STRING_LEITOR_2,"),
        QStringLiteral(
            "       P.UTILIZA_LEITOR_PH, P.PORTA_LEITOR_PH, P.TIPO_LEITOR_PH, P.BITS_SEGUNDOS_LEITOR_PH,"),
        QStringLiteral("       P.BITS_DADOS_LEITOR_PH, P.BITS_PARADA_LEITOR_PH, P.PARIDADE_LEITOR_PH,"),
        QStringLiteral(
            "       P.CONTROLE_FLUXO_LEITOR_PH, P.STRING_INICIO_LEITOR_PH, P.STRING_FIM_LEITOR_PH,"),
        QStringLiteral(
            "       P.TAMANHO_MEDICAO_PH, P.POSICAO_INICIO_MEDICAO_PH, P.NUMERO_DECIMAIS_MEDICAO_PH,"),
        QStringLiteral("       P.TAMANHO_STRING_LEITOR_PH,"),
        QStringLiteral(
            "       P.EQUIP_CLAS_UTILIZA, P.EQUIP_CLAS_CONFIRMACAO_AUTO, P.EQUIP_CLAS_CARC_INI_STR,"),
        QStringLiteral("       P.EQUIP_CLAS_CARC_FIM_STR, P.EQUIP_CLAS_PORTA, P.EQUIP_CLAS_BITS_SEGUNDOS,"),
        QStringLiteral("       P.EQUIP_CLAS_BITS_DADOS, P.EQUIP_CLAS_BITS_PARADA, P.EQUIP_CLAS_PARIDADE,"),
        QStringLiteral("       P.EQUIP_CLAS_CONTROLE_FLUXO, P.EQUIP_CLAS_INICIO_TOUCINHO, "
                       "P.EQUIP_CLAS_TAMANHO_TOUCINHO,"),
        QStringLiteral(
            "       P.EQUIP_CLAS_INICIO_LOMBO, P.EQUIP_CLAS_TAMANHO_LOMBO, P.EQUIP_CLAS_INICIO_PCM,"),
        QStringLiteral("       P.EQUIP_CLAS_TAMANHO_PCM,"),
        QStringLiteral("       P.USA_SPOOL_IMPRESSAO_ETIQUETA, P.TERMINAL_SEM_PORTA_SERIAL, P.UTILIZA_RFID,"),
        QStringLiteral("       P.TROCAR_PROD_BALANCA_ZERADA, P.PORTA_IMPRESSORA_1, P.PORTA_IMPRESSORA_2,"),
        QStringLiteral("       P.TERMINAL_DIF, P.ID_PARAMETRO_BALANCA, P.LOG_LEITURAS"),
        QStringLiteral("  FROM KARVO_PCP.PARAMETRO_BALANCA P"),
        QStringLiteral("  LEFT JOIN KARVO_PCP.PARAMETRO_BALANCA_ITEM PBI ON PBI.ID_PARAMETRO_BALANCA = "
                       "P.ID_PARAMETRO_BALANCA"),
        QStringLiteral("  LEFT JOIN KARVO_PCP.BALANCA B ON B.ID_BALANCA = PBI.ID_BALANCA"),
        QStringLiteral(" WHERE P.ESTACAO                  = :NOME_ESTACAO"),
        QStringLiteral("   AND P.CODIGO_EMPRESA           = :CODIGO_EMPRESA"),
    };
    return lines;
}

} // namespace

// An empty text counts as no parity, but a filled one that matches none of the words falls through
// to ppEspaco, so that value does not prove that a word for it was stored.
TParidadePeriferico paridadeDoTexto(const QString &text)
{
    const QString t = normalizedUpper(text);
    if (t.isEmpty() || t == QLatin1String("NENHUM"))
        return ppNenhum;
    if (t == QLatin1String("PAR"))
        return ppPar;
    // The accented word needs a UTF-16 literal: QLatin1String would read the two UTF-8 bytes of
    // "Í" as two characters and the comparison would fail.
    if (t == QStringLiteral("ÍMPAR"))
        return ppImpar;
    if (t == QLatin1String("MARCA"))
        return ppMarca;
    return ppEspaco;
}

// Empty and unknown texts both end as cfNenhum, unlike parity, where an unknown text has a value
// of its own.
TControleFluxo controleFluxoDoTexto(const QString &text)
{
    const QString t = normalizedUpper(text);
    if (t == QLatin1String("HARDWARE"))
        return cfHardware;
    if (t == QLatin1String("SOFTWARE"))
        return cfSoftware;
    return cfNenhum;
}

TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int32_t codigoEmpresa, const QString &nomeEstacao)
{
    // Item 0 stands for no particular item, which selects the station's default one.
    return CarregaParametrizacaoPeriferico(codigoEmpresa, nomeEstacao, 0);
}

// A nonzero itemBalanca names one scale item by its id. An id that does not belong to this station
// and company matches no row, and the result is then the reset struct, not the default item's
// settings.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int32_t codigoEmpresa, const QString &nomeEstacao,
                                                          int32_t itemBalanca)
{
    TParametrizacaoPeriferico r; // every field at its reset value

    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // A copy of the shared list, so the lines added below belong to this call and do not pile up
    // in the static text.
    QStringList lines = statement();
    if (itemBalanca != 0) {
        // This also drops the row of a station without items, since a null id equals no number.
        lines << QStringLiteral("   AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA");
    } else {
        // COALESCE keeps items whose PADRAO is null, and the row of a station that has no items; a
        // plain PBI.PADRAO = 1 would lose both. The second condition holds for any number and is
        // there so that :ITEM_BALANCA occurs in the text in this branch too, and the one
        // assignment below serves both.
        lines << QStringLiteral("   AND COALESCE(PBI.PADRAO,1)       = 1")
              << QStringLiteral("   AND :ITEM_BALANCA = :ITEM_BALANCA");
    }
    // Several default items: the one marked explicitly wins, then the oldest.
    lines << QStringLiteral(" ORDER BY PBI.PADRAO NULLS LAST, PBI.ID_PARAMETRO_BALANCA_ITEM");
    q.setSql(lines);
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(nomeEstacao);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    q.paramByName(QStringLiteral("ITEM_BALANCA")).setAsInteger(itemBalanca);
    q.open();
    // Leaves before anything is copied, so the struct is either wholly reset or filled from one
    // row. Parametrizado, set just below, tells the two apart.
    if (q.isEmpty())
        return r;
    // One row is used and the rest are ignored, so the order above makes the choice: of item 12
    // with PADRAO null and item 15 with PADRAO 1, item 15 is taken, because nulls sort last.
    q.first();

    // These readers hold q by reference and read the row it stands on, so the query must not move
    // until the last field is copied.
    auto text = [&q](const char *name) { return q.fieldByName(QLatin1String(name)).asString(); };
    auto integer = [&q](const char *name) {
        return static_cast<int32_t>(q.fieldByName(QLatin1String(name)).asInteger());
    };
    auto small = [&q](const char *name) {
        return static_cast<int16_t>(q.fieldByName(QLatin1String(name)).asInteger());
    };
    auto real = [&q](const char *name) { return q.fieldByName(QLatin1String(name)).asFloat(); };
    // Exactly 1 is true and every other number false. Settings read with integer or small keep
    // their number instead.
    auto flag = [&q](const char *name) { return q.fieldByName(QLatin1String(name)).asInteger() == 1; };

    r.Parametrizado = true;
    r.ArmazenaBuffer = flag("ARMAZENA_BUFFER");
    r.Balanca = text("NOME_MODELO_BALANCA").toUpper();
    // Upper-cased so that a routine stored as "g" equals the 'G' the SQL supplies for a missing
    // one.
    r.TipoRotinaBalanca = text("ROTINA").toUpper();
    r.PortaComunicacao = portName(text("PORTA"));
    r.TempoEspera = integer("SLEEP");
    // A single character is kept: "ES" would leave "E", and an empty column stays empty.
    r.CaracterEstab = text("CARACTER_ESTAB").left(1);
    // CaracterOsc is filled from CARACTER_ZERADA; the two names differ, so search for both when
    // changing either.
    r.CaracterOsc = text("CARACTER_ZERADA").left(1);
    r.MascaraStringPeso = text("MASCARA_STRING_PESO");
    // Two settings with nearly the same name: this one can be overridden by the scale item, while
    // the one ending in BALANCAO comes from the station alone.
    r.UtilizaEstabilizacaoBalanca = integer("UTILIZA_ESTABILIZACAO_BALANCA");
    r.UtilizaEstabilizacaoBalancao = integer("UTILIZA_ESTABILIZACAO_BALANCAO");
    r.TamanhoBuffer = integer("TAMANHO_BUFFER");
    // Despite its general name, ConfiguraBalanca passes this on as the length of the weight.
    r.TamanhoString = integer("TAMANHO_STRING");
    r.NumeroDecimais = integer("NUMERO_DECIMAIS");
    r.CaracterInicio = integer("INICIO_STRING");
    r.CaracterFim = integer("FIM_STRING");
    r.PosicoesInicioPeso = integer("POSICOES_PESO");
    r.PosicoesInicioEstab = integer("POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = integer("QUANTIDADE_VERIFICACAO_PESO");
    r.VariacaoVerificacaoPeso = static_cast<double>(integer("VARIACAO_VERIFICACAO_PESO"));
    r.PosicaoSinalPeso = integer("POSICAO_SINAL_PESO");
    r.CaracterPesoNegativo = text("CARACTER_PESO_NEGATIVO");
    r.BitsSegundos = integer("BITS_SEGUNDOS");
    r.BitsDados = integer("BITS_DADOS");
    // Read as a real number because a serial line can use 1.5 stop bits.
    r.BitsParada = real("BITS_PARADA");
    r.Paridade = paridadeDoTexto(text("PARIDADE"));
    r.ControleFluxo = controleFluxoDoTexto(text("CONTROLE_FLUXO"));
    r.IntervaloPeso = integer("INTERVALO_PESO");
    // The reader columns come from the station's own row, so they are the same whichever scale
    // item was chosen.
    r.PortaComunicacaoLeitor = portName(text("PORTA_LEITOR"));
    r.TipoLeitor = text("TIPO_LEITOR");
    r.StringInicioLeitor = text("STRING_INICIO_LEITOR");
    r.StringFimLeitor = text("STRING_FIM_LEITOR");
    r.BitsSegundosLeitor = integer("BITS_SEGUNDOS_LEITOR");
    r.BitsDadosLeitor = integer("BITS_DADOS_LEITOR");
    r.BitsParadaLeitor = real("BITS_PARADA_LEITOR");
    r.ParidadeLeitor = paridadeDoTexto(text("PARIDADE_LEITOR"));
    r.ControleFluxoLeitor = controleFluxoDoTexto(text("CONTROLE_FLUXO_LEITOR"));
    r.EnviarFeedBackLeitorSerial = integer("ENVIAR_FEEDBACK_LEITOR_SERIAL");
    // Back to the scale for three fields: these follow the item and then its model, not the
    // station.
    r.FormaEnvioPeso = integer("FORMA_ENVIO_PESO");
    r.PosicaoInicioIndicadorPesagem = integer("POSICAO_INICIO_SEQ_PESAGEM");
    r.TamanhoIndicadorPesagem = integer("TAMANHO_SEQ_PESAGEM");
    r.AtivaLeitor2 = integer("ATIVA_LEITOR_2");
    r.PortaComunicacaoLeitor2 = portName(text("PORTA_LEITOR_2"));
    r.TipoLeitor2 = text("TIPO_LEITOR_2");
    r.StringInicioLeitor2 = text("STRING_INICIO_LEITOR_2");
    r.StringFimLeitor2 = text("STRING_FIM_LEITOR_2");
    r.BitsSegundosLeitor2 = integer("BITS_SEGUNDOS_LEITOR_2");
    r.BitsDadosLeitor2 = integer("BITS_DADOS_LEITOR_2");
    r.BitsParadaLeitor2 = real("BITS_PARADA_LEITOR_2");
    r.ParidadeLeitor2 = paridadeDoTexto(text("PARIDADE_LEITOR_2"));
    r.ControleFluxoLeitor2 = controleFluxoDoTexto(text("CONTROLE_FLUXO_LEITOR_2"));
    // The column name is shortened to ENV here, unlike ENVIAR for the first reader, so it cannot
    // be derived by adding "_2".
    r.EnviarFeedBackLeitorSerial2 = integer("ENV_FEEDBACK_LEITOR_SERIAL_2");
    r.PortaComunicacaoLeitorPH = portName(text("PORTA_LEITOR_PH"));
    r.TipoLeitorPH = text("TIPO_LEITOR_PH");
    r.BitsSegundosLeitorPH = integer("BITS_SEGUNDOS_LEITOR_PH");
    r.BitsDadosLeitorPH = integer("BITS_DADOS_LEITOR_PH");
    r.BitsParadaLeitorPH = real("BITS_PARADA_LEITOR_PH");
    r.ParidadeLeitorPH = paridadeDoTexto(text("PARIDADE_LEITOR_PH"));
    r.ControleFluxoLeitorPH = controleFluxoDoTexto(text("CONTROLE_FLUXO_LEITOR_PH"));
    r.TerminalPossuiLeitorPH = integer("UTILIZA_LEITOR_PH");
    r.StringInicioLeitorPH = text("STRING_INICIO_LEITOR_PH");
    r.StringFimLeitorPH = text("STRING_FIM_LEITOR_PH");
    r.TamanhoMedicaoPH = integer("TAMANHO_MEDICAO_PH");
    r.PosicaoInicioMedicaoPH = integer("POSICAO_INICIO_MEDICAO_PH");
    r.NumeroDecimaisMedicaoPH = integer("NUMERO_DECIMAIS_MEDICAO_PH");
    r.UsaSpoolImpressaoEtiqueta = flag("USA_SPOOL_IMPRESSAO_ETIQUETA");
    r.TerminalSemPortaSerial = integer("TERMINAL_SEM_PORTA_SERIAL");
    r.utilizaRFID = integer("UTILIZA_RFID");
    r.EquipClasConfirmacaoAuto = flag("EQUIP_CLAS_CONFIRMACAO_AUTO");
    r.EquipClasCarcIniStr = text("EQUIP_CLAS_CARC_INI_STR");
    r.EquipClasCarcFimStr = text("EQUIP_CLAS_CARC_FIM_STR");
    r.EquipClasPortaComunicacao = portName(text("EQUIP_CLAS_PORTA"));
    r.EquipClasBitsSegundos = integer("EQUIP_CLAS_BITS_SEGUNDOS");
    r.EquipClasBitsDados = integer("EQUIP_CLAS_BITS_DADOS");
    r.EquipClasBitsParada = static_cast<double>(integer("EQUIP_CLAS_BITS_PARADA"));
    r.EquipClasParidade = paridadeDoTexto(text("EQUIP_CLAS_PARIDADE"));
    r.EquipClasControleFluxo = controleFluxoDoTexto(text("EQUIP_CLAS_CONTROLE_FLUXO"));
    // The measurements come in pairs of start and length. PosicaoCarneMagra is the start that
    // belongs to TamanhoCarneMagra, both read from the PCM columns.
    r.PosicaoInicialToucinho = small("EQUIP_CLAS_INICIO_TOUCINHO");
    r.TamanhoToucinho = small("EQUIP_CLAS_TAMANHO_TOUCINHO");
    r.PosicaoInicialLombo = small("EQUIP_CLAS_INICIO_LOMBO");
    r.TamanhoLombo = small("EQUIP_CLAS_TAMANHO_LOMBO");
    r.PosicaoCarneMagra = small("EQUIP_CLAS_INICIO_PCM");
    r.TamanhoCarneMagra = small("EQUIP_CLAS_TAMANHO_PCM");
    r.ComandoLeituraPrix = small("COMANDO_LEITURA_BALANCA");
    // PROTOCOLO_CAPTURA_PESO fills two fields, this one and protocoloCapturaPeso just below.
    // ConfiguraBalanca uses the second, so a change in how the column is read has to reach both.
    r.protocoloBalancaPrix = small("PROTOCOLO_CAPTURA_PESO");
    r.trocarProdBalancaZerada = small("TROCAR_PROD_BALANCA_ZERADA");
    r.protocoloCapturaPeso = small("PROTOCOLO_CAPTURA_PESO");
    // The printer ports are kept as stored, without portName, so their case is not changed.
    r.portaImpressora1 = text("PORTA_IMPRESSORA_1");
    r.portaImpressora2 = text("PORTA_IMPRESSORA_2");
    r.balancaComunicacao = text("COMUNICACAO");
    r.balancaIP = text("IP");
    r.balancaIpPorta = small("IP_PORTA");
    r.terminalDIF = small("TERMINAL_DIF");
    r.logLeituras = small("LOG_LEITURAS");
    r.detectar_porta_serial = small("DETECTAR_PORTA_SERIAL");
    // Both ids are held as a double inside the QVariant, even when the number is whole.
    r.id_parametro_balanca_item = QVariant(real("ID_PARAMETRO_BALANCA_ITEM"));
    r.id_parametro_balanca = QVariant(real("ID_PARAMETRO_BALANCA"));
    return r;
}

// Carries over only what is needed to read a weight; port and line settings such as BitsSegundos
// and Paridade stay in p for whoever opens the connection. The decimal separator comes from the
// caller because the row holds none. The casts narrow to 16 bits, so positions, lengths and counts
// must fit in that range.
void ConfiguraBalanca(TBalanca &scale, const TParametrizacaoPeriferico &p, char decimalSeparator)
{
    scale.setPosicaoCaracterEstabilizacao(int16_t(p.PosicoesInicioEstab));
    // Latin-1 gives one byte for each character, in line with DataPacket reading received bytes
    // the same way; UTF-8 would make two bytes of an accented one.
    scale.setCaracterPesoEstavel(p.CaracterEstab.toLatin1().toStdString());
    scale.setPosicaoInicioPeso(int16_t(p.PosicoesInicioPeso));
    scale.setTamanhoPeso(int16_t(p.TamanhoString));
    scale.setCasasDecimaisPeso(int16_t(p.NumeroDecimais));
    scale.setUtilizaEstabilizacaoBalanca(int16_t(p.UtilizaEstabilizacaoBalanca));
    scale.setQuantidadeVerificacoesPeso(int16_t(p.QuantidadeVerificacaoPeso));
    scale.setFormaEnvioPeso(int16_t(p.FormaEnvioPeso));
    scale.setPosicaoInicioIndicadorPesagem(int16_t(p.PosicaoInicioIndicadorPesagem));
    scale.setTamanhoIndicadorPesagem(int16_t(p.TamanhoIndicadorPesagem));
    scale.setProtocoloCapturaPeso(p.protocoloCapturaPeso);
    scale.setPosicaoSinalPeso(int16_t(p.PosicaoSinalPeso));
    // The whole text is passed, not its first character alone as with the stable mark, so several
    // characters can be given.
    scale.setCaracteresPesoNegativo(p.CaracterPesoNegativo.toLatin1().toStdString());
    scale.setDecimalSeparator(decimalSeparator);
}

} // namespace karvo::peripherals
