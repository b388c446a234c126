#pragma once

// The plant schema version this module needs, and the start-up check against the database's.

#include <QString>

#include <stdexcept>

namespace karvo::db {
class Database;
}

namespace SchemaVersion {

// Moves with the upgrade scripts (db/upgrades/NNNN-*.sql) whose changes the code relies on.
constexpr int kRequired = 10;

class OutdatedSchema : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The database's schema version: the highest row of karvo.schema_version, 1 for a plant
// schema from before the version table.
int current(karvo::db::Database &db);

// The refusal of a database at that version, naming the upgrade command.
QString outdatedMessage(int version);

// Throws OutdatedSchema, with a message naming the upgrade command, when the database is
// older than kRequired. A newer database is accepted: upgrades only add.
void requireCurrent(karvo::db::Database &db);

} // namespace SchemaVersion
