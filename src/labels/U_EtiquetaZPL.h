#pragma once

// Labels whose layout is a printer-language template stored in the database: named, typed
// parameter values, the template filler, and the routines that send one finished label text
// to a printer destination.

#include "platform/db/Param.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace karvo::db {
class Database;
}

struct TParametrosEtiqueta
{
    QString nome;
    QVariant valor;
    karvo::db::DataType tipoDados = karvo::db::DataType::String;
};
using PParametrosEtiqueta = TParametrosEtiqueta *;

// Owns its records; names need not be unique, lookups return the first match.
class TParametrosEtiquetaList
{
public:
    int Add(std::unique_ptr<TParametrosEtiqueta> item);
    int Add(const QString &nome, karvo::db::DataType tipo, const QVariant &valor);
    PParametrosEtiqueta Get(int index) const { return m_items.at(size_t(index)).get(); }
    PParametrosEtiqueta operator[](int index) const { return Get(index); }
    // The first record whose name, upper-cased, equals nome upper-cased; nullptr when none.
    PParametrosEtiqueta GetParam(const QString &nome) const;
    int Count() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_items;
};

// Fills the placeholders of one column in a label text: "<<NOME>>" with the value as text,
// then "<<UNICODE NOME>>" with the value read as hexadecimal UTF-16. Each kind is replaced only
// when the text holds it written exactly as the column's name (case-sensitive test); the
// replacement then takes every occurrence in any letter case. The value is placed as data of
// the template (PlaceZplValue): it throws ZplCommandInValue for printer commands that cannot
// be escaped where the placeholder stands. Returns true when a Unicode placeholder was filled.
bool PreencheCampoEtiqueta(QString &texto, const QString &nome, const QVariant &valor);

// Gives param the record's type, then its value. Throws when the value does not convert.
void AtribuiParametroEtiqueta(karvo::db::Param &param, const TParametrosEtiqueta &rec);

// Prints one label per row of the layout's data SQL (or of SQL when given) to Porta, with the
// template of the station's printer resolution (Resolucao when given). The statements run on
// db (the module's connection "Data_Base" when null). Raises ErroEtiqueta on any failure.
bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList &Parametros, const QString &Porta, const QString &SQL,
                        const QString &Resolucao, double IdLayout, karvo::db::Database *db = nullptr);

// Sends one finished label text (UTF-8, followed by CR LF) to Porta. A text of blanks is not sent.
// Raises ErroEtiqueta("Problemas ao abrir conexão com a porta ...") on any failure.
void EnviaDadosImpressora(const QString &Dados, const QString &Porta, bool Unicode);

// Sends Dados (UTF-8) as one raw spooler document to the first queue whose name contains
// NomeImpressora. Raises karvo::print::PrintError when no queue matches or the spooler fails.
void ImprimeSpoolRAW(const QString &NomeImpressora, const QString &Dados);

// The text of a layout id in messages.
QString TextoIdLayout(double id);
