/*
 * Turns a printer-language template kept in the database into finished label texts, one for each
 * row of a data query, and sends them to a printer destination. ImprimeEtiquetaZPL leads the work:
 * it settles the resolution code, loads the layout row, picks the template column, binds the
 * caller's named parameters to the data query and fills a fresh copy of the template for each row.
 * Layout, resolution and parameter errors are raised before the first send, while an error at a
 * later row leaves the earlier labels already sent. EnviaDadosImpressora does the sending, and
 * ImprimeSpoolRAW is a separate direct way to a CUPS queue.
 */
#include "labels/U_EtiquetaZPL.h"

#include "labels/ErroEtiqueta.h"
#include "labels/LabelDestination.h"
#include "labels/TextoValor.h"
#include "labels/ZplFieldData.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/print/CupsOutput.h"
#include "platform/print/Destination.h"
#include "platform/print/PrintError.h"

#include <QLocale>

#include <cmath>

using karvo::db::DataType;
using karvo::db::Query;

int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> item)
{
    m_items.push_back(std::move(item));
    // The class offers no way to remove or reorder records, so this index keeps naming the same
    // record for the life of the list.
    return int(m_items.size()) - 1;
}

int TParametrosEtiquetaList::Add(const QString &nome, DataType tipo, const QVariant &valor)
{
    auto item = std::make_unique<TParametrosEtiqueta>();
    item->nome = nome;
    item->tipoDados = tipo;
    item->valor = valor;
    return Add(std::move(item));
}

// The list keeps ownership of the record returned. Records sit on the heap, so the pointer stays
// good when later additions make the vector grow, but not after the list is gone.
PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString &nome) const
{
    const QString wanted = nome.toUpper();
    for (const auto &item : m_items)
        if (item->nome.toUpper() == wanted)
            return item.get();
    return nullptr;
}

QString TextoIdLayout(double id)
{
    return TextoValor(QVariant(id));
}

namespace {

// Every occurrence of the placeholder, matched ignoring case, gets the value as data.
void substituiMarcador(QString &texto, const QString &marcador, const QString &valor)
{
    // Filling changes the length of the text, so the next search starts at the position
    // PlaceZplValue hands back. indexOf gives -1 when no placeholder is left, which ends the loop.
    for (qsizetype i = texto.indexOf(marcador, 0, Qt::CaseInsensitive); i >= 0;
         i = texto.indexOf(marcador, i, Qt::CaseInsensitive))
        i = PlaceZplValue(texto, i, marcador.size(), valor);
}

} // namespace

bool PreencheCampoEtiqueta(QString &texto, const QString &nome, const QVariant &valor)
{
    const QString simples = QStringLiteral("<<") + nome + QStringLiteral(">>");
    // For a column PESO, a text holding "<<PESO>>" and "<<peso>>" gets both filled, but a text
    // holding only "<<peso>>" fails this test and stays as it is.
    if (texto.contains(simples, Qt::CaseSensitive))
        substituiMarcador(texto, simples, TextoValor(valor));
    const QString unicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
    if (texto.contains(unicode, Qt::CaseSensitive)) {
        substituiMarcador(texto, unicode, HexParaTexto(TextoValor(valor)));
        return true;
    }
    // False says only that no Unicode placeholder was filled; plain ones may still have been
    // replaced above.
    return false;
}

namespace {

QString mensagemLayout(const QString &antes, double id, const QString &depois)
{
    return antes + TextoIdLayout(id) + depois;
}

// Finds the resolution code by session company and station name. The fallback "1" selects the 203
// dpi template in ImprimeEtiquetaZPL.
QString codigoResolucao(karvo::db::Database *db)
{
    Query q;
    if (db)
        q.setDatabase(db);
    else
        q.setDatabaseName(kDataBase);
    q.setSql(QStringLiteral("SELECT RESOLUCAO_IMPRESSORA_ZEBRA FROM karvo_pcp.parametro_balanca "
                            "WHERE codigo_empresa = :codigo_empresa AND estacao = :estacao"));
    q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(EmpresaSessao(db).toLongLong());
    q.paramByName(QStringLiteral("estacao")).setAsString(NomeEstacao());
    q.open();
    if (q.isEmpty())
        return QStringLiteral("1");
    // A station row that leaves the resolution empty prints at the default resolution, as a
    // station without a row does.
    const QString codigo = q.fieldByName(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).asString().trimmed();
    return codigo.isEmpty() ? QStringLiteral("1") : codigo;
}

} // namespace

void AtribuiParametroEtiqueta(karvo::db::Param &param, const TParametrosEtiqueta &rec)
{
    const QVariant &v = rec.valor;
    if (v.isNull() || !v.isValid()) {
        param.clear(rec.tipoDados);
        return;
    }
    // Starts true because the String and default cases have no conversion that can fail; the other
    // cases set it and leave param without a value when it turns false.
    bool ok = true;
    switch (rec.tipoDados) {
    case DataType::Float: {
        const double d = v.toDouble(&ok);
        if (ok)
            param.setAsFloat(d);
        break;
    }
    case DataType::Integer: {
        // Integers pass through double so that fractional input is rounded instead of refused: 2.5
        // becomes 3 and -2.5 becomes -3. Text needs a decimal point here, so "2,5" does not
        // convert.
        const double d = v.toDouble(&ok);
        if (ok)
            param.setAsInteger(qint64(std::llround(d)));
        break;
    }
    case DataType::DateTime:
        // canConvert looks only at the types, and any text passes it. isValid is what rejects text
        // that is not a date.
        ok = v.canConvert<QDateTime>() && v.toDateTime().isValid();
        if (ok)
            param.setAsDateTime(v.toDateTime());
        break;
    case DataType::Date:
        ok = v.canConvert<QDate>() && v.toDate().isValid();
        if (ok)
            param.setAsDate(v.toDate());
        break;
    case DataType::String:
        // Text parameters get the label form of the value, so the number 1.5 is bound as "1,5".
        param.setAsString(TextoValor(v));
        break;
    default:
        param.setValue(v);
        break;
    }
    if (!ok)
        throw std::invalid_argument("value does not convert to the parameter's type");
}

bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList &Parametros, const QString &Porta, const QString &SQL,
                        const QString &Resolucao, double IdLayout, karvo::db::Database *db)
{
    // A code given by the caller wins, and the station's row is then not read at all.
    const QString codigo = Resolucao.isEmpty() ? codigoResolucao(db) : Resolucao;

    Query layout;
    if (db)
        layout.setDatabase(db);
    else
        layout.setDatabaseName(kDataBase);
    // A layout that exists but has another value in NOVO_LAYOUT gives no row here and is reported
    // as not found.
    layout.setSql(QStringLiteral("SELECT SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300dpi, LAYOUT_ETIQUETA_600dpi "
                                 "FROM KARVO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP AND NOVO_LAYOUT = 1"));
    layout.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(IdLayout);
    layout.open();
    if (layout.isEmpty())
        throw ErroEtiqueta(mensagemLayout(QStringLiteral("Layout Etiqueta ("), IdLayout,
                                          QStringLiteral(") não localizado. Por favor verifique.")));
    // The stored SQL must be filled even when the caller passes its own SQL, since this check does
    // not look at that argument.
    if (layout.fieldByName(QStringLiteral("SQL")).asString().trimmed().isEmpty())
        throw ErroEtiqueta(mensagemLayout(QStringLiteral("O campo Comando SQL do Layout Etiqueta ("), IdLayout,
                                          QStringLiteral(") está vazio. Por favor verifique.")));
    struct Modelo
    {
        const char *codigo;
        const char *coluna;
        const char *dpi;
    };
    static const Modelo modelos[] = {{"1", "LAYOUT_ETIQUETA", "203"},
                                     {"2", "LAYOUT_ETIQUETA_300dpi", "300"},
                                     {"3", "LAYOUT_ETIQUETA_600dpi", "600"}};
    QString modelo;
    bool conhecido = false;
    // The codes differ, so at most one entry matches. Only the matching column is tested for
    // blanks: a layout without a 600 dpi template still prints on a station with code 1.
    for (const Modelo &m : modelos) {
        if (codigo != QLatin1String(m.codigo))
            continue;
        conhecido = true;
        modelo = layout.fieldByName(QLatin1String(m.coluna)).asString();
        if (modelo.trimmed().isEmpty())
            throw ErroEtiqueta(mensagemLayout(QStringLiteral("O campo Código ZPL ") + QLatin1String(m.dpi) +
                                                  QStringLiteral(" dpi do Layout Etiqueta ("),
                                              IdLayout, QStringLiteral(") está vazio. Por favor verifique.")));
    }
    // An unknown resolution code would print nothing for every row while reporting success.
    if (!conhecido)
        throw ErroEtiqueta(QStringLiteral("Resolução da impressora (") + codigo +
                           QStringLiteral(") da estação não prevista para o Layout Etiqueta (") + TextoIdLayout(IdLayout) +
                           QStringLiteral("). Use 1 (203 dpi), 2 (300 dpi) ou 3 (600 dpi)."));

    Query dados;
    if (db)
        dados.setDatabase(db);
    else
        dados.setDatabaseName(kDataBase);
    // The stored SQL has to be read before layout is closed on the next line.
    dados.setSql(SQL.isEmpty() ? layout.fieldByName(QStringLiteral("SQL")).asString() : SQL);
    layout.close();

    // Every parameter is looked up before one is bound, so the binding loop below can use the
    // record without a null test.
    for (const karvo::db::Param &p : dados.params()) {
        const PParametrosEtiqueta rec = Parametros.GetParam(p.name().toUpper());
        if (!rec || rec->nome.compare(p.name(), Qt::CaseInsensitive) != 0)
            throw ErroEtiqueta(QStringLiteral("Parâmetro (") + p.name() + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                               TextoIdLayout(IdLayout) + QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    // The names are copied first so that the binding loop does not walk the parameter list while
    // changing its members.
    std::vector<QString> nomes;
    for (const karvo::db::Param &p : dados.params())
        nomes.push_back(p.name());
    for (const QString &nome : nomes) {
        const PParametrosEtiqueta rec = Parametros.GetParam(nome.toUpper());
        try {
            AtribuiParametroEtiqueta(dados.paramByName(nome), *rec);
        } catch (const std::exception &) {
            throw ErroEtiqueta(QStringLiteral("Atenção Problemas no parâmetro ") + nome + QStringLiteral(" com valor ") +
                               TextoValor(rec->valor) + QStringLiteral(" e tipo de dados ") +
                               QString::number(int(rec->tipoDados)));
        }
    }

    dados.open();
    // A layout whose data query finds nothing has no label to print: a failed label, never a
    // silent success, so the operator learns which weighing left without its label.
    if (dados.isEmpty()) {
        QString mensagem = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + TextoIdLayout(IdLayout) +
                           QStringLiteral(") ! Parametros: ");
        for (const karvo::db::Param &p : dados.params())
            mensagem += p.name() + QStringLiteral(" = ") + TextoValor(p.value()) + QStringLiteral("\r");
        mensagem += QStringLiteral("Total parametros: ") + QString::number(dados.params().size());
        throw ErroEtiqueta(mensagem);
    }
    for (dados.first(); !dados.eof(); dados.next()) {
        // Filling consumes the placeholders, so each row needs its own copy of the template.
        QString texto = modelo;
        bool unicode = false;
        for (int c = 0; c < dados.fieldCount(); ++c) {
            try {
                // The call stands on the left of the || on purpose: with the flag first, the
                // columns after a Unicode one would be skipped and their placeholders printed.
                unicode = PreencheCampoEtiqueta(texto, dados.fieldName(c), dados.field(c).value()) || unicode;
            } catch (const ZplCommandInValue &) {
                throw ErroEtiqueta(QStringLiteral("O valor da coluna ") + dados.fieldName(c) +
                                   QStringLiteral(" contém caracteres de comando da impressora fora de um campo de dados do Layout Etiqueta (") +
                                   TextoIdLayout(IdLayout) + QStringLiteral("). Por favor verifique."));
            }
        }
        EnviaDadosImpressora(texto, Porta, unicode);
        // Use of the layout is recorded once per row, after the send has returned; a send that
        // throws leaves its label unrecorded.
        RegistraUsoLayoutEm(db, IdLayout);
    }
    return true;
}

void EnviaDadosImpressora(const QString &Dados, const QString &Porta, bool Unicode)
{
    Q_UNUSED(Unicode); // template and Unicode labels travel in UTF-8 unless the destination names a code page
    if (Dados.trimmed().isEmpty())
        return;
    // Destination lookup, encoding and sending share this try, so a failure in any of them reaches
    // the caller as the same message naming the port.
    try {
        // The spooler gets the bare text; a port, file or the text device a line of it.
        const bool spooler = karvo::print::destinationFor(Porta).text.toUpper() == QLatin1String("GENERIC");
        SendLabelBytes(Porta, CodificaTextoEtiqueta(spooler ? Dados : Dados + QStringLiteral("\r\n"), Porta, kCodigoPaginaZpl),
                       QStringLiteral("Generic"));
    } catch (const std::exception &) {
        throw ErroEtiqueta(QStringLiteral("Problemas ao abrir conexão com a porta ") + Porta + QStringLiteral(" da impressora !"));
    }
}

// Unlike EnviaDadosImpressora, this adds no line end, does not skip blank text and lets print
// errors through as they are.
void ImprimeSpoolRAW(const QString &NomeImpressora, const QString &Dados)
{
    karvo::print::sendRawJob(karvo::print::cupsQueueContaining(NomeImpressora), QStringLiteral("Spooler Document Name"),
                             Dados.toUtf8());
}
