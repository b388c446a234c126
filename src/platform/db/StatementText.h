#pragma once

// Turns a statement with named parameter markers (":NAME" or ":\"Quoted Name\"") into the
// server's positional form ($1, $2...). A marker is a colon followed by a name or a quoted
// name outside string literals, quoted identifiers, dollar-quoted bodies and comments; "::"
// is a cast and ":=" an assignment, never a parameter. A name that occurs several times
// (in any letter case) is one parameter.

#include <QString>
#include <QStringList>

namespace karvo::db {

struct ParsedStatement
{
    QString text;      // with $n in place of each marker
    QStringList names; // parameter names in order of first occurrence ($1 is names[0])
};

ParsedStatement parseStatement(const QString &sql);

} // namespace karvo::db
