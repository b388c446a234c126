/*
 * Answers small questions about the database session, the workstation and a record's changes. Most
 * routines build a short-lived query with temporaryQuery, open it and return a plain Qt value, so
 * nothing they return depends on the query afterwards. LeParametrosSessaoBDE is the receiving end
 * of the rows the host writes with writeSessionRows, and it consumes them. VerificaNomeEstacao
 * combines two of the other routines, the station's name and the limit the database sets on it.
 */
#include "common/RotinasBanco.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/io/Clock.h"

#include <memory>

using karvo::db::Database;
using karvo::db::DatabaseError;
using karvo::db::Query;

namespace {

// Gives the caller a query of its own, which is destroyed when the routine returns or throws. A
// null db means the connection is looked up by the name in kDataBase.
std::unique_ptr<Query> temporaryQuery(Database *db, const QString &sql)
{
    auto q = std::make_unique<Query>();
    if (db)
        q->setDatabase(db);
    else
        q->setDatabaseName(kDataBase);
    q->setSql(sql);
    return q;
}

// Gives 0 to 15, or -1 for any other character. Only ASCII digits and letters count, so digits of
// other scripts are refused.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString HexParaTexto(const QString &hex)
{
    // First the digits become bytes, then pairs of bytes become characters: 41004200 gives the
    // bytes 41 00 42 00 and the text AB.
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            break; // text up to the last pair that converted
        bytes.append(char(hi * 16 + lo));
    }
    QString text;
    text.reserve(bytes.size() / 2);
    // The low byte comes first, so 41 00 is 0x0041. Without the uchar casts a byte of 0x80 or more
    // could be sign-extended and spoil the high half of the character.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    return text;
}

QString NomeEmpresa(double codigoEmpresa, Database *db)
{
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    auto q = temporaryQuery(db, QStringLiteral("select RAZAO_SOCIAL NOME from KARVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q->paramByName(QStringLiteral("empresa")).setAsFloat(codigoEmpresa);
    q->open();
    return q->fieldByName(QStringLiteral("NOME")).asString().toUpper();
}

QString UsuarioBanco(Database *db)
{
    // The login of the person, not the application role the session may have switched to.
    auto q = temporaryQuery(db, QStringLiteral("select session_user \"USER\" from dual"));
    q->open();
    return q->fieldByName(QStringLiteral("USER")).asString();
}

QVariant BuscaValorTabela(const QString &tabela, const QString &coluna, const QString &colunaChave,
                          const QString &condicao, const QVariant &valorChave, Database *db)
{
    QStringList lines{QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ") +
                      colunaChave + QStringLiteral(" = :1")};
    // The parentheses keep an OR inside the condition from undoing the key test and letting in
    // rows with other keys.
    if (!condicao.isEmpty())
        lines << QStringLiteral("AND (") + condicao + QLatin1Char(')');
    auto q = temporaryQuery(db, QString());
    q->setSql(lines);
    // A double is written with the fewest digits that read back as the same number: 12.0 becomes
    // 12 and 0.1 stays 0.1.
    const QString keyText = valorChave.typeId() == QMetaType::Double
                                ? QString::number(valorChave.toDouble(), 'g', QLocale::FloatingPointShortest)
                                : valorChave.toString();
    q->paramByName(QStringLiteral("1")).setAsString(keyText);
    q->open();
    if (q->isEmpty())
        return QVariant();
    // Only one record is read; further matches are ignored.
    return q->field(0).value();
}

QVariant EmpresaSessao(Database *db)
{
    auto q = temporaryQuery(db, QStringLiteral("select pkg_karvo.get_empresa() EMPRESA from dual"));
    q->open();
    const auto f = q->fieldByName(QStringLiteral("EMPRESA"));
    // A session with no company set gives 0, which NomeEmpresa shows as "<Todas>".
    return f.isNull() ? QVariant(qint64(0)) : QVariant(f.asInteger());
}

// A value taken here is not given back when the caller's transaction rolls back, so numbers may
// have gaps. The result is a double, exact for whole numbers up to 2^53.
double ProximoSequencial(const QString &sequencia, Database *db)
{
    const QString name = sequencia.trimmed();
    try {
        // The name is bound, not pasted: the server resolves it as a sequence name.
        auto q = temporaryQuery(db, QStringLiteral("SELECT nextval(CAST(:sequencia AS text)::regclass) SEQUENCIAL FROM DUAL"));
        q->paramByName(QStringLiteral("sequencia")).setAsString(name);
        q->open();
        return q->fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception &) {
        throw DatabaseError(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    }
}

QDateTime DataHoraServidor(Database *db)
{
    auto q = temporaryQuery(db, QStringLiteral("SELECT karvo.agora() \"Data\" FROM DUAL"));
    q->open();
    return q->fieldByName(QStringLiteral("Data")).asDateTime();
}

bool RegistroAlterado(Query *query)
{
    // A missing query, a closed one and one without a current record all count as unchanged.
    if (!query || !query->isActive() || query->recNo() < 0)
        return false;
    const Query::State state = query->state();
    for (int c = 0; c < query->fieldCount(); ++c) {
        const karvo::db::Field f = query->field(c);
        if (f.type() == karvo::db::DataType::Bytes) {
            // A large object counts as changed whenever it was written since it was read, in
            // any state (also after a post whose changes are still cached).
            if (f.value() != f.oldValue() && !(f.isNull() && f.oldValue().isNull()))
                return true;
            continue;
        }
        // Edited values are compared as text with null taken as empty text, so going from null to
        // an empty string is not a change.
        if (state == Query::State::Edit) {
            const QVariant now = f.value();
            const QVariant before = f.oldValue();
            const QString nowText = now.isNull() ? QString() : f.asString();
            const QString beforeText = before.isNull() ? QString()
                                       : before.typeId() == QMetaType::Double
                                           ? QString::number(before.toDouble(), 'g', QLocale::FloatingPointShortest)
                                           : before.toString();
            if (nowText != beforeText)
                return true;
        } else if (state == Query::State::Insert) {
            // A new record has no earlier values to compare with, so one field that is not null is
            // enough.
            if (!f.isNull())
                return true;
        }
    }
    return false;
}

QString NomeEstacao()
{
    const auto &env = karvo::io::HostEnvironment::current();
    const QString client = env.variable(QStringLiteral("ClientName"));
    const QString trimmed = client.trimmed();
    // These values send the search on to the computer's name. The length is tested too: a client
    // called PC1 has three characters and is not used.
    const bool unusable = trimmed.isEmpty() || trimmed == QLatin1String("Console") ||
                          trimmed == QLatin1String("MS Sans Serif") || client.size() < 4 ||
                          client.contains(QLatin1Char('?')) || client.contains(QChar(0xFF));
    if (!unusable)
        return client.toUpper();
    // The computer's own name, without its domain.
    const QString host = env.computerName();
    // A computer called pc07.plant.local gives PC07.
    return host.section(QLatin1Char('.'), 0, 0).toUpper();
}

int TamanhoMaximoNomeEstacao(Database *db)
{
    // PostgreSQL stores a varchar length with 4 added, so varchar(15) has atttypmod 19 and counts
    // as 15. The smallest column wins, since the name must fit them all. A table that does not
    // exist gives a null from to_regclass and simply matches nothing.
    auto q = temporaryQuery(db, QStringLiteral(
        "SELECT min(a.atttypmod - 4) AS tamanho FROM pg_attribute a WHERE a.atttypmod > 4 AND"
        " (a.attrelid, a.attname) IN ((to_regclass('karvo_pcp.parametro_balanca')::oid, 'estacao'),"
        " (to_regclass('karvo_pec.carcaca_pesagem')::oid, 'nome_terminal'),"
        " (to_regclass('karvo_pcp.lote_entrada')::oid, 'nome_terminal'),"
        " (to_regclass('karvo_pcp.segunda_via')::oid, 'estacao'))"));
    q->open();
    // With no limited column found the minimum is null and the result 0, which VerificaNomeEstacao
    // takes as no limit.
    return q->field(0).isNull() ? 0 : int(q->field(0).asInteger());
}

void VerificaNomeEstacao(Database *db)
{
    const QString nome = NomeEstacao();
    const int limite = TamanhoMaximoNomeEstacao(db);
    // With a limit of 15, a name of 15 characters passes and one of 16 raises.
    if (limite > 0 && nome.size() > limite)
        throw karvo::db::DatabaseError(
            QStringLiteral("O nome desta estação (\"%1\", %2 caracteres) passa dos %3 caracteres que o banco de dados "
                           "guarda por estação. Use um nome de computador (ou ClientName) de até %3 caracteres.")
                .arg(nome)
                .arg(nome.size())
                .arg(limite));
}

void RegistraUsoLayout(const QString &databaseName, double idLayoutExp)
{
    Query q;
    q.setDatabaseName(databaseName);
    q.setSql(QStringLiteral("CALL pkg_layout_exp.setar_data_utilizacao(:id_layout_exp)"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayoutExp);
    q.execSql();
}

void LeParametrosSessaoBDE(QString &resultado, Database *db)
{
    // In LIKE only the percent sign is a wildcard here; the asterisks are matched as they stand.
    auto q = temporaryQuery(db, QStringLiteral("select * from karvo.karvo_session where name like '*BDE*%' order by n_value"));
    q->open();
    QStringList lines;
    for (q->first(); !q->eof(); q->next()) {
        QString name = q->fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"));
        lines << name + QLatin1Char('=') + q->fieldByName(QStringLiteral("c_value")).asString();
    }
    // Every line ends in a newline, the last one too, as in "LANGUAGE=1" followed by a newline; no
    // rows give an empty string.
    resultado = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The rows are already copied into lines, so the query can be closed and reused for the
    // delete.
    q->close();
    q->setSql(QStringLiteral("delete from karvo.karvo_session where name like '*BDE*%'"));
    q->execSql();
}
