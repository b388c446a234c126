// Production box labels on a busy day: one run of 200 picanha boxes of the demo's deboning
// order, each checked, recorded (box, slaughter lots of the first box, shelf slot) and printed
// to a loopback network printer. Measured on the demo production day, then again after
// 100,000 more boxes were made that day; prints the time per label of both and their ratio.
// The checks and records read by key, so the ratio should stay at or under 1.5.
//
//   KARVO_BENCH_CONNINFO="host=... dbname=..." bench_labels_production [labels] [rounds]
// (scripts/bench.sh sets the connection to a fresh demo database.)

#include "CaixaDemo.h"
#include "LoopbackPrinter.h"

#include "labels/MensagemEtiqueta.h"
#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDate>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

using karvo::test::LoopbackPrinter;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCaixasDoDia = 100000;

double mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Bancada
{
    QString conninfo;
    karvo::db::Database admin{QString()};
    LoopbackPrinter printer;
    std::mutex mutex;
    QStringList mensagens;
    int falhas = 0;

    TEtiqueta pedido(int etiquetas)
    {
        const QDate hoje = QDate::currentDate();
        TEtiqueta e = karvo::test::caixaPicanhaDemo(printer.destination());
        e.validaTesteira = true;
        e.validaPcPrdRastreabilidade = true;
        e.validaQtdMinima = true;
        e.qtdPcMinima = 1;
        e.validaQtdMaxima = true;
        e.qtdPcMaxima = 10;
        e.validaPeso = true;
        e.validaTara = true;
        e.validaPesoMinimoMaximo = true;
        e.pesoMinimo = 5;
        e.pesoMaximo = 30;
        e.validarDataValidade = true;
        e.validaIdiomaProduto = true;
        e.origemProcessoLinha = QStringLiteral("D");
        e.geraLoteEntrada = true;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        e.atualizaLoteAbate = 1;
        e.listaLoteAbate = {{801.0, 1.0}, {802.0, 1.0}};
        e.qtdEtiquetas = etiquetas;
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.pesoLiquido = 14.5L;
        e.dataProducao = QDateTime(hoje, QTime(10, 30));
        e.dataImpressa = e.dataProducao;
        e.dataValidade = QDateTime(hoje.addDays(20), QTime(0, 0));
        e.idIdioma = 1.0;
        e.tipoMovimento = 1;
        e.especieMovimento = QStringLiteral("E");
        e.nomeTerminal = QStringLiteral("BANCADA");
        return e;
    }

    // One run; returns the time per label (ms) of each label after the first.
    std::vector<double> rodada(int etiquetas, double &porEtiqueta)
    {
        // Every run starts from the same order and shelves: the boxes of the runs before go.
        admin.execute(QStringLiteral("UPDATE karvo_pcp.item_prateleira SET id_lote_entrada = NULL WHERE id_item_prateleira >= 1000000"));
        admin.execute(QStringLiteral("DELETE FROM karvo_pcp.lote_entrada_lote_abate"));
        admin.execute(QStringLiteral("DELETE FROM karvo_pcp.lote_entrada WHERE id_tabela_pcp = 5001 AND nome_terminal = 'BANCADA'"));
        const size_t antes = printer.jobs().size();
        const Clock::time_point inicio = Clock::now();
        TGeraEtiquetaTesteira::CriarEtq(pedido(etiquetas), false, [this] {
            auto c = std::make_unique<karvo::db::Database>(QString());
            c->open(conninfo);
            return c;
        });
        const bool terminou = TGeraEtiquetaTesteira::AguardaTermino(600000);
        const bool chegaram = printer.waitForJobs(antes + size_t(etiquetas), 10000);
        const auto jobs = printer.jobs();
        const auto chegadas = printer.arrivals();
        if (!terminou || !chegaram) {
            std::printf("FAIL: %zu labels arrived of %d requested\n", jobs.size() - antes, etiquetas);
            ++falhas;
        }
        for (size_t i = antes; i < jobs.size(); ++i)
            if (!jobs[i].startsWith("^XA") || !jobs[i].contains("PICANHA")) {
                std::printf("FAIL: label %zu is not a picanha box label\n", i - antes + 1);
                ++falhas;
                break;
            }
        {
            std::lock_guard lock(mutex);
            for (const QString &m : mensagens)
                std::printf("message: %s\n", qPrintable(m));
            falhas += int(mensagens.size());
            mensagens.clear();
        }
        std::vector<double> intervalos;
        for (size_t i = antes + 1; i < chegadas.size(); ++i)
            intervalos.push_back(std::chrono::duration<double, std::milli>(chegadas[i] - chegadas[i - 1]).count());
        porEtiqueta = chegadas.size() > antes
                          ? std::chrono::duration<double, std::milli>(chegadas.back() - inicio).count() / double(chegadas.size() - antes)
                          : 0;
        return intervalos;
    }

    // Several runs; the median time per label over all of them.
    double mede(const char *dia, int etiquetas, int rodadas)
    {
        std::vector<double> todos;
        QStringList medias;
        for (int r = 0; r < rodadas; ++r) {
            double porEtiqueta = 0;
            const std::vector<double> intervalos = rodada(etiquetas, porEtiqueta);
            todos.insert(todos.end(), intervalos.begin(), intervalos.end());
            medias << QString::number(porEtiqueta, 'f', 2);
        }
        karvo::db::Query contagem(&admin, QStringLiteral("SELECT count(*) AS caixas FROM karvo_pcp.lote_entrada WHERE data_producao = CURRENT_DATE"));
        contagem.open();
        const qint64 caixas = contagem.fieldByName(QStringLiteral("caixas")).asInteger();
        const double m = mediana(todos);
        std::printf("%s (%lld boxes of today): median %.2f ms per label over %d runs of %d labels; whole runs %s ms per label\n", dia,
                    static_cast<long long>(caixas), m, rodadas, etiquetas, qPrintable(medias.join(QStringLiteral(", "))));
        return m;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Bancada b;
    b.conninfo = qEnvironmentVariable("KARVO_BENCH_CONNINFO");
    if (b.conninfo.isEmpty()) {
        std::fprintf(stderr, "KARVO_BENCH_CONNINFO is not set (run through scripts/bench.sh)\n");
        return 2;
    }
    const int etiquetas = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    const int rodadas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    DefineExibeMensagemEtiqueta([&b](const QString &t, int, bool) {
        std::lock_guard lock(b.mutex);
        b.mensagens << t;
    });
    TGeraEtiquetaTesteira::DefineTempoConfirmacao(0);

    b.admin.open(b.conninfo);
    // Room for the runs: enough traced pieces for every box of the order, and shelf slots.
    b.admin.execute(QStringLiteral("UPDATE karvo_pcp.item_tabela_pcp SET fator_rastreabilidade_desossa = 100000 "
                                   "WHERE id_item_tabela_pcp = 50011"));
    b.admin.execute(QStringLiteral("INSERT INTO karvo_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem) "
                                   "SELECT 1000000 + p * 1000 + o, p, o FROM generate_series(301, 302) p, generate_series(5, %1) o")
                        .arg(etiquetas / 2 + 10));

    const double demo = b.mede("demo day", etiquetas, rodadas);

    // The rest of a busy day: 500 boxes of every product for each of 200 other orders, each with
    // a box number of its own. The picanha's order stays as it was, so the figures compare what
    // the day's size costs a label.
    b.admin.execute(QStringLiteral(
        "INSERT INTO karvo_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, codigo_almoxarifado, "
        "peso, tipo_movimento, especie_movimento, id_parametro_lote, data_validade, quantidade, tara_total, reimpressao, producao, "
        "reprocessamento, cancelado, id_tabela_pcp, id_idioma, id_item_tabela_pcp, data_impressa, id_linha_producao, nome_terminal) "
        "SELECT nextval('karvo_pcp.sq_lote_entrada'), 'DIA' || n, CURRENT_DATE, "
        "       (ARRAY[4001, 4002, 4003, 4004, 4005, 4006])[1 + n % 6], 30, 10 + n % 10, 1, 'E', 3001, CURRENT_DATE + 20, "
        "       1 + n % 4, 1.2, 0, 1, 0, 0, 600000 + n % 200, 1, NULL, CURRENT_DATE, 20, "
        "       'DEMO-DESOSSA-' || n % 8 "
        "  FROM generate_series(1, %1) n").arg(kCaixasDoDia));
    b.admin.execute(QStringLiteral("ANALYZE"));

    const double cheio = b.mede("100,000-box day", etiquetas, rodadas);

    // The benchmarks after this one find the demo day as it was: the boxes, slots and removal
    // records of this one go (without the removal trigger, which would record them again).
    b.admin.startTransaction();
    b.admin.execute(QStringLiteral("SET LOCAL session_replication_role = replica"));
    b.admin.execute(QStringLiteral("DELETE FROM karvo_pcp.lote_entrada_lote_abate"));
    b.admin.execute(QStringLiteral("DELETE FROM karvo_pcp.item_prateleira WHERE id_item_prateleira >= 1000000"));
    b.admin.execute(QStringLiteral("DELETE FROM karvo_pcp.lote_entrada WHERE nome_terminal = 'BANCADA' OR numero_caixa LIKE 'DIA%'"));
    b.admin.execute(QStringLiteral("DELETE FROM karvo_pcp.lote_entrada_exclusao"));
    b.admin.execute(QStringLiteral("UPDATE karvo_pcp.item_tabela_pcp SET fator_rastreabilidade_desossa = 2 WHERE id_item_tabela_pcp = 50011"));
    b.admin.commit();
    b.admin.execute(QStringLiteral("ANALYZE"));
    const double razao = demo > 0 ? cheio / demo : 0;
    std::printf("ratio 100,000-box day / demo day: %.2f (goal: at most 1.5)%s\n", razao, razao <= 1.5 ? "" : "  GOAL MISSED");
    return b.falhas == 0 ? 0 : 1;
}
