// Refreshing part of an open query from another query over the same columns.

#include "platform/db/Query.h"

#include "platform/db/Query_p.h"

#include <algorithm>
#include <iterator>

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

    // Compared by value (a day's grid has thousands of rows: no text formatting per row).
    std::erase_if(m_rows, [&](const Row &row) {
        const QVariant v = rowValue(row, keyCol);
        if (v.isNull() || key.isNull())
            return v.isNull() == key.isNull();
        const QPartialOrdering o = QVariant::compare(v, key);
        return o == QPartialOrdering::Unordered ? sameValue(v, key) : o == QPartialOrdering::Equivalent;
    });
    // Both lists are in order: merge them, the source's rows keeping their own order and going
    // ahead of rows with the same value.
    const int sign = order == Qt::DescendingOrder ? -1 : 1;
    std::vector<Row> merged;
    merged.reserve(m_rows.size() + size_t(source.recordCount()));
    auto kept = m_rows.begin();
    for (int r = 0; r < source.recordCount(); ++r) {
        std::vector<QVariant> values;
        values.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c)
            values.push_back(source.valueAt(r, c));
        Row row;
        row.old = std::move(values);
        const QVariant &at = row.old[size_t(orderCol)];
        while (kept != m_rows.end() && sign * compareForOrder(rowValue(*kept, orderCol), at) < 0)
            merged.push_back(std::move(*kept++));
        merged.push_back(std::move(row));
    }
    std::move(kept, m_rows.end(), std::back_inserter(merged));
    m_rows = std::move(merged);
    rebuildVisible();
    m_current = -2; // so that the move below always reports the new current row
    emit rowsReset();
    setCurrent(0);
}

} // namespace karvo::db
