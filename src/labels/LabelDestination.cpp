/*
 * Turns label text into bytes for a destination and sends those bytes either to a CUPS queue as a
 * raw job or to the destination itself. Encoding comes first and sending second, and both steps
 * read the same porta string through destinationFor, one for its code page and the other for its
 * queue name or address. Two helpers serve the same routines: one records that a layout was used,
 * the other gets a displayable message out of an exception.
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

namespace {
const QString kDocumento = QStringLiteral("Spooler Document Name");
}

const QString kCodigoPaginaArquivo = QStringLiteral("windows-1252");
const QString kCodigoPaginaZpl = QStringLiteral("UTF-8");

void SendLabelBytes(const QString &porta, const QByteArray &data, const QString &genericQueueText)
{
    using namespace karvo::print;
    const Destination destino = destinationFor(porta);
    if (destino.text.toUpper() == QLatin1String("GENERIC")) {
        sendRawJob(cupsQueueContaining(genericQueueText), kDocumento, data);
        return;
    }
    if (destino.text == QLatin1String("TSPRN") || destino.text == QLatin1String("PRN")) {
        sendRawJob(cupsDefaultQueue(), kDocumento, data);
        return;
    }
    sendRaw(destino, data);
}

QByteArray CodificaTextoEtiqueta(const QString &texto, const QString &porta, const QString &padrao)
{
    using namespace karvo::print;
    const QString proprio = destinationFor(porta).codePage;
    const QString codigo = proprio.isEmpty() ? padrao : proprio;
    QString saida = texto;
    bool ascii = true;
    // A single character at 0x80 or above clears the flag; a pure ASCII label has the same bytes
    // in UTF-8 and needs no code page command.
    for (QChar c : texto)
        ascii = ascii && c.unicode() < 0x80;
    // With UTF-8, "^xa^FDPEÇA" becomes "^XA^CI28^FDPEÇA". A ^CI anywhere in the text, in any
    // letter case, keeps the template's own choice for the whole text.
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
    // The typed messages are tried before what(), since these two classes carry their text as a
    // QString of their own.
    if (const auto *ee = dynamic_cast<const ErroEtiqueta *>(&e))
        return ee->mensagem();
    if (const auto *de = dynamic_cast<const karvo::db::DatabaseError *>(&e))
        return de->message();
    return QString::fromUtf8(e.what());
}
