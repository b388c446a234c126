#pragma once

// Column-to-JSON mappings: which column of the caller's dataset feeds which member of a
// request body, and as what kind of JSON value; and the two body builders.

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace karvo::db {
class Query;
}

namespace karvo::integration {

enum class TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

class TDeDadosParaJSON
{
public:
    TDeDadosParaJSON(const QString &ANomeColunaDataSet, const QString &ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon)
        : FNomeColunaDataSet(ANomeColunaDataSet), FNomeColunaAPI(ANomeColunaAPI), FTipoDoCampoJSON(ATipoDoCampoJSon)
    {}

    const QString &NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void setNomeColunaDataSet(const QString &v) { FNomeColunaDataSet = v; }
    const QString &NomeColunaAPI() const { return FNomeColunaAPI; }
    void setNomeColunaAPI(const QString &v) { FNomeColunaAPI = v; }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void setTipoDoCampoJSON(TJSONTipoCampo v) { FTipoDoCampoJSON = v; }

private:
    QString FNomeColunaDataSet;
    QString FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// A mapping list: entries keyed by their dataset column name, in insertion order, keys looked
// up without regard to case. The list owns its entries.
class TMapeamentoDadosParaJSON
{
public:
    void AddObject(const QString &key, std::unique_ptr<TDeDadosParaJSON> entry);
    // Adds an entry keyed by its dataset column name.
    void Add(const QString &coluna, const QString &membro, TJSONTipoCampo tipo);

    int Count() const { return int(m_entries.size()); }
    const QString &Key(int i) const { return m_entries[size_t(i)].first; }
    const TDeDadosParaJSON &Entry(int i) const { return *m_entries[size_t(i)].second; }
    int IndexOf(const QString &key) const; // -1 when absent

private:
    std::vector<std::pair<QString, std::unique_ptr<TDeDadosParaJSON>>> m_entries;
    QHash<QString, int> m_index; // upper-cased key -> first position
};

// The JSON object text of the dataset's current record; empty when there is no dataset. With
// ComArray the member "notas_fiscais" holds the JSON array read from AArrayExtra (a text that
// is not a JSON array fails).
QString MontaJSONRegistro(db::Query *ADataSet, const TMapeamentoDadosParaJSON &ALista,
                          const QString &AArrayExtra = QString(), bool AComArray = false);

// The JSON array text of every record of the dataset, from the first; leaves it at its end.
// Empty when there is no dataset.
QString MontaJSONLista(db::Query *ADataSet, const TMapeamentoDadosParaJSON &ALista);

} // namespace karvo::integration
