// Refreshing part of an open query from another query over the same columns: only the rows of
// the key and their neighbours in the order are read, so a refresh costs the same whatever the
// number of rows the query holds.

#include "platform/db/Query.h"

#include "platform/db/Query_p.h"

#include <algorithm>

namespace karvo::db {

namespace {

// Ordering of two values of one column; a null is greater than any value.
int compareForOrder(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? 1 : -1);
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    return QString::compare(a.toString(), b.toString());
}

} // namespace

void Query::invalidateKeyIndex()
{
    m_keyIndex.reset();
}

// Every row's key, read from the server's text where the row is as read.
void Query::indexKeys(int column)
{
    auto index = std::make_unique<KeyIndex>();
    index->column = column;
    const DataType type = m_result->columns[column].type;
    index->numeric = type == DataType::Float || type == DataType::Integer;
    PGresult *res = m_result->result.get();
    const auto count = [&](int base) {
        if (PQgetisnull(res, base, column))
            ++index->nulls;
        else if (index->numeric)
            ++index->numbers[parseFloat(PQgetvalue(res, base, column), PQgetlength(res, base, column))];
        else
            ++index->texts[QString::fromUtf8(PQgetvalue(res, base, column), PQgetlength(res, base, column))];
    };
    if (m_rowsAsRead) {
        index->numbers.reserve(m_rowsRead);
        for (int r = 0; r < m_rowsRead; ++r)
            count(r);
    } else {
        for (const Row &row : m_rows) {
            if (row.base >= 0 && row.current.empty() && row.old.empty())
                count(row.base);
            else
                ++index->countOf(rowValue(row, column));
        }
    }
    m_keyIndex = std::move(index);
}

void Query::replaceRows(const QString &keyField, const QVariant &key, const Query &source, const QString &orderField,
                        Qt::SortOrder order)
{
    if (m_state != State::Browse || !source.isActive())
        throw DatabaseError(QStringLiteral("replaceRows: both queries must be open and not being edited"));
    if (updatesPending())
        throw DatabaseError(QStringLiteral("replaceRows: the query has pending changes"));
    const int cols = fieldCount();
    bool sameColumns = source.fieldCount() == cols;
    for (int c = 0; sameColumns && c < cols; ++c)
        sameColumns = fieldName(c).compare(source.fieldName(c), Qt::CaseInsensitive) == 0;
    if (!sameColumns)
        throw DatabaseError(QStringLiteral("replaceRows: the source's columns differ"));
    const int keyCol = fieldIndex(keyField);
    const int orderCol = fieldIndex(orderField);
    if (keyCol < 0 || orderCol < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(keyCol < 0 ? keyField : orderField));
    keepRows();
    // No pending change: no row is deleted, and position r is m_rows[r].

    if (!m_keyIndex || m_keyIndex->column != keyCol)
        indexKeys(keyCol);
    KeyIndex &index = *m_keyIndex;

    const int sign = order == Qt::DescendingOrder ? -1 : 1;
    // The first position from `from` whose row does not come before a row ordered by at (the
    // rows from there on are in order).
    const auto lowerBound = [&](size_t from, const QVariant &at) {
        size_t lo = from;
        size_t hi = m_rows.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (sign * compareForOrder(rowValue(m_rows[mid], orderCol), at) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };

    // The rows of the key: looked for where the source's rows go (a row keeps its place in the
    // order when its order value did not change), then, for any still missing, everywhere.
    std::vector<QVariant> sourceOrder;
    sourceOrder.reserve(size_t(source.recordCount()));
    for (int r = 0; r < source.recordCount(); ++r)
        sourceOrder.push_back(source.valueAt(r, orderCol));
    const int wanted = index.countOf(key);
    std::vector<size_t> found;
    for (const QVariant &at : sourceOrder) {
        for (size_t p = lowerBound(0, at); p < m_rows.size() && int(found.size()) < wanted; ++p) {
            const QVariant here = rowValue(m_rows[p], orderCol);
            if (compareForOrder(here, at) != 0)
                break;
            if (index.same(rowValue(m_rows[p], keyCol), key) && std::find(found.begin(), found.end(), p) == found.end())
                found.push_back(p);
        }
    }
    if (int(found.size()) < wanted) {
        for (size_t p = 0; p < m_rows.size(); ++p)
            if (index.same(rowValue(m_rows[p], keyCol), key) && std::find(found.begin(), found.end(), p) == found.end())
                found.push_back(p);
    }

    std::sort(found.begin(), found.end(), std::greater<>());
    for (const size_t p : found) {
        emit rowsAboutToBeRemoved(int(p), int(p));
        --index.countOf(rowValue(m_rows[p], keyCol));
        m_rows.erase(m_rows.begin() + qsizetype(p));
        emit rowsRemoved(int(p), int(p));
    }
    // The source's rows keep their own order and go ahead of rows with the same value.
    size_t from = 0;
    for (int r = 0; r < source.recordCount(); ++r) {
        std::vector<QVariant> values;
        values.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c)
            values.push_back(source.valueAt(r, c));
        const size_t at = lowerBound(from, sourceOrder[size_t(r)]);
        emit rowsAboutToBeInserted(int(at), int(at));
        ++index.countOf(values[size_t(keyCol)]);
        Row row;
        row.old = std::move(values);
        m_rows.insert(m_rows.begin() + qsizetype(at), std::move(row));
        emit rowsInserted(int(at), int(at));
        from = at + 1;
    }
    m_current = -2; // so that the move below always reports the new current row
    setCurrent(0);
}

} // namespace karvo::db
