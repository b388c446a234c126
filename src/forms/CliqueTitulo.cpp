/*
 * Finds the query field behind a grid column and rewrites statement lines to sort by a field. Both
 * functions just return a value; applying the new lines is left to the caller.
 */
#include "forms/CliqueTitulo.h"

#include "platform/db/Query.h"
#include "platform/db/QueryModel.h"

#include <QAbstractItemView>

namespace karvo::forms {

QStringList orderedStatement(QStringList lines, const QString &fieldName)
{
    const QString orderMarker = QStringLiteral("/* Clausula ORDER BY */");
    qsizetype found = -1;
    for (qsizetype i = lines.size() - 1; i > 0; --i) {
        if (lines[i].contains(orderMarker)) {
            found = i;
            break;
        }
    }
    if (found > 0)
        lines.erase(lines.begin() + found, lines.end());
    else
        lines << QStringLiteral("/* Clausula WHERE */");
    QString quoted = fieldName;
    // Doubling embedded quotes keeps the name a single identifier: a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    lines << orderMarker << QStringLiteral("ORDER BY \"%1\"").arg(quoted);
    return lines;
}

QString columnFieldName(const QAbstractItemView *view, int column)
{
    const auto *model = view ? qobject_cast<const karvo::db::QueryModel *>(view->model()) : nullptr;
    if (!model || !model->query() || column < 0)
        return {};
    // An explicit column list decides the mapping; without one, view columns match the query's
    // fields by position.
    if (!model->columns().isEmpty())
        return column < model->columns().size() ? model->columns().at(column).field : QString();
    return column < model->query()->fieldCount() ? model->query()->fieldName(column) : QString();
}

} // namespace karvo::forms
