#include "labels/LabelDestination.h"

#include "labels/ErroEtiqueta.h"

#include "common/RotinasBanco.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "platform/print/CupsOutput.h"
#include "platform/print/RawOutput.h"

namespace {
const QString kDocumento = QStringLiteral("Spooler Document Name");
}

void SendLabelBytes(const QString &porta, const QByteArray &data, const QString &genericQueueText)
{
    using namespace karvo::print;
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        sendRawJob(cupsQueueContaining(genericQueueText), kDocumento, data);
        return;
    }
    if (porta == QLatin1String("TSPRN") || porta == QLatin1String("PRN")) {
        sendRawJob(cupsDefaultQueue(), kDocumento, data);
        return;
    }
    sendRaw(destinationFor(porta), data);
}

void RegistraUsoLayoutEm(karvo::db::Database *db, double idLayout)
{
    if (!db) {
        RegistraUsoLayout(kDataBase, idLayout);
        return;
    }
    karvo::db::Query q(db, QStringLiteral("CALL pkg_layout_exp.setar_data_utilizacao(:id_layout_exp)"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    q.execSql();
}

QString textoDoErro(const std::exception &e)
{
    if (const auto *ee = dynamic_cast<const ErroEtiqueta *>(&e))
        return ee->mensagem();
    if (const auto *de = dynamic_cast<const karvo::db::DatabaseError *>(&e))
        return de->message();
    return QString::fromUtf8(e.what());
}
