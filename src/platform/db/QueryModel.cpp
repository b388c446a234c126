/*
 * Presents a query's visible rows to Qt views as a flat table and turns the query's signals into
 * the model notifications views rely on. A cell's value comes from the query or, while frozen,
 * from a copy, and is then formatted for display. The number of rows shown is the smaller of
 * m_fetched and the record count, or the full count without a fetch size. Row signals, fetching
 * and moves of the current row change m_fetched, between the begin and end calls that Qt requires
 * around a change in rows.
 */
#include "platform/db/QueryModel.h"

#include "platform/db/Query.h"

#include <algorithm>
#include <utility>

namespace karvo::db {

QueryModel::QueryModel(Query *query, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    connect(query, &Query::rowsReset, this, [this] {
        if (m_frozen)
            return;
        beginResetModel();
        // Removals may have brought m_fetched below one batch: with a fetch size of 100, 70 goes
        // back to 100, while 300 stays 300.
        m_fetched = std::max(m_fetched, m_fetchSize); // as far as the view was scrolled
        endResetModel();
    });
    // Rows that come and go one at a time (a refresh of some of them) are told as such, so a
    // view (and a sorting proxy) takes only those rows in again.
    connect(query, &Query::rowsAboutToBeRemoved, this, [this](int first, int last) {
        // Frozen, the view sees the copy; the rows shown are counted all the same, so that
        // the view shows the same rows once thawed.
        const int end = std::min(last, shown() - 1);
        if (first > end)
            return;
        // With 10 rows shown and rows 8 to 12 going, the view is told of 8 and 9 and m_fetched
        // drops to 8. This runs before the query drops the rows, so shown() still counts them.
        if (!m_frozen)
            beginRemoveRows({}, first, end);
        m_fetched -= end - first + 1;
        // Remembers that a begin call was made, so that the query's later signal makes the
        // matching end call, and makes none when frozen or when the rows were not shown.
        m_changing = !m_frozen;
    });
    connect(query, &Query::rowsRemoved, this, [this] {
        if (std::exchange(m_changing, false))
            endRemoveRows();
    });
    connect(query, &Query::rowsAboutToBeInserted, this, [this](int first, int last) {
        // Rows that come among those shown are shown; after them they wait to be fetched,
        // unless the rows shown have room (fewer rows than the rows fetched).
        if (m_fetchSize > 0 && first >= shown() && m_fetched <= shown())
            return;
        if (!m_frozen)
            beginInsertRows({}, first, last);
        // Adding the whole range raises shown() by exactly the rows announced, whichever of its
        // two limits applies. With 100 of 500 rows shown, a row coming in at 40 makes 101, and one
        // at 150 waits.
        m_fetched += last - first + 1;
        m_changing = !m_frozen;
    });
    connect(query, &Query::rowsInserted, this, [this] {
        if (std::exchange(m_changing, false))
            endInsertRows();
    });
    connect(query, &Query::rowChanged, this, [this](int row) {
        if (!m_frozen && row >= 0 && row < shown())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(query, &Query::currentChanged, this, [this](int row) {
        if (m_frozen)
            return;
        // The row must exist in the model before listeners hear of it, or a view could not select
        // it.
        showUpTo(row + 1);
        emit currentRowChanged(row);
    });
}

// Starts again from the first batch, however far the view had scrolled; a negative size counts as
// 0.
void QueryModel::setFetchSize(int rows)
{
    beginResetModel();
    m_fetchSize = std::max(0, rows);
    m_fetched = m_fetchSize;
    endResetModel();
}

int QueryModel::shown() const
{
    const int count = m_query ? m_query->recordCount() : 0;
    return m_fetchSize == 0 ? count : std::min(m_fetched, count);
}

// Only ever extends the rows shown. With 100 of 500 shown, a call for 250 announces rows 100 to
// 249. m_fetched must change between begin and end, since rowCount() follows it.
void QueryModel::showUpTo(int rows)
{
    const int count = m_query ? m_query->recordCount() : 0;
    rows = std::min(rows, count);
    const int now = shown();
    if (m_frozen || m_fetchSize == 0 || rows <= now)
        return;
    beginInsertRows({}, now, rows - 1);
    m_fetched = rows;
    endInsertRows();
}

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_frozen && m_fetchSize > 0 && m_query && shown() < m_query->recordCount();
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    // showUpTo cuts the last batch to what is left: size 100 with 400 of 450 shown gives 450.
    if (canFetchMore(parent))
        showUpTo(shown() + m_fetchSize);
}

void QueryModel::fetchAll()
{
    if (m_query)
        showUpTo(m_query->recordCount());
}

// Copies raw values, not texts, so formats set while frozen still apply. A second call keeps the
// first copy.
void QueryModel::freeze()
{
    if (m_frozen)
        return;
    const int rows = rowCount();
    const int columns = columnCount();
    m_frozenRows.clear();
    m_frozenRows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values.push_back(valueAt(r, c));
        m_frozenRows.push_back(std::move(values));
    }
    m_frozenColumns = columns;
    m_frozenFieldNames.clear();
    if (m_columns.isEmpty())
        for (int c = 0; c < columns; ++c)
            m_frozenFieldNames << m_query->fieldName(c);
    // Set last: until then rowCount, columnCount and valueAt answer from the query, which the
    // copying above depends on.
    m_frozen = true;
}

void QueryModel::thaw()
{
    if (!m_frozen)
        return;
    beginResetModel();
    m_frozen = false;
    m_frozenRows.clear();
    m_frozenFieldNames.clear();
    endResetModel();
    // Moves of the current row were not passed on while frozen, so the position is reported now,
    // after the reset, which clears a view's selection.
    if (m_query)
        emit currentRowChanged(m_query->recNo());
}

void QueryModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query)
        return 0;
    return m_frozen ? int(m_frozenRows.size()) : shown();
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query)
        return 0;
    if (m_frozen)
        return m_frozenColumns;
    return m_columns.isEmpty() ? m_query->fieldCount() : int(m_columns.size());
}

// The name is looked up at each call, so columns stay right if the query's fields change order; -1
// means the query has no such field.
int QueryModel::fieldColumn(int section) const
{
    if (m_columns.isEmpty())
        return section;
    return m_query->fieldIndex(m_columns.value(section).field);
}

QVariant QueryModel::valueAt(int row, int section) const
{
    // Out of range gives a null value, and the query is not touched.
    if (m_frozen)
        return m_frozenRows.value(row).value(section);
    const int column = fieldColumn(section);
    return column < 0 ? QVariant() : m_query->valueAt(row, column);
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query)
        return {};
    if (!m_frozen && fieldColumn(index.column()) < 0)
        return {};
    const QVariant v = valueAt(index.row(), index.column());
    if (role == ValueRole || role == Qt::EditRole)
        return v;
    if (role == Qt::DisplayRole)
        return displayText(v, m_columns.isEmpty() ? QString() : m_columns.value(index.column()).displayFormat, m_formats);
    // Alignment goes by the cell's own value, so a null in a numeric column has none.
    if (role == Qt::TextAlignmentRole && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QString QueryModel::displayText(const QVariant &v, const QString &format, const karvo::lang::Formats &formats)
{
    if (v.isNull())
        return QString();
    const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
    if (number)
        return format.isEmpty() ? formats.plain(v.toDouble()) : formats.masked(v.toDouble(), format);
    if (v.typeId() == QMetaType::QDateTime)
        return formats.dateTime(v.toDateTime(), true); // a grid's time stamps are searched to the second
    if (v.typeId() == QMetaType::QDate)
        return formats.date(v.toDate());
    return v.toString();
}

void QueryModel::setFormats(const karvo::lang::Formats &formats)
{
    if (formats == m_formats)
        return;
    m_formats = formats;
    // Raw values are unchanged, so views need to redraw the display text alone. Without rows there
    // is no valid index to report.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_query)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (m_columns.isEmpty())
        return m_frozen ? m_frozenFieldNames.value(section) : m_query->fieldName(section);
    const Column &c = m_columns.value(section);
    return c.caption.isEmpty() ? c.field : c.caption;
}

void QueryModel::selectRow(int row)
{
    // Choosing the current row again does nothing, which ends the loop when a view answers
    // currentRowChanged by selecting that row.
    if (m_query && !m_frozen && row >= 0 && row < shown() && row != m_query->recNo())
        m_query->moveTo(row);
}

// Searches all the query's rows, so the result may lie beyond those shown, and selectRow ignores
// such a row until it is fetched. A null value matches nothing.
int QueryModel::findRow(const QString &field, const QVariant &value) const
{
    if (!m_query || value.isNull() || m_frozen)
        return -1;
    const int column = m_query->fieldIndex(field);
    if (column < 0)
        return -1;
    for (int r = 0; r < m_query->recordCount(); ++r) {
        const QVariant v = m_query->valueAt(r, column);
        if (v.isNull())
            continue;
        // The type of the stored value decides the comparison: a numeric 7 is found by the text
        // "7.0", while text must match exactly, case included.
        const bool numeric = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
        if (numeric ? v.toDouble() == value.toDouble() : v.toString() == value.toString())
            return r;
    }
    return -1;
}

// The first column showing the field supplies the format; without one the value is shown unmasked.
QString QueryModel::displayTextOf(const QString &field, const QVariant &value) const
{
    for (const Column &c : m_columns)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return displayText(value, c.displayFormat, m_formats);
    return displayText(value, {}, m_formats);
}

QString QueryModel::formatNumber(double value, const QString &mask)
{
    return karvo::lang::Formats(karvo::lang::kPortuguese).masked(value, mask);
}

} // namespace karvo::db
