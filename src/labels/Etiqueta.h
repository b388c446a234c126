/*
 * Gathers in one copyable value what a label run needs: product, weights, dates, layout ids,
 * printer choice and switches. Numbers start at 0, flags at false and QVariant fields invalid, and
 * the print step reads several of these as "not given". It checks nothing itself; the rules sit
 * where the fields are read, mainly in parametrosEtiqueta, which turns many of them into SQL
 * parameters. A copy duplicates the values and the lot list, while its QPointer members still
 * point at the same objects.
 */
#pragma once

// The label request: a plain record filled by the caller and copied into the label thread.
// References to the caller's controls and datasets are weak: the thread touches them only on
// the user-interface thread, and a control that is gone is simply skipped.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

QT_BEGIN_NAMESPACE
class QProgressBar;
class QStatusBar;
class QTimer;
class QWidget;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
}

// A slaughter lot whose pieces went into a box.
struct TLoteAbate
{
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};

struct TEtiqueta
{
    QPointer<QProgressBar> BarraProgressao;
    QPointer<QStatusBar> BarraStatus;
    QPointer<karvo::db::Query> Q_Rastreabilidade;
    QPointer<karvo::db::Query> Q_Resumo;
    QPointer<karvo::db::Query> Q_BuscaPallet;
    QPointer<karvo::db::Query> Q_SaldoProducao;
    int iteracaoEtiquetas = 0;
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    // Selects the second-copy marking in marcaRegistroAbateImpresso instead of the first-print
    // one.
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    // True prints the old-style label file through the default print queue; false sends it to
    // portaImpressora.
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    long double pesoMinimo = 0;
    long double pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado;
    QString origemProcessoLinha;
    QString operacaoProcessoTela;
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    long double tara = 0;
    long double taraEmbalagem = 0;
    long double taraCaixa = 0;
    bool validaPeso = false;
    long double pesoLiquido = 0;
    long double pesoBruto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    bool validarDataValidade = false;
    QDateTime dataValidade;
    // May be null; the UPDATE on REGISTRO_ABATE then gets a null date and matches no row.
    QVariant dataAbate;
    QVariant dataCongelamento;
    QVariant sexo;
    int producao = 0;
    int reimpressao = 0;
    int reprocessamento = 0;
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    QVariant idLocalProducao;
    QVariant tipoEmbalagem;
    QVariant idOrdemVenda;
    QVariant sequencialPedido;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    // Rows of REGISTRO_ABATE are found by its first four characters only; a blank value skips that
    // marking.
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    int banda = 0;
    // When not 0, the label's company is looked up from this line; at 0 codigoEmpresa is used.
    long double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    // Optional: a value that truncates to 0 or less means there is no second label.
    double idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    // When not blank, it replaces the layout's own SQL in an old-style print.
    QString sqlFixaImpressao;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    qint16 atualizaLoteAbate = 0;
    QString nomeTerminal;
    std::vector<TLoteAbate> listaLoteAbate;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    QPointer<QWidget> pnlConfirmaPesagem;
    QPointer<QTimer> TimerConfirmaPesagem;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    QPointer<karvo::db::Query> Q_EtiquetaInterna;
    QString rastreabilidade;
    // Its columns "parametro" and "valor" give further text parameters to a new-style layout.
    QPointer<karvo::db::Query> Q_ParametrosAdicionais;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName;
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem;
    QVariant idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
};
