/*
 * Turns dataset records into JSON text under the control of a mapping list. Each entry names a
 * column, the member it feeds and the kind of value to write; recordObject walks the entries for
 * the record the dataset stands on, converting found columns and filling in defaults for absent
 * ones. MontaJSONRegistro writes that one object, while MontaJSONLista moves through the whole
 * dataset and writes an array.
 */
#include "integration/UDeDadosParaJSON.h"

#include "integration/Integracao.h"
#include "platform/db/Query.h"
#include "platform/json/Json.h"

namespace karvo::integration {

void TMapeamentoDadosParaJSON::AddObject(const QString &key, std::unique_ptr<TDeDadosParaJSON> entry)
{
    const QString upper = key.toUpper();
    // The index keeps the first position of a key, but the entry is stored regardless. After
    // adding "Peso" and then "PESO", Count is 2, IndexOf gives 0 for both spellings, and
    // recordObject processes both entries.
    if (!m_index.contains(upper))
        m_index.insert(upper, int(m_entries.size()));
    m_entries.emplace_back(key, std::move(entry));
}

void TMapeamentoDadosParaJSON::Add(const QString &coluna, const QString &membro, TJSONTipoCampo tipo)
{
    AddObject(coluna, std::make_unique<TDeDadosParaJSON>(coluna, membro, tipo));
}

int TMapeamentoDadosParaJSON::IndexOf(const QString &key) const
{
    return m_index.value(key.toUpper(), -1);
}

namespace {

using json::Value;

// A date column read as a date-time; a text column is read in ISO or the short date format.
QDateTime dateTimeOf(const db::Field &f)
{
    if (f.type() == db::DataType::String) {
        const QString t = f.asString().trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // The formats are tried in turn, and an invalid QDate makes an invalid QDateTime, which
        // leads to the next attempt. A text with only a date becomes midnight of that day.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        if (!dt.isValid())
            throw IntegrationError(QStringLiteral("'%1' is not a valid date").arg(t));
        return dt;
    }
    return f.asDateTime();
}

Value columnValue(const db::Field &f, TJSONTipoCampo kind)
{
    switch (kind) {
    case TJSONTipoCampo::tpString:
        return Value(f.asString());
    case TJSONTipoCampo::tpNumeric:
        // Only 32-bit and narrower integer columns give a plain integer; a bigint is a decimal.
        if (f.type() == db::DataType::Integer && f.serverSize() > 0 && f.serverSize() <= 4)
            return Value(f.asInteger());
        return Value(json::Decimal{f.asFloat()});
    case TJSONTipoCampo::tpInteger:
        return Value(f.asInteger());
    case TJSONTipoCampo::tpBoolean:
        return Value(f.asBoolean());
    case TJSONTipoCampo::tpDate:
        // Null and blank columns end here, before dateTimeOf, which would throw on a blank text.
        if (f.isNull() || f.asString().trimmed().isEmpty())
            return Value();
        return Value(dateTimeOf(f).date().toString(QStringLiteral("yyyy-MM-dd")));
    case TJSONTipoCampo::tpDateTime:
        if (f.isNull() || f.asString().trimmed().isEmpty())
            return Value();
        // Milliseconds always take three digits and no time zone is written, so half past eight
        // gives a time part of 08:30:00.000.
        return Value(dateTimeOf(f).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    case TJSONTipoCampo::tpMoney:
        break;
    }
    return Value();
}

// Used when the dataset lacks the column altogether, not when the column is null. Text, boolean
// and number kinds get an empty string, false or 0; dates get an empty Value.
Value missingValue(TJSONTipoCampo kind)
{
    switch (kind) {
    case TJSONTipoCampo::tpString: return Value(QString());
    case TJSONTipoCampo::tpBoolean: return Value(false);
    case TJSONTipoCampo::tpNumeric:
    case TJSONTipoCampo::tpInteger: return Value(0);
    default: return Value();
    }
}

json::Object recordObject(db::Query &ds, const TMapeamentoDadosParaJSON &list)
{
    json::Object o;
    for (int i = 0; i < list.Count(); ++i) {
        const TDeDadosParaJSON &entry = list.Entry(i);
        const TJSONTipoCampo kind = entry.TipoDoCampoJSON();
        if (kind == TJSONTipoCampo::tpMoney)
            continue; // money columns are not sent
        // An absent column is not an error: its member is still written, with the default for its
        // kind.
        const std::optional<db::Field> field = ds.findField(entry.NomeColunaDataSet());
        o.set(entry.NomeColunaAPI(), field ? columnValue(*field, kind) : missingValue(kind));
    }
    return o;
}

} // namespace

QString MontaJSONRegistro(db::Query *ADataSet, const TMapeamentoDadosParaJSON &ALista, const QString &AArrayExtra,
                          bool AComArray)
{
    // Without a dataset the result is an empty string, not the text of an empty object.
    if (!ADataSet)
        return {};
    json::Object o = recordObject(*ADataSet, ALista);
    if (AComArray) {
        QString error;
        std::optional<Value> extra = json::parse(AArrayExtra, &error);
        // Valid JSON of another type, such as an object, is refused too. The message then quotes
        // the input if the parser left no error text.
        if (!extra || !extra->isArray())
            throw IntegrationError(QStringLiteral("Texto não é um array JSON: %1").arg(error.isEmpty() ? AArrayExtra : error));
        o.set(QStringLiteral("notas_fiscais"), std::move(*extra));
    }
    return json::write(Value(std::move(o)));
}

QString MontaJSONLista(db::Query *ADataSet, const TMapeamentoDadosParaJSON &ALista)
{
    if (!ADataSet)
        return {};
    json::Array items;
    // Rewinds first, so the caller's position does not matter and is not restored. A dataset
    // without records gives an empty array.
    ADataSet->first();
    while (!ADataSet->eof()) {
        items.push_back(Value(recordObject(*ADataSet, ALista)));
        ADataSet->next();
    }
    return json::write(Value(std::move(items)));
}

} // namespace karvo::integration
