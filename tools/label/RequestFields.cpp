/*
 * Sets the fields of a TEtiqueta by name from text. A table maps names to setters, which are made
 * by one small factory per kind of value; a setter parses the text and either stores the result or
 * returns an error sentence and leaves the field as it was. SetRequestField looks up one name and
 * runs its setter, while SetRequestFields first turns JSON values into text, so both ways in obey
 * the same rules. An empty string or list as the result means success. RequestFieldNames reads the
 * same table, so a field is added in one place.
 */
#include "RequestFields.h"

#include <QDate>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <map>

namespace {

using Setter = std::function<QString(TEtiqueta &, const QString &)>;

QString invalid(const QString &value, const char *kind)
{
    return QStringLiteral("\"%1\" is not %2").arg(value, QLatin1String(kind));
}

// Other text than these four words is refused, the empty one included. The lambda holds a pointer
// to member rather than an address inside one request, so the same setter serves whatever request
// it is given.
Setter boolField(bool TEtiqueta::*f)
{
    return [f](TEtiqueta &e, const QString &v) {
        const QString t = v.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            e.*f = true;
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            e.*f = false;
        else
            return invalid(v, "true or false");
        return QString();
    };
}

// Decimals such as 12.5 and empty text are refused, not rounded or taken as 0.
template <typename Int>
Setter intField(Int TEtiqueta::*f)
{
    return [f](TEtiqueta &e, const QString &v) {
        bool ok = false;
        const qlonglong n = v.trimmed().toLongLong(&ok);
        // The number is read at 64 bits and compared with the limits of the member's type before
        // the cast, which alone would silently change it: for a 32-bit int, 3000000000 lies above
        // 2147483647 and is refused.
        if (!ok || n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max())
            return invalid(v, "a whole number in range");
        e.*f = Int(n);
        return QString();
    };
}

template <typename Float>
Setter floatField(Float TEtiqueta::*f)
{
    return [f](TEtiqueta &e, const QString &v) {
        bool ok = false;
        const double d = v.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return invalid(v, "a number");
        e.*f = Float(d);
        return QString();
    };
}

// Cannot fail and does not trim: 0012 keeps its zeros, blanks stay, and an empty value empties the
// field.
Setter textField(QString TEtiqueta::*f)
{
    return [f](TEtiqueta &e, const QString &v) {
        e.*f = v;
        return QString();
    };
}

// Tries the ISO date-time form first, then a date, which stands for midnight: 2024-05-10 becomes
// 00:00 of that day, local time. Unreadable text gives an invalid QDateTime, and the callers have
// to test for it.
QDateTime parseDateTime(const QString &v)
{
    QDateTime dt = QDateTime::fromString(v.trimmed(), Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(v.trimmed(), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

Setter dateTimeField(QDateTime TEtiqueta::*f)
{
    return [f](TEtiqueta &e, const QString &v) {
        const QDateTime dt = parseDateTime(v);
        // Empty text parses as invalid just as a wrong date does, but it is let through as the way
        // to clear the field, which then holds an invalid QDateTime.
        if (!dt.isValid() && !v.trimmed().isEmpty())
            return invalid(v, "a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
        e.*f = dt;
        return QString();
    };
}

// Null, a number, a date or else the text.
Setter variantField(QVariant TEtiqueta::*f)
{
    // The order of the tests decides the stored type. Numbers come before dates, so 20240510 is
    // stored as a number and 2024-05-10 as a date-time; 0012 becomes the number 12. Text shorter
    // than the ten characters of YYYY-MM-DD is not taken for a date. What fits no other case is
    // kept as untrimmed text, so this setter does not fail.
    return [f](TEtiqueta &e, const QString &v) {
        const QString t = v.trimmed();
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (t.isEmpty() || t == QLatin1String("null"))
            e.*f = QVariant();
        else if (ok && std::isfinite(d))
            e.*f = d;
        else if (const QDateTime dt = parseDateTime(t); dt.isValid() && t.size() >= 10)
            e.*f = dt;
        else
            e.*f = v;
        return QString();
    };
}

// The factory chosen for a name decides what the field accepts: one with the variant setter can be
// cleared to null, whereas a number or a switch refuses an empty value.
const std::map<QString, Setter> &fields()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::map<QString, Setter> table = {
        {QStringLiteral("geraLoteEntrada"), boolField(&TEtiqueta::geraLoteEntrada)},
        {QStringLiteral("geraProducaoAutomatica"), boolField(&TEtiqueta::geraProducaoAutomatica)},
        {QStringLiteral("validaTesteira"), boolField(&TEtiqueta::validaTesteira)},
        {QStringLiteral("seta2ViaImpressa"), boolField(&TEtiqueta::seta2ViaImpressa)},
        {QStringLiteral("idMotivoSegundaVia"), variantField(&TEtiqueta::idMotivoSegundaVia)},
        {QStringLiteral("validaPcPrdRastreabilidade"), boolField(&TEtiqueta::validaPcPrdRastreabilidade)},
        {QStringLiteral("atualizaPrateleira"), boolField(&TEtiqueta::atualizaPrateleira)},
        {QStringLiteral("usaSpoolImpressora"), boolField(&TEtiqueta::usaSpoolImpressora)},
        {QStringLiteral("imprimeTesteira"), boolField(&TEtiqueta::imprimeTesteira)},
        {QStringLiteral("utilizaRendimento"), boolField(&TEtiqueta::utilizaRendimento)},
        {QStringLiteral("OrdemProducaoGenerica"), boolField(&TEtiqueta::OrdemProducaoGenerica)},
        {QStringLiteral("qtdEtiquetas"), intField(&TEtiqueta::qtdEtiquetas)},
        {QStringLiteral("validaQtdMinima"), boolField(&TEtiqueta::validaQtdMinima)},
        {QStringLiteral("qtdPcMinima"), intField(&TEtiqueta::qtdPcMinima)},
        {QStringLiteral("validaQtdMaxima"), boolField(&TEtiqueta::validaQtdMaxima)},
        {QStringLiteral("qtdPcMaxima"), intField(&TEtiqueta::qtdPcMaxima)},
        {QStringLiteral("validaPesoMinimoMaximo"), boolField(&TEtiqueta::validaPesoMinimoMaximo)},
        {QStringLiteral("pesoMinimo"), floatField(&TEtiqueta::pesoMinimo)},
        {QStringLiteral("pesoMaximo"), floatField(&TEtiqueta::pesoMaximo)},
        {QStringLiteral("PreEtiquetaID"), floatField(&TEtiqueta::PreEtiquetaID)},
        {QStringLiteral("PreEtiquetaQtdePecas"), floatField(&TEtiqueta::PreEtiquetaQtdePecas)},
        {QStringLiteral("PreEtiquetasLeitura"), textField(&TEtiqueta::PreEtiquetasLeitura)},
        {QStringLiteral("origemProcessoLinha"), textField(&TEtiqueta::origemProcessoLinha)},
        {QStringLiteral("operacaoProcessoTela"), textField(&TEtiqueta::operacaoProcessoTela)},
        {QStringLiteral("sequencialProduto"), floatField(&TEtiqueta::sequencialProduto)},
        {QStringLiteral("codigoProduto"), textField(&TEtiqueta::codigoProduto)},
        {QStringLiteral("unidadeMedidaProduto"), textField(&TEtiqueta::unidadeMedidaProduto)},
        {QStringLiteral("tipoPrateleira"), textField(&TEtiqueta::tipoPrateleira)},
        {QStringLiteral("portaImpressora"), textField(&TEtiqueta::portaImpressora)},
        {QStringLiteral("qtdPC"), intField(&TEtiqueta::qtdPC)},
        {QStringLiteral("validaTara"), boolField(&TEtiqueta::validaTara)},
        {QStringLiteral("tara"), floatField(&TEtiqueta::tara)},
        {QStringLiteral("taraEmbalagem"), floatField(&TEtiqueta::taraEmbalagem)},
        {QStringLiteral("taraCaixa"), floatField(&TEtiqueta::taraCaixa)},
        {QStringLiteral("validaPeso"), boolField(&TEtiqueta::validaPeso)},
        {QStringLiteral("pesoLiquido"), floatField(&TEtiqueta::pesoLiquido)},
        {QStringLiteral("pesoBruto"), floatField(&TEtiqueta::pesoBruto)},
        {QStringLiteral("dataProducao"), dateTimeField(&TEtiqueta::dataProducao)},
        {QStringLiteral("dataImpressa"), dateTimeField(&TEtiqueta::dataImpressa)},
        {QStringLiteral("validarDataValidade"), boolField(&TEtiqueta::validarDataValidade)},
        {QStringLiteral("dataValidade"), dateTimeField(&TEtiqueta::dataValidade)},
        {QStringLiteral("dataAbate"), variantField(&TEtiqueta::dataAbate)},
        {QStringLiteral("dataCongelamento"), variantField(&TEtiqueta::dataCongelamento)},
        {QStringLiteral("sexo"), variantField(&TEtiqueta::sexo)},
        {QStringLiteral("producao"), intField(&TEtiqueta::producao)},
        {QStringLiteral("reimpressao"), intField(&TEtiqueta::reimpressao)},
        {QStringLiteral("reprocessamento"), intField(&TEtiqueta::reprocessamento)},
        {QStringLiteral("tipoMovimento"), floatField(&TEtiqueta::tipoMovimento)},
        {QStringLiteral("especieMovimento"), textField(&TEtiqueta::especieMovimento)},
        {QStringLiteral("numeroCaixa"), textField(&TEtiqueta::numeroCaixa)},
        {QStringLiteral("codigoSif"), textField(&TEtiqueta::codigoSif)},
        {QStringLiteral("numeroLote"), floatField(&TEtiqueta::numeroLote)},
        {QStringLiteral("idParametroLote"), floatField(&TEtiqueta::idParametroLote)},
        {QStringLiteral("idLocalProducao"), variantField(&TEtiqueta::idLocalProducao)},
        {QStringLiteral("tipoEmbalagem"), variantField(&TEtiqueta::tipoEmbalagem)},
        {QStringLiteral("idOrdemVenda"), variantField(&TEtiqueta::idOrdemVenda)},
        {QStringLiteral("sequencialPedido"), variantField(&TEtiqueta::sequencialPedido)},
        {QStringLiteral("idTabelaPcp"), variantField(&TEtiqueta::idTabelaPcp)},
        {QStringLiteral("idItemTabelaPcp"), variantField(&TEtiqueta::idItemTabelaPcp)},
        {QStringLiteral("idLoteAnteriorRep"), variantField(&TEtiqueta::idLoteAnteriorRep)},
        {QStringLiteral("cracha"), textField(&TEtiqueta::cracha)},
        {QStringLiteral("idCarcacaPesagem"), variantField(&TEtiqueta::idCarcacaPesagem)},
        {QStringLiteral("idLoteEntrada"), variantField(&TEtiqueta::idLoteEntrada)},
        {QStringLiteral("banda"), intField(&TEtiqueta::banda)},
        {QStringLiteral("idLinhaProducao"), floatField(&TEtiqueta::idLinhaProducao)},
        {QStringLiteral("codigoEmpresa"), variantField(&TEtiqueta::codigoEmpresa)},
        {QStringLiteral("validaIdiomaProduto"), boolField(&TEtiqueta::validaIdiomaProduto)},
        {QStringLiteral("idIdioma"), variantField(&TEtiqueta::idIdioma)},
        {QStringLiteral("idLayoutImpressao"), floatField(&TEtiqueta::idLayoutImpressao)},
        {QStringLiteral("idLayoutImpressaoSecundaria"), floatField(&TEtiqueta::idLayoutImpressaoSecundaria)},
        {QStringLiteral("imprimeCodigoFabricaCodBar"), boolField(&TEtiqueta::imprimeCodigoFabricaCodBar)},
        {QStringLiteral("codigoFabricaCodBar"), textField(&TEtiqueta::codigoFabricaCodBar)},
        {QStringLiteral("codigoCliente"), variantField(&TEtiqueta::codigoCliente)},
        {QStringLiteral("codigoProdutoSimilar"), variantField(&TEtiqueta::codigoProdutoSimilar)},
        {QStringLiteral("sequencialProdutoSimilar"), variantField(&TEtiqueta::sequencialProdutoSimilar)},
        {QStringLiteral("idPallet"), variantField(&TEtiqueta::idPallet)},
        {QStringLiteral("idGancheira"), variantField(&TEtiqueta::idGancheira)},
        {QStringLiteral("atualizaLoteAbate"), intField(&TEtiqueta::atualizaLoteAbate)},
        {QStringLiteral("nomeTerminal"), textField(&TEtiqueta::nomeTerminal)},
        {QStringLiteral("pesoPadraoReal"), floatField(&TEtiqueta::pesoPadraoReal)},
        {QStringLiteral("utilizaProcessoProducao"), boolField(&TEtiqueta::utilizaProcessoProducao)},
        {QStringLiteral("idProcesso"), floatField(&TEtiqueta::idProcesso)},
        {QStringLiteral("agruparProcesso"), textField(&TEtiqueta::agruparProcesso)},
        {QStringLiteral("qtdeVara"), floatField(&TEtiqueta::qtdeVara)},
        {QStringLiteral("idRecipienteIndustrial"), floatField(&TEtiqueta::idRecipienteIndustrial)},
        {QStringLiteral("taraTotalVara"), floatField(&TEtiqueta::taraTotalVara)},
        {QStringLiteral("pesoRecipiente"), floatField(&TEtiqueta::pesoRecipiente)},
        {QStringLiteral("rastreabilidade"), textField(&TEtiqueta::rastreabilidade)},
        {QStringLiteral("setaImpressaoClassificacaoFinalRastreabilidade"),
         boolField(&TEtiqueta::setaImpressaoClassificacaoFinalRastreabilidade)},
        {QStringLiteral("codigoBarrasEtiquetaInterna"), textField(&TEtiqueta::codigoBarrasEtiquetaInterna)},
        {QStringLiteral("idRecepcaoOrigem"), variantField(&TEtiqueta::idRecepcaoOrigem)},
        {QStringLiteral("idRastreioOrigem"), variantField(&TEtiqueta::idRastreioOrigem)},
        {QStringLiteral("etiquetaRetornoMateriaPrima"), boolField(&TEtiqueta::etiquetaRetornoMateriaPrima)},
        {QStringLiteral("pesoRetornoMateriaPrima"), floatField(&TEtiqueta::pesoRetornoMateriaPrima)},
        {QStringLiteral("qtdeEtiquetaRetorno"), floatField(&TEtiqueta::qtdeEtiquetaRetorno)},
    };
    return table;
}

} // namespace

// The name has to match the table exactly, case included: qtdpc does not find qtdPC. An unknown
// name is an error, so that a typing slip does not leave the intended field unset without notice.
QString SetRequestField(TEtiqueta &etq, const QString &name, const QString &value)
{
    const auto it = fields().find(name);
    if (it == fields().end())
        return QStringLiteral("%1: no such request field").arg(name);
    // A setter does not know which name it belongs to, so the name is put in front here: qtdPC
    // with the value x gives qtdPC: "x" is not a whole number in range.
    const QString error = it->second(etq, value);
    return error.isEmpty() ? QString() : name + QStringLiteral(": ") + error;
}

// Goes through the whole object and collects the errors instead of stopping at the first. Fields
// already accepted stay set when others fail, so the caller has to drop the request if the list is
// not empty, as main does.
QStringList SetRequestFields(TEtiqueta &etq, const QJsonObject &values)
{
    QStringList errors;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonValue v = it.value();
        // Stays empty for a JSON null, and the field's setter decides what that means: a text is
        // emptied, a date or variant is cleared, a number or switch reports an error.
        QString text;
        // Numbers are written with 17 significant digits, enough for the setter to parse back the
        // same double. The default of six would turn 1234567 into 1.23457e+06, which intField
        // refuses. A whole value gets no decimal point, so 3.0 reaches an integer field as 3. A
        // JSON true arrives as the word true, which integer fields refuse.
        if (v.isBool())
            text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (v.isDouble())
            text = QString::number(v.toDouble(), 'g', 17);
        else if (v.isString())
            text = v.toString();
        else if (!v.isNull()) {
            // Without the continue, an object or array would go on as empty text and could clear
            // the field as null does.
            errors << it.key() + QStringLiteral(": objects and arrays are not request values");
            continue;
        }
        if (const QString error = SetRequestField(etq, it.key(), text); !error.isEmpty())
            errors << error;
    }
    return errors;
}

QStringList RequestFieldNames()
{
    QStringList names;
    // The names come in the map's order, by character code, not in the order they are written in
    // the table; capitals therefore come first, with OrdemProducaoGenerica ahead of
    // atualizaLoteAbate.
    for (const auto &[name, setter] : fields())
        names << name;
    return names;
}
