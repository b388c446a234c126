// Reversal of the workstation's last weighing of the day, in one transaction.

#include "station/U_PesagemDIF.h"

#include "station/EstornoPesagemDIF.h"
#include "station/FormatoPeso.h"
#include "station/PesagemDIFDados.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>

void TF_PesagemDIF::btnEstornarClick()
{
    if (adiaEnquantoBancoOcupado(EventoEstacao::Estorno, [this] { btnEstornarClick(); }))
        return;
    bool estornou = false;
    std::exception_ptr erro;
    // The question names the weighing it would undo. Read before asking; should that read fail,
    // the plain question is asked and the reversal meets the failure itself.
    std::optional<TUltimaPesagem> ultima;
    try {
        ultima = TEstornoPesagemDIF(*dados).UltimaPesagem(FDataAbate.date());
    } catch (const std::exception &) {
        ultima.reset();
    }
    QString questao = QStringLiteral("Deseja estornar a ultima pesagem?");
    if (ultima)
        questao += QLatin1Char('\n') + texto(TextoEstacao::DetalheEstorno)
                                           .arg(ultima->numeroLote, ultima->sequenciaAbate, ultima->banda,
                                                FormataPeso(ultima->peso, 1, formatos()),
                                                ultima->dataPesagem.toString(QStringLiteral("HH:mm:ss")));
    if (pergunta(questao)) {
        try {
            avaliador->pausa_leitura = true;
            if (pesagemLigada())
                btnIniciarPesagemClick();
            switch (TEstornoPesagemDIF(*dados).Estorna(FDataAbate.date(), vCodigoEmpresa, ultima)) {
            case TEstornoPesagemDIF::Resultado::Estornada:
                estornou = true;
                break;
            case TEstornoPesagemDIF::Resultado::SemPesagem:
                avisa(karvo::ui::Icon::Error, QStringLiteral("Atenção! Não foi possível localizar pesagens "
                                                             "realizadas por esta Estação de Trabalho "
                                                             "ou não foi realizada nenhuma pesagem."));
                break;
            case TEstornoPesagemDIF::Resultado::SemRegistroDIF:
                avisa(karvo::ui::Icon::Warning,
                      QStringLiteral("ATENÇÃO! Não foi encontrado nenhum Registro Abate D.I.F. para estorno. "
                                     "Por favor verifique."));
                break;
            case TEstornoPesagemDIF::Resultado::Mudou:
                avisa(karvo::ui::Icon::Error, texto(TextoEstacao::EstornoMudou));
                break;
            }
        } catch (...) {
            erro = std::current_exception();
        }
    }
    if (estornou)
        mostrarMensagem(false, QStringLiteral("Pesagem Estornada .."));
    try {
        reabreGridPrincipal();
        abreOcorrencias(0, vBanda);
    } catch (...) {
        if (!erro)
            erro = std::current_exception();
    }
    avaliador->pausa_leitura = false;
    // Readings are evaluated again: the half recorded before leaves the display; after a
    // reversal the display shows the tare alone at once.
    avaliador->esqueceRegistrado(estornou);
    if (erro) {
        // The error dialog shows it as this returns.
        TocaSomErro();
        std::rethrow_exception(erro);
    }
}
