#pragma once

// Small database questions the module's screens, the label thread and the framework ask:
// server date and time, the next value of a sequence, one-value lookups, the current
// company, the workstation's name and the host's connection parameters. Each routine runs
// one statement on a query of its own and keeps nothing between calls. Routines that take a
// database run on it (a worker passes its own connection); by default they run on the
// module's connection "Data_Base".

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace karvo::db {
class Database;
class Query;
} // namespace karvo::db

// The module's connection name.
inline constexpr QLatin1String kDataBase("Data_Base");

// Text stored as the hexadecimal dump of its UTF-16 (little-endian) bytes. Conversion stops
// at the first pair that is not hexadecimal; an odd trailing digit and an odd last byte are dropped.
QString HexParaTexto(const QString &hex);

// The company's name in upper case; "<Todas>" for a code of 0 or less (no database access).
QString NomeEmpresa(double codigoEmpresa, karvo::db::Database *db = nullptr);

QString UsuarioBanco(karvo::db::Database *db = nullptr);

// "SELECT column FROM table WHERE keyColumn = :1" [+ "AND (condition)"], with the key bound as
// text. table, column, keyColumn and condition are program constants pasted into the
// statement; never pass anything a user or a device typed. Null when no row matches.
QVariant BuscaValorTabela(const QString &tabela, const QString &coluna, const QString &colunaChave,
                          const QString &condicao, const QVariant &valorChave, karvo::db::Database *db = nullptr);

// The session's current company (pkg_karvo.get_empresa), as an integer value.
QVariant EmpresaSessao(karvo::db::Database *db = nullptr);

// The next value of a sequence (the name may carry its schema). Any failure becomes
// "Sequence <name> não existe!".
double ProximoSequencial(const QString &sequencia, karvo::db::Database *db = nullptr);

QDateTime DataHoraServidor(karvo::db::Database *db = nullptr);

// True when the query's current record has changes (see the rules in the implementation).
bool RegistroAlterado(karvo::db::Query *query);

// The workstation's name in upper case: the remote-desktop client's name ("ClientName") when
// it is usable, else the computer's own name.
QString NomeEstacao();

// The longest workstation name every column that stores one can hold (the scale parameters,
// the weighing rows, the label records), read from the database's catalogue.
int TamanhoMaximoNomeEstacao(karvo::db::Database *db = nullptr);
// Raises, with a message naming the workstation and the limit, when NomeEstacao() is longer
// than TamanhoMaximoNomeEstacao(): the station refuses to start rather than fail at its first
// registration.
void VerificaNomeEstacao(karvo::db::Database *db = nullptr);

// Records the date an export layout was last used, on the database of that name.
void RegistraUsoLayout(const QString &databaseName, double idLayoutExp);

// Reads the host's "*BDE*" session rows as name=value lines (in n_value order, "*BDE*"
// removed from the names), then deletes them from the session.
void LeParametrosSessaoBDE(QString &resultado, karvo::db::Database *db = nullptr);
