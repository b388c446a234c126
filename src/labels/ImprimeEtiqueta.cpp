// The print step of the label generator: one label with its primary or secondary layout.

#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/ArquivoEtiqueta.h"
#include "labels/ErroEtiqueta.h"
#include "labels/LabelDestination.h"
#include "labels/LayoutAntigo.h"
#include "labels/TextoValor.h"
#include "labels/U_EtiquetaZPL.h"

#include "common/RotinasBanco.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/StatementText.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>

using karvo::db::DataType;
using karvo::db::Query;

namespace {

// Prints one label with its primary or secondary layout. imprimeEtiqueta loads the layout row, and
// its NOVO_LAYOUT flag picks the route: imprimeNovoLayout hands a parameter list to
// ImprimeEtiquetaZPL, while imprimeLayoutAntigo opens a data query, compiles a second statement
// from the layout's fields and sends the resulting text directly or through a temporary file. Both
// routes take their values from parametrosEtiqueta, which leaves the company, machine and session
// lookups to run only when a statement names them. Company and machine are then kept in m_empresa
// and m_maquina. Both routes record their outcome in etiquetaImpressa, except that an old-style
// print without data leaves it alone.
const QString kCR = QStringLiteral("\r");

// The abort of an old-style print (inactive layout, no free file name).
struct AbortaImpressao : std::runtime_error
{
    // Being a std::runtime_error, it is taken by the general catch in imprimeLayoutAntigo, so the
    // closing steps there still run after an abort.
    AbortaImpressao() : std::runtime_error("Operação abortada") {}
};

// A label parameter: its name, type, and where its value comes from.
struct ParametroLayout
{
    // Points at a string literal in parametrosEtiqueta, so the table neither owns nor frees it.
    const char *nome;
    DataType tipo;
    // A function rather than a value, so that a database lookup costs nothing when the statement
    // does not name the parameter.
    std::function<QVariant()> valor;
};

// Turns a typed null into a plain invalid QVariant. Other values pass unchanged, and zero is not
// treated as null.
QVariant numeroOuNulo(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    return v;
}

} // namespace

// The lookup runs once and is then answered from m_empresa, even when the answer was null. A later
// change of etiqueta.idLinhaProducao has no effect until m_empresa is cleared.
QVariant TGeraEtiquetaTesteira::empresaEtiqueta()
{
    if (!m_empresa) {
        QVariant empresa;
        // A production line decides the company by itself: if the line has none, the result is
        // null and the request's company is not tried here. Only the old-style parameters add that
        // fallback.
        if (etiqueta.idLinhaProducao != 0)
            empresa = BuscaValorTabela(QStringLiteral("KARVO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                       QStringLiteral("ID_LINHA_PRODUCAO"), QString(), double(etiqueta.idLinhaProducao), &db());
        else
            empresa = etiqueta.codigoEmpresa;
        m_empresa = empresa;
    }
    return *m_empresa;
}

// Both sides are compared in upper case, so the case of the station name does not matter. The
// result is kept in m_maquina in the same way as the company.
QVariant TGeraEtiquetaTesteira::maquinaEtiqueta()
{
    if (!m_maquina)
        m_maquina = BuscaValorTabela(QStringLiteral("KARVO_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
                                     QStringLiteral("upper(ESTACAO)"), QString(), NomeEstacao().toUpper(), &db());
    return *m_maquina;
}

// Returns whether the label was printed, but throws AbortaExecucaoEtiqueta when the layout does
// not exist, so a caller has to expect both.
bool TGeraEtiquetaTesteira::imprimeEtiqueta(bool secundaria)
{
    // A label without a secondary layout has nothing to print, which counts as success. The id is
    // a double and only its whole part is tested: 0.7 truncates to 0 and is skipped, 1.0 goes on.
    if (secundaria && std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0)
        return true;
    const double idLayout = secundaria ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;

    Query layout(&db(), QStringLiteral("/*PRG #8214*/ SELECT ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ID_IDIOMA, SQL, ATIVO, "
                                       "COALESCE(NOVO_LAYOUT, 0) NOVO_LAYOUT FROM KARVO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID_LAYOUT"));
    layout.paramByName(QStringLiteral("ID_LAYOUT")).setAsFloat(idLayout);
    layout.open();
    if (layout.isEmpty()) {
        mostra(QStringLiteral("Verifique a existência do Layout Informado(") + TextoIdLayout(idLayout) + QStringLiteral(")!"), 20);
        throw AbortaExecucaoEtiqueta{};
    }
    // COALESCE in the query turns a null flag into 0, so such layouts take the old route.
    if (layout.fieldByName(QStringLiteral("NOVO_LAYOUT")).asInteger() == 1)
        return imprimeNovoLayout(idLayout, layout.fieldByName(QStringLiteral("SQL")).asString());
    return imprimeLayoutAntigo(idLayout, layout);
}

namespace {

// Builds the table of names, types and values that both routes pick from. With novo it adds names
// that old layouts do not get, and interna matters only together with novo. Entries that a
// statement does not name are harmless, since the callers look each one up before asking for its
// value.
std::vector<ParametroLayout> parametrosEtiqueta(TGeraEtiquetaTesteira *run, const TEtiqueta &e, bool novo, bool interna,
                                                const std::function<QVariant()> &empresa,
                                                const std::function<QVariant()> &maquina,
                                                const std::function<QVariant()> &empresaSessao)
{
    Q_UNUSED(run);
    // v and d copy their value now and merely return it later. Only the three functions passed in
    // do real work when called.
    const auto v = [](const QVariant &x) { return [x] { return x; }; };
    const auto d = [](double x) { return [x] { return QVariant(x); }; };
    std::vector<ParametroLayout> p{
        {"ID_LOTE_ENTRADA", DataType::Float, v(numeroOuNulo(e.idLoteEntrada))},
        {"NUMERO_CAIXA", DataType::String, v(e.numeroCaixa)},
        {"ID_IDIOMA", DataType::Float, v(numeroOuNulo(e.idIdioma))},
        {"MAQUINA", DataType::String, [maquina] { return QVariant(TextoValor(maquina())); }},
        {"DATA_IMPRESSA", DataType::DateTime, v(e.dataImpressa)},
        {"DATA_PRODUCAO", DataType::DateTime, v(e.dataProducao)},
    };
    if (novo)
        p.push_back({"DATA", DataType::DateTime, v(e.dataProducao)});
    // PESO and PESO_LIQUIDO carry the same net weight. DATA_VALIDADE differs by route: new layouts
    // get date and time, old ones the date alone, or null when it is not valid.
    const std::vector<ParametroLayout> resto{
        {"PESO", DataType::Float, d(double(e.pesoLiquido))},
        {"NUMERO_LOTE", DataType::Float, d(e.numeroLote)},
        {"DATA_VALIDADE", novo ? DataType::DateTime : DataType::Date,
         v(novo ? QVariant(e.dataValidade) : (e.dataValidade.isValid() ? QVariant(e.dataValidade.date()) : QVariant()))},
        {"QUANTIDADE", DataType::Float, d(e.qtdPC)},
        {"CODIGO_PRODUTO", DataType::String, v(e.codigoProduto)},
        {"TARA_CAIXA", DataType::Float, d(double(e.taraCaixa))},
        {"TARA_EMBALAGEM", DataType::Float, d(double(e.taraEmbalagem))},
        {"PESO_BRUTO", DataType::Float, d(double(e.pesoBruto))},
        {"PESO_LIQUIDO", DataType::Float, d(double(e.pesoLiquido))},
        {"SEQUENCIAL_PRODUTO", DataType::Float, d(e.sequencialProduto)},
    };
    p.insert(p.end(), resto.begin(), resto.end());
    // Old-style layouts fall back to the request's company when the line has none.
    const QVariant codigoEmpresa = e.codigoEmpresa;
    // Empty text counts as no company, just as null does, but 0 is kept because its text is "0".
    // The request's company is captured by copy, so the function does not depend on the TEtiqueta
    // reference.
    auto empresaAntiga = [empresa, codigoEmpresa] {
        const QVariant x = empresa();
        return x.isNull() || x.toString().isEmpty() ? codigoEmpresa : x;
    };
    if (novo) {
        p.push_back({"CODIGO_EMPRESA", DataType::Float, empresa});
        // Left out for internal labels because imprimeNovoLayout adds its own EMPRESA for them,
        // holding the product code as text. Adding both would put the name in the list twice.
        if (!interna)
            p.push_back({"EMPRESA", DataType::Float, empresa});
    } else {
        p.push_back({"CODIGO_EMPRESA", DataType::Float, empresaAntiga});
        p.push_back({"EMPRESA", DataType::Float, empresaAntiga});
    }
    const std::vector<ParametroLayout> fim{
        {"CLIENTE", DataType::Float, v(numeroOuNulo(e.codigoCliente))},
        {"CODIGO_FABRICA", DataType::String, v(e.codigoFabricaCodBar)},
        {"PRODUTO_SIMILAR", DataType::String, v(e.codigoProdutoSimilar)},
        {"SEQUENCIAL_PRODUTO_SIMILAR", DataType::Float, v(numeroOuNulo(e.sequencialProdutoSimilar))},
        {"ID_CARCACA_PESAGEM", DataType::Float, v(numeroOuNulo(e.idCarcacaPesagem))},
        {"CRACHA", DataType::String, v(e.cracha)},
        {"DATA_ABATE", DataType::DateTime, v(e.dataAbate)},
        {"EMPRESA_CONECTADA", DataType::Float, empresaSessao},
        {"ID_PALLET", DataType::Float, v(numeroOuNulo(e.idPallet))},
        {"ID_GANCHEIRA", DataType::Float, v(numeroOuNulo(e.idGancheira))},
        {"BANDA", DataType::Integer, v(e.banda)},
    };
    p.insert(p.end(), fim.begin(), fim.end());
    if (novo) {
        p.push_back({"RASTREABILIDADE", DataType::String, v(e.rastreabilidade)});
        p.push_back({"ID_TABELA_PCP", DataType::Float, v(numeroOuNulo(e.idTabelaPcp))});
        p.push_back({"ID_ITEM_TABELA_PCP", DataType::Float, v(numeroOuNulo(e.idItemTabelaPcp))});
    }
    // 1 on a copy of a label printed before, so that a layout can mark it as a copy.
    p.push_back({"REIMPRESSAO", DataType::Integer, v(e.reimpressao)});
    return p;
}

} // namespace

// Only the call to ImprimeEtiquetaZPL is guarded: its exceptions become a message and false. An
// exception thrown while the list is being built leaves this method, and etiquetaImpressa keeps
// its earlier value.
bool TGeraEtiquetaTesteira::imprimeNovoLayout(double idLayout, const QString &sqlLayout)
{
    const bool interna = etiqueta.etiquetaInterna;
    auto lista = std::make_unique<TParametrosEtiquetaList>();
    const QStringList declarados = karvo::db::parseStatement(sqlLayout).names;
    // Case is ignored, so :numero_caixa in the SQL matches NUMERO_CAIXA in the table.
    const auto declara = [&](const QString &nome) {
        for (const QString &d : declarados)
            if (d.compare(nome, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const auto parametros = parametrosEtiqueta(
        this, etiqueta, true, interna, [this] { return empresaEtiqueta(); }, [this] { return maquinaEtiqueta(); },
        [this] { return EmpresaSessao(&db()); });
    // The name is tested before valor() is called; this order is what keeps unneeded lookups from
    // running.
    for (const ParametroLayout &p : parametros)
        if (declara(QLatin1String(p.nome)))
            lista->Add(QLatin1String(p.nome), p.tipo, p.valor());
    if (interna) {
        // The same count of internal labels is offered under two names, so a layout may use
        // either.
        const QVariant quantidade = quantidadeEtiquetasInternas;
        const std::pair<const char *, std::pair<DataType, QVariant>> internos[] = {
            {"REPRESENTANTE", {DataType::Integer, quantidade}},
            {"QUANTIDADE_ETIQUETAS", {DataType::Integer, quantidade}},
            {"EMPRESA", {DataType::String, etiqueta.codigoProduto}},
            {"CODIGO_BARRA", {DataType::String, etiqueta.codigoBarrasEtiquetaInterna}},
        };
        for (const auto &[nome, tv] : internos)
            if (declara(QLatin1String(nome)))
                lista->Add(QLatin1String(nome), tv.first, tv.second);
    }
    // These rows are added as text without asking whether the layout's SQL declares them. A
    // dataset that is not open adds nothing.
    if (Query *adicionais = etiqueta.Q_ParametrosAdicionais) {
        // The caller leaves this dataset alone while the run lasts.
        if (adicionais->isActive())
            for (int r = 0; r < adicionais->recordCount(); ++r)
                lista->Add(adicionais->valueAt(r, adicionais->fieldIndex(QStringLiteral("parametro"))).toString(),
                           DataType::String, adicionais->valueAt(r, adicionais->fieldIndex(QStringLiteral("valor"))));
    }

    bool resultado = false;
    try {
        resultado = ImprimeEtiquetaZPL(*lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(), idLayout, &db());
    } catch (const std::exception &e) {
        mostra(textoDoErro(e), 20);
        resultado = false;
    }
    etiquetaImpressa = resultado;
    return resultado;
}

// Expects layout to be open on its row. Errors inside the try end in one message and then fall
// through to the closing steps, so any resource taken in the try must be tracked by a flag
// declared before it.
bool TGeraEtiquetaTesteira::imprimeLayoutAntigo(double idLayout, Query &layout)
{
    // Read before the try so that the catch can name the layout in its message.
    const QString idTexto = layout.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asString();
    const QString descricao = layout.fieldByName(QStringLiteral("DESCRICAO")).asString();
    const QString sqlLayout = layout.fieldByName(QStringLiteral("SQL")).asString();
    const bool ativo = layout.fieldByName(QStringLiteral("ATIVO")).asInteger() != 0;

    bool resultado = false;
    // Set when the compiled statement gives no row; it keeps etiquetaImpressa from being
    // overwritten at the end.
    bool semDados = false;
    NomeArquivoEtiqueta arquivo;
    bool arquivoProprio = false; // a name that belongs to this print (free when chosen)
    bool arquivoGravado = false;
    // montaCampoLayout receives a pointer to this member, and the closing steps read it. It is
    // cleared before anything can throw, as a leftover true would make an early abort skip the
    // file route.
    Impressaodll = false;

    try {
        // 4.1: the temporary file's name
        arquivo = EscolheArquivoEtiqueta(etiqueta.numeroCaixa, [] { QThread::msleep(100); });
        // Thrown before arquivoProprio is set, so the closing steps neither print nor delete a
        // file that belongs to something else.
        if (!arquivo.livre)
            throw AbortaImpressao();
        arquivoProprio = true;
        // 4.2: inactive layout
        if (!ativo) {
            // The name has been chosen by now, so a file reserved for it is removed in the closing
            // steps.
            mostra(QStringLiteral("O Layout Informado(") + TextoIdLayout(idLayout) +
                       QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                   20);
            throw AbortaImpressao();
        }
        // 4.3: the data query and its parameters
        const QString sqlDados = etiqueta.sqlFixaImpressao.trimmed().isEmpty() ? sqlLayout : etiqueta.sqlFixaImpressao;
        // Opened for its column names and types, which montaCampoLayout needs, and for its
        // parameters, which are copied to the compiled statement later. Its rows are not read
        // here.
        Query dados(&db(), sqlDados);
        const auto parametros = parametrosEtiqueta(
            this, etiqueta, false, etiqueta.etiquetaInterna, [this] { return empresaEtiqueta(); },
            [this] { return maquinaEtiqueta(); }, [this] { return EmpresaSessao(&db()); });
        std::vector<TParametrosEtiqueta> ligados;
        for (const ParametroLayout &p : parametros) {
            // Only parameters found in the statement have valor() called. Each one bound is noted
            // in ligados for the check that follows.
            if (auto param = dados.findParam(QLatin1String(p.nome))) {
                TParametrosEtiqueta rec{QLatin1String(p.nome), p.valor(), p.tipo};
                AtribuiParametroEtiqueta(param->get(), rec);
                ligados.push_back(rec);
            }
        }
        // The check goes by name, not by value, so a parameter bound to null passes. A query using
        // :CRACHA and :FOO stops here with an error for FOO, since the table has no such name.
        for (const karvo::db::Param &p : dados.params()) {
            bool ligado = false;
            for (const TParametrosEtiqueta &rec : ligados)
                ligado = ligado || rec.nome.compare(p.name(), Qt::CaseInsensitive) == 0;
            if (!ligado)
                throw ErroEtiqueta(QStringLiteral("Parâmetro '") + p.name() + QStringLiteral("' sem valor."));
        }
        dados.open();

        // 4.4: the fields
        std::vector<ColunaDados> colunas;
        for (int c = 0; c < dados.fieldCount(); ++c)
            colunas.push_back({dados.fieldName(c), dados.field(c).type()});
        // The order by record and then by field fixes the order of the expressions, and with it
        // the order in which the compiled statement is built.
        Query campos(&db(), QStringLiteral(
                                "/*PRG #8214*/ SELECT r.ordem AS ordem_registro, c.ID_LAYOUT_EXP_CAMPO, c.ID_LAYOUT_EXP_REGISTRO, c.ORDEM, "
                                "c.TIPO, c.FORMATO, c.TAMANHO, c.CONTEUDO, c.NOME, c.ELIMINA_ESPACO_VAZIO, r.FIXO "
                                "FROM KARVO_VEN.LAYOUT_EXP_CAMPO c "
                                "JOIN karvo_ven.layout_exp_registro r ON r.id_layout_exp_registro = c.ID_LAYOUT_EXP_REGISTRO "
                                "WHERE r.id_layout_exp = :id_layout_exp ORDER BY r.ordem, c.ORDEM"));
        campos.paramByName(QStringLiteral("id_layout_exp")).setAsFloat(idLayout);
        campos.open();
        QStringList expressoes;
        for (campos.first(); !campos.eof(); campos.next()) {
            CampoLayout campo;
            campo.ordemRegistro = int(campos.fieldByName(QStringLiteral("ordem_registro")).asInteger());
            campo.fixo = campos.fieldByName(QStringLiteral("FIXO")).asInteger() == 1;
            campo.tipo = campos.fieldByName(QStringLiteral("TIPO")).asString();
            campo.formato = campos.fieldByName(QStringLiteral("FORMATO")).value();
            campo.tamanho = campos.fieldByName(QStringLiteral("TAMANHO")).value();
            campo.conteudo = campos.fieldByName(QStringLiteral("CONTEUDO")).asString();
            campo.eliminaEspaco = campos.fieldByName(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asInteger() == 1;
            // Any field may switch Impressaodll on, so the output route is known only after the
            // whole loop. A field that gives a blank expression is left out of the statement.
            const QString e = montaCampoLayout(campo, colunas, &Impressaodll);
            if (!e.trimmed().isEmpty())
                expressoes << e;
        }

        // 4.5, 4.6: the compiled statement, with the data query's parameters
        const QString sqlBase = etiqueta.sqlFixaImpressao.trimmed().isEmpty() ? sqlLayout : etiqueta.sqlFixaImpressao.trimmed();
        Query compilado(&db(), MontaSqlLayoutAntigo(expressoes, sqlBase));
        // Copying the bound parameters saves running the lookups again. Those that no longer occur
        // in the compiled statement are skipped.
        for (const karvo::db::Param &p : dados.params())
            if (auto alvo = compilado.findParam(p.name()))
                alvo->get() = p;
        compilado.open();

        // 4.7: no row
        if (compilado.isEmpty()) {
            // The message lists each parameter with its value, so that the operator's report shows
            // what the query was asked for.
            QString mensagem = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + TextoIdLayout(idLayout) +
                               QStringLiteral(") ! Parametros: ");
            for (const karvo::db::Param &p : dados.params())
                mensagem += p.name() + QStringLiteral(" = ") + TextoValor(p.value()) + kCR;
            mensagem += QStringLiteral("Total parametros: ") + QString::number(dados.params().size());
            // The prefixes 02-, 03- and 04- tell the three failure points of this method apart: no
            // data, an exception, and a failed print.
            desfazLoteEntrada(QStringLiteral("02-") + mensagem);
            mostra(mensagem, 20);
            semDados = true;
            resultado = false;
        } else {
            // 4.8, 4.9: the label's lines (or the Unicode text)
            std::vector<LinhaCompilada> linhas;
            for (compilado.first(); !compilado.eof(); compilado.next()) {
                LinhaCompilada linha;
                // Values are kept with their column names and in column order, already turned into
                // text.
                for (int c = 0; c < compilado.fieldCount(); ++c)
                    linha.emplace_back(compilado.fieldName(c), TextoValor(compilado.field(c).value()));
                linhas.push_back(std::move(linha));
            }
            resultado = true;
            if (Impressaodll) {
                try {
                    // This route sends the text itself and writes no file. Its own catch keeps a
                    // sending error away from the outer one, so the 03- undo is not run for it.
                    EnviaDadosImpressora(TextoLayoutUnicode(linhas), etiqueta.portaImpressora, true);
                } catch (const std::exception &e) {
                    mostra(textoDoErro(e), 20);
                    resultado = false;
                }
            } else {
                // The whole label is written at once; a file that could not be written
                // completely is removed, so a partial label is never printed.
                // In the code page of the label's printer (the plant's single-byte one unless the
                // destination names another), as the file is sent on byte for byte.
                QString linhasTexto;
                // Each line gets its own line end in the file. The spool route sends these as they
                // are, while imprimeArquivoPorta strips them again.
                for (const QString &l : LinhasLayoutAntigo(linhas))
                    linhasTexto += l + QStringLiteral("\r\n");
                const QByteArray texto = CodificaTextoEtiqueta(linhasTexto, etiqueta.portaImpressora, kCodigoPaginaArquivo);
                QFile f(arquivo.caminho);
                // A reserved name already has a file on disk, so it must exist and is emptied.
                // Otherwise the file must not exist yet: NewOnly makes the open fail if another
                // process created it after the name was chosen, instead of overwriting it.
                if (!f.open(arquivo.reservado ? QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly
                                              : QIODevice::WriteOnly | QIODevice::NewOnly))
                    throw ErroEtiqueta(QStringLiteral("Não foi possível criar o arquivo de impressão \"") + arquivo.caminho +
                                       QStringLiteral("\": ") + f.errorString());
                // write may accept fewer bytes than given, and buffered data may fail only at the
                // flush, so both are tested.
                if (f.write(texto) != texto.size() || !f.flush()) {
                    // Saved before close and remove, which can replace the file's error text.
                    const QString erro = f.errorString();
                    f.close();
                    f.remove();
                    throw ErroEtiqueta(QStringLiteral("Não foi possível gravar o arquivo de impressão \"") + arquivo.caminho +
                                       QStringLiteral("\": ") + erro);
                }
                // Closed before the flag is set, because the print methods open the file again by
                // its name.
                f.close();
                arquivoGravado = true;
            }
        }
    } catch (const std::exception &e) {
        // Also takes the aborts above, so a missing free name or an inactive layout ends with this
        // message and undoes the entry lot too.
        const QString mensagem = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !") + kCR + idTexto +
                                 QStringLiteral(" - ") + descricao + QStringLiteral("!") + kCR + kCR + textoDoErro(e);
        mostra(mensagem, 9);
        desfazLoteEntrada(QStringLiteral("03-") + mensagem);
        resultado = false;
    }

    // 5: closing steps, on every way out
    if (idLayout != 0)
        RegistraUsoLayoutEm(&db(), idLayout);
    // Runs before the file is printed and does not depend on resultado. A blank cracha is skipped,
    // since the rows are selected by its first characters.
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !etiqueta.cracha.trimmed().isEmpty())
        marcaRegistroAbateImpresso(etiqueta);
    // A name taken but never written is given up before the print: an empty file is no label.
    if (arquivoProprio && arquivo.reservado && !arquivoGravado)
        QFile::remove(arquivo.caminho);
    // This block also runs after a failure above. No file is left then, so the print method
    // reports an error and the result stays false.
    if (!Impressaodll) {
        bool impresso = false;
        if (arquivoProprio) {
            // The empty name selects the default queue. The spool method signals success with 0
            // and the port method with false, hence the two different tests.
            if (etiqueta.usaSpoolImpressora)
                impresso = imprimeArquivoSpool(arquivo.caminho, QString()) == 0;
            else
                impresso = !imprimeArquivoPorta(arquivo.caminho, etiqueta.portaImpressora);
        }
        // On the file route the print itself decides the result, replacing the true set once the
        // rows were read.
        resultado = impresso;
        if (!impresso)
            desfazLoteEntrada(QStringLiteral("04-Falha na impressão"));
    }
    // Both print methods read the whole file before they send it, so it can go once they have
    // returned.
    if (arquivoProprio && QFileInfo::exists(arquivo.caminho))
        QFile::remove(arquivo.caminho);
    // Keeps the direct route from carrying over to the next label.
    Impressaodll = false;
    // Without data the method still returns false, but etiquetaImpressa keeps the value it had
    // before.
    if (!semDados)
        etiquetaImpressa = resultado;
    return resultado;
}

// Marks the slaughter records of a label as printed. With seta2ViaImpressa it records a second
// copy instead, provided that a first one is already on record.
void TGeraEtiquetaTesteira::marcaRegistroAbateImpresso(const TEtiqueta &etq)
{
    // Only the first four characters of the badge are compared: "12345" and "12349" both select
    // the rows starting with "1234". All rows that share them, the date and the company are
    // updated together.
    const QString filtro = QStringLiteral(" WHERE substr(CRACHA, 1, 4) = substr(CAST(:cracha AS text), 1, 4)"
                                          " AND DATA_ABATE = :data_abate AND CODIGO_EMPRESA = :codigo_empresa");
    // Shared by the three updates, as each ends in the same filter. A missing date or company is
    // bound as a typed null, and since = is not true for null in SQL, the update then changes no
    // row.
    const auto liga = [&etq](Query &q) {
        q.paramByName(QStringLiteral("cracha")).setAsString(etq.cracha);
        if (etq.dataAbate.isNull())
            q.paramByName(QStringLiteral("data_abate")).clear(DataType::Date);
        else
            q.paramByName(QStringLiteral("data_abate")).setAsDate(etq.dataAbate.toDate());
        if (etq.codigoEmpresa.isNull())
            q.paramByName(QStringLiteral("codigo_empresa")).clear(DataType::Float);
        else
            q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(etq.codigoEmpresa.toDouble());
    };
    // A single statement needs no transaction of its own, unlike the pair below.
    if (!etq.seta2ViaImpressa) {
        Query q(&db(), QStringLiteral("/*PRG #8214*/ UPDATE KARVO_PEC.REGISTRO_ABATE SET IMPRIMIU = 1") + filtro);
        liga(q);
        q.execSql();
        return;
    }
    // The second update depends on the row count of the first, so both are committed or undone
    // together.
    db().startTransaction();
    try {
        // A null IMPRIMIU counts as 0, meaning not printed yet, so such rows are not marked as a
        // second copy.
        Query q(&db(), QStringLiteral("/*PRG #8214*/ UPDATE KARVO_PEC.REGISTRO_ABATE SET SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = :usuario") +
                           filtro + QStringLiteral(" AND COALESCE(IMPRIMIU, 0) = 1"));
        liga(q);
        q.paramByName(QStringLiteral("usuario")).setAsString(UsuarioBanco(&db()).trimmed());
        q.execSql();
        // No row was marked as printed before, so this counts as the first copy. For a new record,
        // one call sets IMPRIMIU to 1 and the next sets SEGUNDA_VIA to 1.
        if (q.rowsAffected() == 0) {
            Query p(&db(), QStringLiteral("/*PRG #8214*/ UPDATE KARVO_PEC.REGISTRO_ABATE SET IMPRIMIU = 1") + filtro);
            liga(p);
            p.execSql();
        }
        db().commit();
    } catch (...) {
        // The rollback ends the transaction before the error goes on to the caller, so the
        // connection is not left inside it.
        db().rollback();
        throw;
    }
}
