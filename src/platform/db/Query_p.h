#pragma once

// What a query holds of the server's answer (its columns, the result read lazily) and the rows
// it keeps of its own once any changes; shared by the query's source files (Query.cpp,
// QueryFields.cpp, QueryUpdates.cpp, QueryReplaceRows.cpp) and by no one else.

#include "platform/db/Exec.h"
#include "platform/db/LocalDateTimes.h"
#include "platform/db/Query.h"
#include "platform/db/Request.h"
#include "platform/db/RowValues.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

#include <libpq-fe.h>

namespace karvo::db {

// The columns of an answer: names, types and the index by name. A query keeps them from one open
// to the next while its answers bring the same columns, so that reopening a statement builds
// no names nor index again.
struct ColumnSet
{
    struct Column
    {
        DataType type;
        bool zoned; // a date-time with time zone
    };
    std::vector<QByteArray> serverNames; // as the server sent them
    std::vector<Oid> oids;
    QStringList names;
    std::vector<Column> columns;
    QHash<QString, int> index; // upper-cased name -> first column of that name
    // Names as callers spelt them -> column, so that a name asked for again is found without
    // upper-casing it; only names of columns, and a bounded number of spellings.
    mutable QHash<QString, int> spellings;

    explicit ColumnSet(const PGresult *res)
    {
        const int cols = PQnfields(res);
        serverNames.reserve(size_t(cols));
        oids.reserve(size_t(cols));
        names.reserve(cols);
        columns.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c) {
            serverNames.emplace_back(PQfname(res, c));
            const QString name = QString::fromUtf8(serverNames.back());
            names << name;
            const Oid oid = PQftype(res, c);
            oids.push_back(oid);
            columns.push_back({dataTypeOfOid(oid), isZonedOid(oid)});
        }
        for (int c = cols - 1; c >= 0; --c)
            index.insert(names[c].toUpper(), c); // the first column of a name wins
    }

    bool describes(const PGresult *res) const
    {
        const int cols = PQnfields(res);
        if (size_t(cols) != oids.size())
            return false;
        for (int c = 0; c < cols; ++c)
            if (PQftype(res, c) != oids[size_t(c)] || serverNames[size_t(c)] != PQfname(res, c))
                return false;
        return true;
    }

    int find(const QString &name) const
    {
        const auto known = spellings.constFind(name);
        if (known != spellings.cend())
            return *known;
        const int c = index.value(name.toUpper(), -1);
        if (c >= 0 && spellings.size() < 4 * names.size() + 16)
            spellings.insert(name, c);
        return c;
    }
};

// The server's answer to an open: the raw result, read lazily, and its columns.
struct ResultData
{
    ResultPtr result;
    std::shared_ptr<const ColumnSet> columnSet;
    const ColumnSet::Column *columns; // the set's, read at every field
    int columnCount;
    // Reading is const for the query's callers; the builder only remembers a day's offset.
    mutable LocalDateTimes localTimes;

    ResultData(ResultPtr res, std::shared_ptr<const ColumnSet> set)
        : result(std::move(res)), columnSet(std::move(set)), columns(columnSet->columns.data()),
          columnCount(int(columnSet->columns.size()))
    {
    }

    QVariant value(int row, int column) const
    {
        PGresult *r = result.get();
        if (PQgetisnull(r, row, column))
            return QVariant();
        const ColumnSet::Column &c = columns[column];
        return convertValue(PQgetvalue(r, row, column), PQgetlength(r, row, column), c.type, c.zoned, &localTimes);
    }
};

struct Query::Row
{
    int base = -1;                 // row of the server's result; -1 for a row made here
    UpdateStatus status = UpdateStatus::Unmodified;
    RowValues current;             // values when changed here (empty: as read)
    RowValues old;                 // values taken as the row's original after commitUpdates
};

// How many rows hold each value of one column (kept rows and rows as read alike), so that a
// refresh of the rows of one value knows how many it must find without reading every row.
// Values are told apart as the column's type compares them: numbers by their value, other
// values by their text.
struct KeyIndex
{
    int column = -1;
    bool numeric = false;
    QHash<double, int> numbers;
    QHash<QString, int> texts;
    int nulls = 0;

    int &countOf(const QVariant &v)
    {
        if (v.isNull())
            return nulls;
        return numeric ? numbers[v.toDouble()] : texts[v.toString()];
    }
    bool same(const QVariant &a, const QVariant &b) const
    {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull();
        return numeric ? a.toDouble() == b.toDouble() : a.toString() == b.toString();
    }
};

inline bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

} // namespace karvo::db
