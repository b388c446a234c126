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
    // The plant operator's login on this database. It holds no rights of its own: a
    // connection reaches the plant's tables only after enableApplication().
    QString conninfo() const;
    // The cluster's superuser on this database, for arranging and inspecting data.
    QString adminConninfo() const;
    // A raw connection as the plant operator, set up as the host leaves its session (the
    // application role enabled); the caller owns it (PQfinish).
    PGconn *connectRaw() const;

    // The demo deployment's application secret (KARVO_ROLE_PASSWORD of db/demo-settings.env,
    // unless the environment sets it).
    static QString applicationSecret();
    // Enables the application role on an operator's connection with the demo secret, as the
    // host and the module's session set-up do; fails the test when the server refuses.
    static void enableApplication(PGconn *conn);
    // The same for the connections a test's code opens by itself (workers, reconnections), as
    // the module's session set-up does: a refusal is an error of that connection (thrown), not
    // of the test; a server going down meanwhile fails that connection only.
    static void enableApplicationOrThrow(PGconn *conn);

    // Runs statements as the superuser; fails the test on an error.
    void exec(const QString &sql) const;
    // First column of the first row as text, or a null QVariant when there is no row or it is null.
    QVariant scalar(const QString &sql) const;

    static QString clusterConninfo(const QString &database);

private:
    QString m_name;
};

} // namespace karvo::test
