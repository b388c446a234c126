#pragma once

// Old-style layouts: records and fields compiled into one SELECT around the layout's data
// SQL, and the rows of that statement turned into label text.

#include "platform/db/Param.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// One field of an old-style record, as read from the layout tables.
struct CampoLayout
{
    int ordemRegistro = 0;
    bool fixo = false;          // FIXO = 1: fixed-width fields
    QString tipo;               // "V" column, "U" column holding hexadecimal UTF-16, other: constant
    QVariant formato;
    QVariant tamanho;
    QString conteudo;           // the constant, or the data column's name
    bool eliminaEspaco = false; // trim instead of pad
};

// A column of the data statement: its name as the statement returns it and its type.
struct ColunaDados
{
    QString nome;
    karvo::db::DataType tipo = karvo::db::DataType::Unknown;
};

// The SELECT-list expression of one field (empty when a column field's column is missing or
// of another type). Numbers come out with a decimal comma and a group point. *unicode is set
// for a "U" field.
QString montaCampoLayout(const CampoLayout &campo, const std::vector<ColunaDados> &colunas, bool *unicode);

// The compiled statement: the expressions (joined as the SELECT list) around the data SQL.
QString MontaSqlLayoutAntigo(const QStringList &expressoes, const QString &sqlDados);

// One row of the compiled statement: column names and their values as text.
using LinhaCompilada = std::vector<std::pair<QString, QString>>;

// Label lines of a layout without Unicode fields: per row, consecutive columns of one record
// (the name up to the first "_") are joined into one line; each line is trimmed.
QStringList LinhasLayoutAntigo(const std::vector<LinhaCompilada> &linhas);

// The text of a Unicode layout: every value of every row, joined; columns whose name contains
// "UNICODE" are read as hexadecimal UTF-16.
QString TextoLayoutUnicode(const std::vector<LinhaCompilada> &linhas);
