// The slaughter schedule: every record of the dataset with the invoices, sent as one body.

#include "integration/UMetodosECOTRACE.h"

#include "integration/UFMXRecursosAPI.h"
#include "integration/UMapeamentoDadosParaJSON.h"
#include "platform/db/Query.h"

namespace karvo::integration {

namespace {

// The schedule's service wants its texts unescaped: every "\uXXXX" escape of a character
// that JSON allows in a string as it stands becomes that character (quote, backslash and
// control characters stay escaped, so the text stays valid JSON).
QString unescapeForSchedule(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text[i + 1];
        if (e == QLatin1Char('u') && i + 6 <= text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok && code >= 0x20 && code != '"' && code != '\\') {
                out += QChar(char16_t(code));
                i += 5;
                continue;
            }
        }
        out += c; // another escape: copy it whole
        out += e;
        ++i;
    }
    return out;
}

} // namespace

bool TFMXEcoTrace::EscalaAbateEcotraceMETODO(db::Query *ADataSet, db::Query *ANotaFiscalDS)
{
    FIntegracao = TIntegracao::tiEscalaAbate;
    m_metodo = QStringLiteral("POST");
    recursos().EscalaAbate();
    QStringList objetos;
    if (ADataSet) {
        ADataSet->first();
        while (!ADataSet->eof()) {
            const QString notas = MontaJSONLista(ANotaFiscalDS, MapeamentoNotaFiscal);
            objetos << MontaJSONRegistro(ADataSet, MapeamentoEscalaAbate, notas, true);
            ADataSet->next();
        }
    }
    QString body = objetos.join(QLatin1Char(',')).trimmed();
    if (body.endsWith(QLatin1Char(',')))
        body.chop(1);
    if (!objetos.isEmpty())
        body = QLatin1Char('[') + unescapeForSchedule(body) + QLatin1Char(']');
    if (body.isEmpty()) {
        GravaLogIntegracao(QStringLiteral("Problema com a geração do JSON em EscalaAbateEcotraceMETODO"),
                           QStringLiteral("{\"msg\":\"Não foi possível gerar o JSON em EscalaAbateEcotraceMETODO.\","
                                          "\"success\":false}"));
        return false;
    }
    return enviaComTentativas(TIntegracao::tiEscalaAbate, body);
}

} // namespace karvo::integration
