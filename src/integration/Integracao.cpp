#include "integration/Integracao.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"

#include <QHash>

namespace karvo::integration {

QString resourceName(TIntegracao op)
{
    switch (op) {
    case TIntegracao::tiCorrelacionamento: return QStringLiteral("EnviaCorrelacionamentoAbate");
    case TIntegracao::tiClassificacaoAbate: return QStringLiteral("EnviaClassificacaoAbate");
    case TIntegracao::tiCodigoDeBarra: return QStringLiteral("SolicitaCodigoBarras");
    case TIntegracao::tiPesoResgate: return QStringLiteral("AtualizaPesoResgate");
    case TIntegracao::tiEscalaAbate: return QStringLiteral("EscalaAbate");
    case TIntegracao::tiCancelaPeso: return QStringLiteral("CancelaPeso");
    case TIntegracao::tiCancelaPesoMorto: return QStringLiteral("CancelaPesoMorto");
    case TIntegracao::tiAtualizaPeso: return QStringLiteral("AtualizaPeso");
    case TIntegracao::tiConsultaSequencialIA: return QStringLiteral("ConsultaSequencial");
    }
    // Reached only by a value outside the enum, such as a cast integer; the name is then empty.
    return {};
}

QString errorText(const std::exception &e)
{
    if (const auto *ie = dynamic_cast<const IntegrationError *>(&e))
        return ie->message();
    if (const auto *de = dynamic_cast<const db::DatabaseError *>(&e))
        return de->message();
    return QString::fromUtf8(e.what());
}

namespace {
// A plain pointer, made and freed with the scopes: a thread-local object with a destructor makes
// the C library keep the module loaded until every thread that used it has run that destructor,
// which a thread joined just before the module is unloaded may not have done yet.
thread_local QHash<QString, db::Database *> *t_scoped = nullptr;
} // namespace

ScopedDatabaseName::ScopedDatabaseName(const QString &name, db::Database *db)
    : m_name(name.toUpper()), m_previous(nullptr), m_hadPrevious(false)
{
    if (!t_scoped)
        t_scoped = new QHash<QString, db::Database *>();
    m_hadPrevious = t_scoped->contains(m_name);
    m_previous = t_scoped->value(m_name);
    t_scoped->insert(m_name, db);
}

ScopedDatabaseName::~ScopedDatabaseName()
{
    if (m_hadPrevious)
        t_scoped->insert(m_name, m_previous);
    else
        t_scoped->remove(m_name);
    if (t_scoped->isEmpty()) {
        delete t_scoped;
        t_scoped = nullptr;
    }
}

db::Database *ScopedDatabaseName::resolve(const QString &name)
{
    if (t_scoped) {
        const auto it = t_scoped->constFind(name.toUpper());
        if (it != t_scoped->cend())
            return it.value();
    }
    return db::Database::find(name);
}

} // namespace karvo::integration
