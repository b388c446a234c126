/*
 * Compares the version number stored in the plant database with kRequired: requireCurrent() gets
 * the number from current() and throws OutdatedSchema with the text of outdatedMessage() when it
 * is lower.
 */
#include "module/SchemaVersion.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace SchemaVersion {

namespace {

// Expects SQL that yields a row whatever the tables hold, as both callers' does, because field(0)
// is read without looking at eof().
qint64 scalar(karvo::db::Database &db, const QString &sql)
{
    karvo::db::Query q(&db, sql);
    q.open();
    const qint64 value = q.field(0).asInteger();
    q.close();
    return value;
}

} // namespace

int current(karvo::db::Database &db)
{
    // A plant schema from before the version table is the first one.
    if (scalar(db, QStringLiteral("SELECT CASE WHEN to_regclass('karvo.schema_version') IS NULL THEN 0 ELSE 1 END")) == 0)
        return 1;
    // max() over an empty table still gives one row, holding NULL, which COALESCE turns into
    // version 1.
    return int(scalar(db, QStringLiteral("SELECT COALESCE(max(version), 1) FROM karvo.schema_version")));
}

QString outdatedMessage(int version)
{
    return QStringLiteral("the plant database is at schema version %1, this station needs version %2: "
                          "upgrade it with karvo-db-upgrade (see the technician guide)")
        .arg(version)
        .arg(kRequired);
}

void requireCurrent(karvo::db::Database &db)
{
    const int version = current(db);
    if (version >= kRequired)
        return;
    throw OutdatedSchema(outdatedMessage(version).toStdString());
}

} // namespace SchemaVersion
