// The print file of a label sent as it is: to a printer's port, or as a raw job to a spool queue.

#include "labels/U_GeraEtiquetaProducao.h"

#include "labels/LabelDestination.h"

#include "platform/print/CupsOutput.h"
#include "platform/print/Destination.h"
#include "platform/print/PrintError.h"

#include <QFile>
#include <QFileInfo>

using karvo::print::PrintError;
using karvo::print::Stage;

namespace {

// Delivers a finished label file to a printer by one of two routes: its bytes go to a port through
// SendLabelBytes, or a raw job goes to a CUPS queue. The two methods report in opposite ways:
// imprimeArquivoPorta returns the error flag, so true means failure, while imprimeArquivoSpool
// returns 0 for success and a nonzero code otherwise. Both turn a PrintError into a message for
// the operator, chosen by the stage that failed. Neither removes the file, which stays the
// caller's to clean up.
const QString kCR = QStringLiteral("\r");

} // namespace

bool TGeraEtiquetaTesteira::imprimeArquivoPorta(const QString &arquivo, const QString &porta)
{
    // Cleared first, so that a failure left over from an earlier label is not returned for this
    // one.
    disparaSomErro = false;
    // A missing file sets the flag but shows no message here. imprimeLayoutAntigo relies on this
    // result when it wrote no file.
    if (!QFileInfo::exists(arquivo)) {
        disparaSomErro = true;
        return disparaSomErro;
    }
    QByteArray texto; // in the printer's code page already
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            mostra(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo + QStringLiteral("\"!"), 20);
        } else {
            // The lines are joined with no separator.
            while (!f.atEnd()) {
                QByteArray linha = f.readLine();
                // readLine keeps the line end, which may be two bytes, hence a loop. A file
                // holding "A\r\nB\r\n" ends up as "AB".
                while (linha.endsWith('\n') || linha.endsWith('\r'))
                    linha.chop(1);
                texto += linha;
            }
        }
    }
    // With no bytes to send the port is not opened at all.
    if (texto.isEmpty())
        return disparaSomErro;
    // The joined text has no line end left, so every destination but GENERIC gets exactly one
    // "\r\n" at the end. GENERIC gets the bytes alone, and a single failure message whatever the
    // stage.
    const bool generic = karvo::print::destinationFor(porta).text.toUpper() == QLatin1String("GENERIC");
    try {
        SendLabelBytes(porta, generic ? texto : texto + "\r\n", porta);
    } catch (const PrintError &e) {
        QString mensagem;
        if (generic)
            mensagem = QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
        else if (e.stage() == Stage::Open || e.stage() == Stage::Queue)
            mensagem = QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !");
        else if (e.stage() == Stage::Write || e.stage() == Stage::Transfer)
            mensagem = QStringLiteral("Problemas ao enviar dados para a impressora !");
        else if (e.stage() == Stage::Close)
            mensagem = QStringLiteral("Problemas ao fechar a conexão com a impressora !");
        else
            mensagem = QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
        mostra(mensagem, 20);
    } catch (const std::exception &) {
        // Other exceptions carry no stage, so they get the general connection message.
        mostra(QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !"), 20);
    }
    return disparaSomErro;
}

int TGeraEtiquetaTesteira::imprimeArquivoSpool(const QString &arquivo, const QString &impressora)
{
    const QString codigoTexto = QStringLiteral("\r\rCódigo Técnico do Erro => ");
    QString fila;
    try {
        fila = impressora.isEmpty() ? karvo::print::cupsDefaultQueue() : impressora;
        // An unknown queue is thrown as a PrintError so that it shares the message and the return
        // path below.
        if (!karvo::print::cupsQueues().contains(fila))
            throw PrintError(Stage::Queue, fila, 0, 1030);
    } catch (const PrintError &e) {
        mostra(QStringLiteral("Impressora Padrão não localizada !") + kCR +
                   QStringLiteral("Caso não exista impressora Padrão Instale uma ou use impressão diretamente para porta da "
                                  "Impressora selecionando por exemplo a porta \"LPT1\"!"),
               9);
        // Zero means success to the caller, so an error without a code becomes -1.
        return e.code() != 0 ? e.code() : -1;
    }
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        mostra(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") + codigoTexto +
                   QString::number(int(f.error())),
               9);
        return int(f.error()) != 0 ? int(f.error()) : -1;
    }
    // The bytes go out unchanged, line ends included, unlike on the port route.
    const QByteArray dados = f.readAll();
    // Recorded before the job is submitted, so the bytes are on record even when sendRawJob fails.
    LabelDeliveries::addSent(dados);
    try {
        const int job = karvo::print::sendRawJob(fila, QStringLiteral("Spooler Document Name"), dados);
        LabelDeliveries::add(karvo::print::confirmRawJob(fila, job, dados.size()));
        return 0;
    } catch (const PrintError &e) {
        const int codigo = e.code() != 0 ? e.code() : -1;
        QString mensagem;
        switch (e.stage()) {
        case Stage::CreateJob:
        case Stage::Queue:
        case Stage::Open:
            mensagem = QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!");
            break;
        case Stage::Schedule:
            mensagem = QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!");
            break;
        default:
            mensagem = QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!");
            break;
        }
        mostra(mensagem + codigoTexto + QString::number(codigo), 9);
        return codigo;
    }
}
