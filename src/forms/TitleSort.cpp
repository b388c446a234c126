/*
 * Sorts a grid's rows in a proxy between view and model: a title click reaches sort, which loads
 * the remaining rows, and lessThan then compares cell values.
 */
#include "forms/TitleSort.h"

#include "forms/DBGrid.h"
#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QDateTime>
#include <QHeaderView>

namespace karvo::forms {

TitleSortProxy::TitleSortProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(karvo::db::QueryModel::ValueRole);
    setDynamicSortFilter(true);
}

void TitleSortProxy::sort(int column, Qt::SortOrder order)
{
    // Column -1 means unsorted, which needs no full fetch.
    if (column >= 0)
        if (auto *rows = qobject_cast<karvo::db::QueryModel *>(sourceModel()))
            rows->fetchAll();
    QSortFilterProxyModel::sort(column, order);
}

namespace {

bool isNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

} // namespace

// Two nulls are neither less than the other, which a consistent sort order needs. Mixed number
// types meet as doubles, so Int 2 comes before Double 2.5; pairs of other or differing types
// compare as text in the locale's order.
bool TitleSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() < b.toDouble();
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate)
        return a.toDate() < b.toDate();
    return QString::localeAwareCompare(a.toString(), b.toString()) < 0;
}

void sortByTitleClick(DBGrid *grid)
{
    QAbstractItemModel *source = grid->model();
    auto *proxy = new TitleSortProxy(grid);
    proxy->setSourceModel(source);
    grid->setModel(proxy);
    // Unsorted until a title is clicked; Qt's view then sorts on every click of a title,
    // ascending first, descending the next time.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorts at once by the current indicator, so the -1 has to be set before.
    grid->setSortingEnabled(true);
}

} // namespace karvo::forms
