#pragma once

// A query on a named database: statement lines, parameters by name, open/execute/close,
// fields by name (case-insensitive), navigation, locate, and cached updates written back
// through an UpdateSql. Rows are read lazily from the server's result.

#include "platform/db/DatabaseError.h"
#include "platform/db/Param.h"
#include "platform/db/UpdateSql.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct pg_result PGresult;

namespace karvo::db {

class Database;
class Query;
struct ColumnSet;
struct KeyIndex;
struct ResultData;

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;
};

// A view of one column of a query's current row.
class Field
{
public:
    Field(Query *q, int column) : m_query(q), m_column(column) {}

    QString name() const;
    DataType type() const;
    // Bytes of the column's type on the server: 2, 4 or 8 for the integer types, -1 for
    // variable-length types (numeric, text), 0 when the query is not open.
    int serverSize() const;
    int index() const { return m_column; }

    bool isNull() const;
    QVariant value() const;
    QVariant oldValue() const; // the value when the row was read (null for an inserted row)
    double asFloat() const;    // null reads as 0
    qint64 asInteger() const;  // null reads as 0; a fraction is rounded
    QString asString() const;  // null reads as ""
    QDateTime asDateTime() const;
    bool asBoolean() const;

    // Only in edit or insert state.
    void setValue(const QVariant &v);
    void setAsFloat(double v) { setValue(v); }
    void setAsInteger(qint64 v) { setValue(v); }
    void setAsString(const QString &v) { setValue(v); }
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    void clear() { setValue(QVariant()); }

private:
    Query *m_query;
    int m_column;
};

class Query : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
    using LocateOptions = karvo::db::LocateOptions;

    explicit Query(QObject *parent = nullptr);
    Query(Database *db, const QString &sql, QObject *parent = nullptr);
    ~Query() override;

    // The database is looked up by name (case-insensitive) when the query opens.
    void setDatabaseName(const QString &name);
    QString databaseName() const { return m_databaseName; }
    void setDatabase(Database *db);
    Database *database() const;

    void setSql(const QString &text);
    void setSql(const QStringList &lines);
    void addSql(const QString &line);
    QStringList sql() const { return m_lines; }
    QString statementText() const { return m_lines.join(QLatin1Char('\n')); }

    // The parameters of the statement, found by name (case-insensitive); unknown names throw.
    Param &paramByName(const QString &name);
    std::optional<std::reference_wrapper<Param>> findParam(const QString &name);
    const std::vector<Param> &params() const { return m_params; }

    void open();
    void execSql(); // for statements that return no rows
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    int rowsAffected() const { return m_rowsAffected; }

    // Navigation over the visible rows (deleted ones are hidden).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const { return m_current; } // 0-based; -1 when empty
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Moves to the first row whose fields (separated by ';') equal the values.
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &field, const QVariant &value, LocateOptions options = {})
    {
        return locate(field, QVariantList{value}, options);
    }

    int fieldCount() const;
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const; // -1 when none
    Field fieldByName(const QString &name);     // unknown names throw
    std::optional<Field> findField(const QString &name);
    Field field(int column) { return Field(this, column); }
    // A value of any visible row, for models.
    QVariant valueAt(int row, int column) const;

    // Refreshes part of an open query from another query over the same columns (same names in
    // the same order, e.g. the same statement narrowed to one key): the rows whose keyField
    // equals key are dropped and the source's rows (in order by orderField themselves) merged
    // in so that the rows stay ordered by orderField: ahead of rows with the same value, in the
    // source's own order; nulls sort as the greatest value, as the server sorts them. The
    // current row becomes the first. Throws when the columns differ or changes are pending.
    // The query's rows must be in that order (as the server sent them). It reads only the rows
    // it drops and those next to where it puts the source's (the first call after an open
    // reads every row's key once), and tells the rows it removes and inserts, not a reset.
    void replaceRows(const QString &keyField, const QVariant &key, const Query &source, const QString &orderField,
                     Qt::SortOrder order);
    // Counts, as each answer comes in (on the thread that opens the query), the rows of each
    // value of the field, so that replaceRows on it does not read every row once after the open
    // (on a large answer that read takes longer than a frame). Empty: no field.
    void setIndexedField(const QString &field) { m_indexedField = field; }

    // Editing. Without cached updates a post writes through the update statements at once.
    void setCachedUpdates(bool on) { m_cached = on; }
    bool cachedUpdates() const { return m_cached; }
    void setUpdateObject(const UpdateSql *update) { m_update = update; }
    const UpdateSql *updateObject() const { return m_update; }
    void edit();
    void insert(); // a new row before the current one
    void append(); // a new row at the end
    void post();
    void cancel();
    void deleteRecord();
    bool updatesPending() const;
    UpdateStatus updateStatus() const;
    // Runs the update statements for every pending change (deletes, then changed and new rows
    // in row order). On a failure the cache is left as it was and the error propagates; inside a
    // transaction on a connection whose statements have savepoints of their own, nothing of the
    // changes is kept then either (several go in one request, as one step).
    void applyUpdates();
    // Runs the delete statement for every pending deletion and forgets those rows; other
    // pending changes stay pending.
    void applyDeletions();
    // Forgets the pending changes after they were applied: the new values become the old ones.
    void commitUpdates();
    // Drops the pending changes and restores the rows as read.
    void cancelUpdates();

    // Rows of every later answer that accepts refuses (given the query and the row's position in
    // the answer) are left out, as if the server had not sent them: for a condition that only the
    // client can decide, such as what a grid shows for a value. An empty function keeps every row.
    using RowFilter = std::function<bool(const Query &, int row)>;
    void setRowFilter(RowFilter accepts) { m_rowFilter = std::move(accepts); }
    bool hasRowFilter() const { return bool(m_rowFilter); }

    // Event handlers, as the screens attach them.
    std::function<void(Query &)> afterOpen;
    std::function<void(Query &)> afterScroll;
    std::function<void(Query &)> afterInsert;
    std::function<void(Query &)> beforePost;
    std::function<void(Query &)> afterPost;
    std::function<void(Query &)> beforeDelete;
    std::function<void(Query &)> afterDelete;

signals:
    void opened();
    void closed();
    void currentChanged(int row);
    void rowsReset();               // rows added, removed or reordered
    void rowChanged(int row);       // values of one row changed
    // Rows first..last (visible positions) go, or come, one at a time; only replaceRows tells
    // its changes so, every other change is a reset.
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class Field;
    friend class Database;
    friend class Batch;
    struct Row;

    // A cell of the current row as the server sent it (text null for a null value), when the
    // row is unchanged since it was read; fromServer is false otherwise.
    struct ServerCell
    {
        bool fromServer = false;
        const char *text = nullptr;
        int length = 0;
        DataType type = DataType::Unknown;
        bool zoned = false;
    };
    ServerCell serverCell(int column) const;
    // Opens the query on an answer of the server.
    void takeResult(const std::shared_ptr<PGresult> &res);

    Database *resolveDatabase();
    void reparse();
    void setCurrent(int row);
    // The current row, kept by the query from now on (throws when there is none).
    Row &currentRow();
    // Gives the rows of an answer as read entries of their own, before the query changes any.
    void keepRows();
    QVariant rowValue(const Row &row, int column) const;
    QVariant rowOldValue(const Row &row, int column) const;
    void setFieldValue(int column, const QVariant &v);
    // An update or delete must reach its row: one that touches none means another session
    // changed or removed it, and writing on would lose that change.
    void applyRow(Database &db, const QString &sql, const Row &row, bool mustTouchRow);
    // The values of an update statement's parameters for a row (FIELD, OLD_FIELD).
    std::vector<Param> rowParams(const QStringList &names, const Row &row) const;
    void writeThrough();
    void rebuildVisible();
    // The row entry of a visible position (rows kept by the query).
    size_t physical(int visible) const { return m_allVisible ? size_t(visible) : size_t(m_visible[size_t(visible)]); }
    void invalidateKeyIndex();
    void indexKeys(int column);

    QString m_databaseName;
    QPointer<Database> m_db;
    QStringList m_lines;
    QByteArray m_parsedSql; // with $n markers, in UTF-8 as sent
    QStringList m_paramOrder;
    std::vector<Param> m_params;
    bool m_dirtySql = true;

    State m_state = State::Inactive;
    std::shared_ptr<ResultData> m_result;
    std::shared_ptr<const ColumnSet> m_columns; // of the last answer, kept for the next open
    // While no row was changed, added, deleted or replaced since the open, the rows are the
    // answer's own, in its order: m_rows and m_visible stay empty and row r is the answer's row r.
    bool m_rowsAsRead = false;
    int m_rowsRead = 0;          // the answer's rows, while they are as read
    std::deque<Row> m_rows;      // every row, deleted ones included
    // Indices into m_rows of the rows navigation sees, while some rows are deleted; while none
    // is (m_allVisible), position r is m_rows[r] and the list stays empty.
    std::vector<int> m_visible;
    bool m_allVisible = true;
    // False while no row was changed, added or deleted since the open or the last commit or
    // cancel of the changes: no row needs looking at for pending changes.
    bool m_mayHaveChanges = false;
    // How many rows hold each value of one column, for replaceRows; built at its first call.
    std::unique_ptr<KeyIndex> m_keyIndex;
    QString m_indexedField;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    int m_rowsAffected = 0;

    bool m_cached = false;
    const UpdateSql *m_update = nullptr;
    std::optional<std::vector<QVariant>> m_editBackup; // values before edit(), for cancel()
    int m_insertedAt = -1;                               // visible position of a row being inserted
    RowFilter m_rowFilter;
    // Set once anything connects to currentChanged: a loop over the rows emits it only then.
    std::atomic<bool> m_currentChangedConnected = false;
};

} // namespace karvo::db
