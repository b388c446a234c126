/*
 * Keeps the station's texts in one constant table, a row per text with its key, its translator
 * identifier and its wording in Portuguese, Spanish and English. One function loads the whole
 * table into a translator; the other two scan it for a single key and return the wording in one
 * language or the identifier. They share nothing but the table, which does not change, so they
 * need no order of calls. Placeholders such as %1 go out unfilled, for the caller to replace.
 */
#include "station/PesagemDIFTextos.h"

#include "platform/lang/LanguageDispatcher.h"

#include <QString>

namespace {

struct Entrada
{
    // The lookups compare this key and ignore a row's position, so the table need not follow the
    // order of the enum.
    TextoEstacao texto;
    const char *id;
    const char *pt;
    const char *es;
    const char *en;
};

// A TextoEstacao value without a row here still compiles, and the lookups then return an empty
// text. The three wordings of a row must use the same placeholder numbers with the same meaning,
// because the caller fills them without knowing the language.
const Entrada kTextos[] = {
    {TextoEstacao::RegistradaFalhouDepois, "IDS_0",
     "A pesagem FOI registrada (banda %1, %2 kg). Falhou depois do registro: %3.\nNão pese esta banda "
     "novamente.\n\n%4",
     "El pesaje FUE registrado (banda %1, %2 kg). Falló después del registro: %3.\nNo pese esta media canal "
     "de nuevo.\n\n%4",
     "The weighing WAS recorded (half %1, %2 kg). This failed after it: %3.\nDo not weigh this half "
     "again.\n\n%4"},
    {TextoEstacao::LinhaRegistradaFalhouDepois, "IDS_1", "Pesagem registrada - falha após o registro",
     "Pesaje registrado - falla después del registro", "Weighing recorded - failure after recording"},
    {TextoEstacao::PassoEntrega, "IDS_2", "o início da entrega dos relatórios e da etiqueta",
     "el inicio de la entrega de los informes y de la etiqueta", "starting to deliver the reports and the label"},
    {TextoEstacao::PassoReleitura, "IDS_4", "a leitura da tela", "la lectura de la pantalla",
     "reading the screen again"},
    {TextoEstacao::RetireEPendure, "IDS_5", "Retire a banda e pendure-a de novo",
     "Retire la media canal y cuélguela de nuevo", "Take the half off and hang it again"},
    {TextoEstacao::BalancaSemLeitura, "IDS_6", "Balança conectada - sem leitura",
     "Balanza conectada - sin lectura", "Scale connected - no reading"},
    {TextoEstacao::PesagemRegistrada, "IDS_7", "PESAGEM REGISTRADA", "PESAJE REGISTRADO",
     "WEIGHING RECORDED"},
    {TextoEstacao::DetalheEstorno, "IDS_8", "Carcaça: lote %1, seq. %2 - banda %3 - %4 kg - pesada às %5",
     "Canal: lote %1, sec. %2 - banda %3 - %4 kg - pesada a las %5",
     "Carcass: lot %1, seq. %2 - half %3 - %4 kg - weighed at %5"},
    {TextoEstacao::EstornoMudou, "IDS_9",
     "A última pesagem mudou enquanto a pergunta estava aberta: nada foi estornado. Pressione Estornar "
     "novamente.",
     "El último pesaje cambió mientras la pregunta estaba abierta: nada fue revertido. Presione Estornar de "
     "nuevo.",
     "The last weighing changed while the question was open: nothing was reversed. Press Estornar again."},
    {TextoEstacao::PesoEstavel, "IDS_10", "Peso Estável..", "Peso Estable..", "Weight Stable.."},
    {TextoEstacao::PesoNegativo, "IDS_11", "Peso negativo - zere a balança",
     "Peso negativo - ponga la balanza a cero", "Negative weight - zero the scale"},
    {TextoEstacao::SemLeitura, "IDS_12", "Sem leitura da balança..", "Sin lectura de la balanza..",
     "No reading from the scale.."},
    {TextoEstacao::LocalizandoCodigo, "IDS_13", "Localizando a etiqueta..", "Localizando la etiqueta..",
     "Looking up the code.."},
    {TextoEstacao::CarregandoParametros, "IDS_14", "Carregando os parâmetros de pesagem..",
     "Cargando los parámetros de pesaje..", "Loading the weighing parameters.."},
    {TextoEstacao::AguardandoBanco, "IDS_15", "Aguardando o banco de dados..", "Esperando la base de datos..",
     "Waiting for the database.."},
    {TextoEstacao::LeituraRepetida, "IDS_16", "Leitura repetida da mesma etiqueta ignorada",
     "Lectura repetida de la misma etiqueta ignorada", "Repeated read of the same code ignored"},
};

} // namespace

void AdicionaTextosEstacao(karvo::lang::Translator &translator)
{
    // The list order, Portuguese, Spanish, English, matches language numbers 1, 2 and 3 of
    // TextoEstacaoEm. The wordings hold accented letters and are decoded as UTF-8.
    for (const Entrada &e : kTextos)
        translator.addMessage(QString::fromLatin1(e.id),
                              {QString::fromUtf8(e.pt), QString::fromUtf8(e.es), QString::fromUtf8(e.en)});
}

QString TextoEstacaoEm(TextoEstacao texto, int idioma)
{
    // Portuguese is the last branch and not a test of its own, so 1, 0 or 7 all give the
    // Portuguese wording.
    for (const Entrada &e : kTextos)
        if (e.texto == texto)
            return QString::fromUtf8(idioma == karvo::lang::kSpanish   ? e.es
                                     : idioma == karvo::lang::kEnglish ? e.en
                                                                       : e.pt);
    return {};
}

// The result points to a string literal: it lives as long as the program and must not be freed. An
// unlisted text gives "", so the caller does not have to test for null.
const char *IdTextoEstacao(TextoEstacao texto)
{
    for (const Entrada &e : kTextos)
        if (e.texto == texto)
            return e.id;
    return "";
}
