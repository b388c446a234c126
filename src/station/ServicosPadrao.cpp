#include "station/ServicosPadrao.h"

#include "station/LookupCombo.h"
#include "station/PesagemDIFDados.h"

#include "platform/db/Query.h"

void TServicosPadrao::EnviaClassificacaoRastreabilidade(const QString &banda)
{
    chamadas << QStringLiteral("EnviaClassificacaoRastreabilidade(%1)").arg(banda);
}

void TServicosPadrao::EnviaPesoRastreabilidade(double idLoteAbate, double idRegistroAbate)
{
    chamadas << QStringLiteral("EnviaPesoRastreabilidade(%1,%2)").arg(idLoteAbate).arg(idRegistroAbate);
}

void TServicosPadrao::ImprimeEtiquetaCarcaca(const QString &banda, double idCarcacaPesagem)
{
    chamadas << QStringLiteral("ImprimeEtiquetaCarcaca(%1,%2)").arg(banda).arg(idCarcacaPesagem);
}

bool TServicosPadrao::ClassificacaoAutomatica()
{
    karvo::db::Query *parametros = m_tela->dados->Q_ParametroCompraGado;
    karvo::db::Query *registro = m_tela->dados->Q_RegistroAbate;
    const double modo = parametros->fieldByName(QStringLiteral("UTILIZA_CLASS_AUTO_CARCACA")).asFloat();
    if (modo == 1) {
        const QString &banda = m_tela->vBanda;
        if (registro->fieldByName(QStringLiteral("ID_CLASSIFICACAO_AUTO")).asFloat() != 0 &&
            (banda == QLatin1String("A") || banda == QLatin1String("AB")))
            m_tela->m_qualidade->selecionaValor(registro->fieldByName(QStringLiteral("ID_QUALIDADE")).value());
        if (registro->fieldByName(QStringLiteral("ID_CLASSIFICACAO_AUTO_B")).asFloat() != 0 && banda == QLatin1String("B"))
            m_tela->m_qualidade->selecionaValor(registro->fieldByName(QStringLiteral("ID_QUALIDADE_B")).value());
    } else if (modo == 2) {
        chamadas << QStringLiteral("ConsultaQualidadeAutomatica");
    }
    return true;
}
