// One workstation of the shelf race: runs one label request of COUNT boxes that records each
// box and places it on a shelf of KIND ("P" for the product's own shelves, "A" for the shared
// ones), without printing. It starts when the file START appears, so that two of these
// processes place their boxes at the same time. Exit code 0 when no message was shown.
//
//   labels_shelf_racer CONNINFO PRODUCT KIND COUNT START

#include "labels/MensagemEtiqueta.h"
#include "labels/U_GeraEtiquetaProducao.h"

#include "module/ApplicationRole.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: labels_shelf_racer CONNINFO PRODUCT KIND COUNT START\n");
        return 2;
    }
    const QString conninfo = args.at(1);
    std::atomic<int> shown{0};
    DefineExibeMensagemEtiqueta([&shown](const QString &texto, int, bool) {
        ++shown;
        std::fprintf(stderr, "%s\n", qUtf8Printable(texto));
    });
    TGeraEtiquetaTesteira::DefineTempoConfirmacao(0);

    TEtiqueta etq;
    etq.geraLoteEntrada = true;
    etq.atualizaPrateleira = true;
    etq.imprimeTesteira = false;
    etq.sequencialProduto = args.at(2).toDouble();
    etq.tipoPrateleira = args.at(3);
    etq.qtdEtiquetas = args.at(4).toInt();
    etq.qtdPC = 1;
    etq.pesoLiquido = 10;
    etq.dataProducao = QDateTime::currentDateTime();
    etq.nomeTerminal = QStringLiteral("RACER-%1").arg(QCoreApplication::applicationPid());

    while (!QFile::exists(args.at(5)))
        QThread::msleep(1);
    TGeraEtiquetaTesteira::CriarEtq(etq, false, [conninfo] {
        auto db = std::make_unique<karvo::db::Database>(QString());
        ApplicationRole::enableOnConnect(*db);
        db->open(conninfo);
        return db;
    });
    if (!TGeraEtiquetaTesteira::AguardaTermino(60000)) {
        std::fprintf(stderr, "the label run did not end\n");
        return 3;
    }
    return shown == 0 ? 0 : 1;
}
