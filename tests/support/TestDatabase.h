#pragma once

// A fresh copy of the plant database for one test, made from the template that the
// test run's private cluster holds, and dropped when the test ends.

#include <QString>
#include <QVariant>

#include <libpq-fe.h>

namespace karvo::test {

class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    // The plant operator's login (member of the application role) on this database.
    QString conninfo() const;
    // The cluster's superuser on this database, for arranging and inspecting data.
    QString adminConninfo() const;
    // A raw connection as the plant operator; the caller owns it (PQfinish).
    PGconn *connectRaw() const;

    // Runs statements as the superuser; fails the test on an error.
    void exec(const QString &sql) const;
    // First column of the first row as text, or a null QVariant when there is no row or it is null.
    QVariant scalar(const QString &sql) const;

    static QString clusterConninfo(const QString &database);

private:
    QString m_name;
};

} // namespace karvo::test
