/*
 * Sends label bytes to a CUPS queue or a raw destination and keeps what each send learned. Two
 * thread-local pointers connect a send with its callers: SendLabelBytes first runs the step
 * installed by AntesDeEnviarEtiqueta, then reports to the innermost LabelDeliveries of the same
 * thread. Both installers put the previous pointer back when destroyed, so they nest like a stack
 * and must end in reverse order on the thread that created them.
 */
#include "labels/LabelDestination.h"

#include "labels/ErroEtiqueta.h"

#include "common/RotinasBanco.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "platform/print/CupsOutput.h"
#include "platform/print/RawOutput.h"
#include "platform/print/TextEncoding.h"

#include <QRegularExpression>

#include <utility>

namespace {
const QString kDocumento = QStringLiteral("Spooler Document Name");
thread_local std::function<void()> *t_antesDeEnviar = nullptr;
thread_local LabelDeliveries *t_entregas = nullptr;
} // namespace

LabelDeliveries::LabelDeliveries() : m_anterior(t_entregas)
{
    t_entregas = this;
}

LabelDeliveries::~LabelDeliveries()
{
    t_entregas = m_anterior;
}

std::vector<karvo::print::Delivery> LabelDeliveries::take()
{
    // Leaves the list empty for the next label but does not touch m_enviados, so sent() still
    // covers the collector's whole life.
    return std::exchange(m_entregas, {});
}

void LabelDeliveries::add(const karvo::print::Delivery &entrega)
{
    if (t_entregas)
        t_entregas->m_entregas.push_back(entrega);
}

void LabelDeliveries::addSent(const QByteArray &bytes)
{
    if (t_entregas)
        t_entregas->m_enviados += bytes;
}

AntesDeEnviarEtiqueta::AntesDeEnviarEtiqueta(std::function<void()> passo) : m_passo(std::move(passo)), m_anterior(t_antesDeEnviar)
{
    // Points into this object, so the object must stay at one address while installed.
    t_antesDeEnviar = &m_passo;
}

AntesDeEnviarEtiqueta::~AntesDeEnviarEtiqueta()
{
    t_antesDeEnviar = m_anterior;
}

const QString kCodigoPaginaArquivo = QStringLiteral("windows-1252");
const QString kCodigoPaginaZpl = QStringLiteral("UTF-8");

karvo::print::Delivery SendLabelBytes(const QString &porta, const QByteArray &data, const QString &genericQueueText)
{
    using namespace karvo::print;
    // Runs before the destination is resolved; if the step throws, nothing is sent or recorded.
    if (t_antesDeEnviar && *t_antesDeEnviar)
        (*t_antesDeEnviar)();
    const Destination destino = destinationFor(porta);
    Delivery entrega;
    QString fila;
    if (destino.text.toUpper() == QLatin1String("GENERIC"))
        fila = cupsQueueContaining(genericQueueText);
    else if (destino.text == QLatin1String("TSPRN") || destino.text == QLatin1String("PRN"))
        fila = cupsDefaultQueue();
    // Recorded before the send: if that throws, sent() still has the bytes although no delivery is
    // added.
    LabelDeliveries::addSent(data);
    if (!fila.isEmpty())
        entrega = confirmRawJob(fila, sendRawJob(fila, kDocumento, data), data.size());
    else
        entrega = sendRaw(destino, data);
    LabelDeliveries::add(entrega);
    return entrega;
}

QByteArray CodificaTextoEtiqueta(const QString &texto, const QString &porta, const QString &padrao)
{
    using namespace karvo::print;
    const QString proprio = destinationFor(porta).codePage;
    const QString codigo = proprio.isEmpty() ? padrao : proprio;
    QString saida = texto;
    bool ascii = true;
    for (QChar c : texto)
        ascii = ascii && c.unicode() < 0x80;
    // "^XA^FDAção^XZ" becomes "^XA^CI28^FDAção^XZ", with the command repeated for each ^XA. One
    // ^CI anywhere in the text leaves all of it unchanged.
    if (isUtf8(codigo) && !ascii && !texto.contains(QLatin1String("^CI"), Qt::CaseInsensitive))
        saida.replace(QRegularExpression(QStringLiteral("\\^XA"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("^XA^CI28"));
    return encodeText(saida, codigo);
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
    // Fallback for other exception types, whose what() bytes are read as UTF-8.
    return QString::fromUtf8(e.what());
}
