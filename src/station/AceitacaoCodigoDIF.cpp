/*
 * Takes a code from its text to a station ready to weigh, in two steps that share the datasets of
 * m_dados. LocalizaRegistro leaves Q_RegistroAbate open on the record it found, and
 * ContinuaAceitacao reads the species group, sex and minimum weight from that row, so it may only
 * follow a search that found a record and refused nothing, with the dataset untouched in between.
 * Refusals come back as text in recusa; a label whose number is malformed throws instead.
 */
#include "station/AceitacaoCodigoDIF.h"

#include "station/AvaliadorLeitura.h"
#include "station/CodigoLido.h"
#include "station/PesagemDIFDados.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"

#include <stdexcept>

using karvo::db::Query;

// Replaces all four inputs together, so nothing of the previous carcass remains. It has to run
// before liberaLeitura, which shows vTara at once and lets readings be evaluated with these
// values.
void TParametrosCarcaca::aplicaEm(TAvaliadorLeitura &avaliador) const
{
    avaliador.parametros = desconto;
    avaliador.sexo = sexo;
    avaliador.PesoMinimo = pesoMinimo;
    avaliador.vTara = tara;
}

TAceitacaoCodigoDIF::TAceitacaoCodigoDIF(TPesagemDIFDados &dados) : m_dados(dados) {}

TAceitacaoCodigoDIF::Localizacao TAceitacaoCodigoDIF::LocalizaRegistro(const QString &texto, const QDate &dia,
                                                                       int codigoEmpresa,
                                                                       const QString &movimentacaoPesagem)
{
    return LocalizaRegistro(
        texto, dia, codigoEmpresa, movimentacaoPesagem,
        m_dados.Q_ParametroCompraGado->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat());
}

TAceitacaoCodigoDIF::Localizacao TAceitacaoCodigoDIF::LocalizaRegistro(const QString &texto, const QDate &dia,
                                                                       int codigoEmpresa,
                                                                       const QString &movimentacaoPesagem,
                                                                       double classificacaoAutomatica)
{
    Localizacao l;
    Query *q = m_dados.Q_RegistroAbate;
    q->close();
    const TCodigoLido codigo = InterpretaCodigo(texto);

    // Prepares the search without opening it. The two statements differ in their key: the record's
    // id for a label (reading type R), the badge for the rest (type C).
    auto preparaBusca = [&](const QString &banda, bool rastreabilidade) {
        q->setSql(rastreabilidade ? m_dados.sqlRegistroPorId : m_dados.sqlRegistroPorCracha);
        q->paramByName(QStringLiteral("DATA_ABATE")).setAsDate(dia);
        q->paramByName(QStringLiteral("BANDA")).setAsString(banda);
        q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
        if (rastreabilidade) {
            bool ok = false;
            const double id = codigo.idTexto.toDouble(&ok);
            if (!ok || codigo.idTexto.isEmpty() || codigo.idTexto.contains(QLatin1Char(' ')))
                throw std::runtime_error(QStringLiteral("'%1' is not a valid number").arg(codigo.idTexto).toStdString());
            q->paramByName(QStringLiteral("ID_REGISTRO_ABATE")).setAsFloat(id);
            q->paramByName(QStringLiteral("TIPO_LEITURA")).setAsString(QStringLiteral("R"));
        } else {
            q->paramByName(QStringLiteral("TIPO_LEITURA")).setAsString(QStringLiteral("C"));
            q->paramByName(QStringLiteral("CRACHA")).setAsString(codigo.cracha);
        }
    };

    // The half: the band letter, or the first half of the carcass not yet weighed.
    if (!codigo.letraBanda.isEmpty()) {
        l.banda = codigo.letraBanda;
    } else {
        // Only half A's weighing date decides: once it is set, the code means B. With no row the
        // half is A, and the search below then produces the refusal text.
        preparaBusca(QStringLiteral("AB"), false);
        q->open();
        l.banda = (q->isEmpty() || q->fieldByName(QStringLiteral("DATA_PESAGEM_BANDA_A")).isNull()) ? QStringLiteral("A")
                                                                                                : QStringLiteral("B");
    }
    l.bandaDefinida = l.banda == QLatin1String("A") || l.banda == QLatin1String("B");

    // Searches again with the half now known and the code's own key; the row this leaves open is
    // the one the later steps read.
    preparaBusca(l.banda, codigo.etiquetaRastreabilidade);
    q->open();
    if (q->isEmpty()) {
        const QString tipo = codigo.etiquetaRastreabilidade ? QStringLiteral("a Etiqueta Rastreabilidade")
                                                            : QStringLiteral("o Crachá");
        l.recusa = QStringLiteral("ATENÇÃO! Não foi localizado o Registro Abate para ") + tipo + QStringLiteral(" (\"") +
                   texto + QStringLiteral("\") e na Data Abate (\"") + dia.toString(QStringLiteral("dd/MM/yyyy")) +
                   QStringLiteral("\") . Por Favor verifique.");
        return l;
    }
    // Stays true even if a refusal follows, so callers have to look at recusa as well.
    l.encontrado = true;

    auto flag = [q](const char *campo) { return q->fieldByName(QString::fromLatin1(campo)).asFloat(); };
    const bool bandaA = l.banda == QLatin1String("A") || l.banda == QLatin1String("AB");
    const bool bandaB = l.banda == QLatin1String("B");
    const double autoClass = classificacaoAutomatica;
    // The first refusal found wins. Each branch tests isEmpty again because a refusal from
    // RecusaPorClassificacao makes the first condition false and falls through to the next ones,
    // which would otherwise overwrite it. The automatic classification is checked for the half
    // being weighed alone: a missing one for B does not stop A.
    l.recusa = RecusaPorClassificacao(*q, l.banda);
    if (l.recusa.isEmpty() && q->fieldByName(QStringLiteral("TIPO_MOVIMENTO")).asString() == QLatin1String("E") &&
        movimentacaoPesagem == QLatin1String("E"))
        l.recusa = QStringLiteral("OPERAÇÃO NÃO PERMITIDA! O Registro Abate já foi registrado na Entrada do D.I.F. Por favor verifique.");
    else if (l.recusa.isEmpty() && autoClass == 1 && flag("ID_CLASSIFICACAO_AUTO") == 0 && bandaA)
        l.recusa = QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Classificação automática da banda A não informada . Por favor verifique.");
    else if (l.recusa.isEmpty() && autoClass == 1 && flag("ID_CLASSIFICACAO_AUTO_B") == 0 && bandaB)
        l.recusa = QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Classificação automática da banda B não informada . Por favor verifique.");
    return l;
}

TAceitacaoCodigoDIF::Continuacao TAceitacaoCodigoDIF::ContinuaAceitacao(int codigoEmpresa, double taraInformada)
{
    return ContinuaAceitacao(codigoEmpresa, taraInformada,
                             m_dados.Q_Parametro->fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat());
}

TAceitacaoCodigoDIF::Continuacao TAceitacaoCodigoDIF::ContinuaAceitacao(int codigoEmpresa, double taraInformada,
                                                                        double taraPadrao)
{
    Continuacao c;
    karvo::db::Database *db = karvo::db::Database::find(kDataBase);
    karvo::db::Savepoint passo(db);
    c.recusa = CarregaParametrosPesagem(codigoEmpresa, taraInformada, taraPadrao, c.parametros);
    // A refused code returns here, before startTransaction. Past this point a transaction already
    // running is kept, not started anew.
    if (!c.recusa.isEmpty())
        return c;
    // The code's transaction: occurrences noted from now on are written with the registration
    // or not at all. The registration reads the record's DIF row itself, under its lock.
    if (db && !db->inTransaction())
        db->startTransaction();
    passo.release();
    return c;
}

// Without its own discount, tare and minimum a carcass would be weighed with the previous
// one's (maybe another species'): the code is refused instead.
QString TAceitacaoCodigoDIF::CarregaParametrosPesagem(int codigoEmpresa, double taraInformada, double taraPadrao,
                                                      TParametrosCarcaca &parametros)
{
    // The row LocalizaRegistro left open.
    Query *r = m_dados.Q_RegistroAbate;
    karvo::db::Savepoint passo(karvo::db::Database::find(kDataBase));
    try {
        Query *q = m_dados.qryTaraGrupoEspecie;
        q->close();
        q->paramByName(QStringLiteral("id_grupo_especie")).setAsFloat(r->fieldByName(QStringLiteral("id_grupo_especie")).asFloat());
        q->paramByName(QStringLiteral("codigo_empresa")).setAsInteger(codigoEmpresa);
        q->open();
        // A Fator of 0 is a value and passes; only a missing row or a null refuses.
        if (q->isEmpty() || q->fieldByName(QStringLiteral("Fator")).isNull())
            return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Parâmetros de Pesagem (tipo de fator e fator de desconto) não "
                                  "cadastrados. Por favor verifique.");
        // Filled field by field, so a failure further down leaves parametros half loaded: it may
        // be used only when the returned text is empty.
        parametros.desconto.tipo_fator = q->fieldByName(QStringLiteral("Tipo_Fator")).asString();
        parametros.desconto.fator = int(q->fieldByName(QStringLiteral("Fator")).asInteger());
        parametros.desconto.k = q->fieldByName(QStringLiteral("K")).asFloat();
        parametros.desconto.fator_macho = q->fieldByName(QStringLiteral("fator_macho")).asFloat();
        parametros.desconto.fator_femea = q->fieldByName(QStringLiteral("fator_femea")).asFloat();
        parametros.sexo = r->fieldByName(QStringLiteral("SEXO")).asString();
        parametros.pesoMinimo = double(r->fieldByName(QStringLiteral("PESO_MINIMO")).asInteger());
        // The group's tare wins, even over a typed one: with tem_tara 1 and tara 2.5, a typed 3 is
        // ignored. With tem_tara 0 the typed 3 is used, and a typed 0 gives way to taraPadrao.
        if (q->fieldByName(QStringLiteral("tem_tara")).asFloat() != 0)
            parametros.tara = q->fieldByName(QStringLiteral("tara")).asFloat();
        else if (taraInformada > 0)
            parametros.tara = taraInformada;
        else
            parametros.tara = taraPadrao;
        passo.release();
    } catch (const std::exception &e) {
        // Takes back the failed step before the error becomes a refusal text, so the caller gets a
        // message instead of an exception.
        passo.undo();
        return QStringLiteral("OPERAÇÃO NÃO PERMITIDA! Não foi possível carregar os Parâmetros de Pesagem: ") +
               QString::fromUtf8(e.what());
    }
    return QString();
}
