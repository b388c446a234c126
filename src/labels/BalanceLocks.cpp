#include "labels/BalanceLocks.h"

#include "labels/Etiqueta.h"

#include "platform/db/Database.h"

#include <cmath>

namespace {

// Advisory lock classes of the label run ("8214" is the run's statement tag).
constexpr int kProductionOrder = 821401;
constexpr int kTracedReceivedItem = 821402;

// One number for an id, whatever its form (5001, 5001.0); two ids that share one only wait
// for each other.
const QString kKey = QStringLiteral("CAST(:classe AS integer), hashtext(CAST(CAST(:id AS numeric) AS text))");

} // namespace

BalanceLocks::~BalanceLocks()
{
    release();
}

void BalanceLocks::take(const TEtiqueta &e)
{
    if (e.validaPcPrdRastreabilidade || e.OrdemProducaoGenerica || e.etiquetaRetornoMateriaPrima)
        lock(kProductionOrder, e.idTabelaPcp);
    if (!e.idRastreioOrigem.isNull())
        lock(kTracedReceivedItem, e.idRastreioOrigem);
}

void BalanceLocks::lock(int kind, const QVariant &id)
{
    bool ok = false;
    const double value = id.isNull() ? 0 : id.toDouble(&ok);
    if (!ok || !std::isfinite(value)) // no such order or item: its checks find nothing to take
        return;
    m_db.execute(QStringLiteral("/*PRG #8214*/ SELECT pg_advisory_lock(") + kKey + QStringLiteral(")"),
                 {{QStringLiteral("classe"), kind}, {QStringLiteral("id"), value}});
    m_held.emplace_back(kind, value);
}

void BalanceLocks::release() noexcept
{
    if (!m_db.isConnected()) // a connection that was closed has given its locks back with its session
        m_held.clear();
    while (!m_held.empty()) {
        const auto [kind, value] = m_held.back();
        m_held.pop_back();
        try {
            m_db.execute(QStringLiteral("/*PRG #8214*/ SELECT pg_advisory_unlock(") + kKey +
                             QStringLiteral(")"),
                         {{QStringLiteral("classe"), kind}, {QStringLiteral("id"), value}});
        } catch (...) {
            // a broken connection has given its locks back with its session
        }
    }
}
