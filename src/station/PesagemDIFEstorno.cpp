// Reversal of the workstation's last weighing of the day, in one transaction.

#include "station/U_PesagemDIF.h"

#include "station/EstornoPesagemDIF.h"
#include "station/PesagemDIFDados.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>

void TF_PesagemDIF::btnEstornarClick()
{
    if (adiaEnquantoBancoOcupado([this] { btnEstornarClick(); }))
        return;
    bool estornou = false;
    std::exception_ptr erro;
    if (karvo::ui::Dialogs::current().confirm(QApplication::applicationDisplayName(),
                                              QStringLiteral("Deseja estornar a ultima pesagem?"))) {
        try {
            avaliador->pausa_leitura = true;
            if (pesagemLigada())
                btnIniciarPesagemClick();
            switch (TEstornoPesagemDIF(*dados).Estorna(FDataAbate.date(), vCodigoEmpresa)) {
            case TEstornoPesagemDIF::Resultado::Estornada:
                estornou = true;
                break;
            case TEstornoPesagemDIF::Resultado::SemPesagem:
                karvo::ui::Dialogs::current().error(
                    QApplication::applicationDisplayName(),
                    QStringLiteral("Atenção! Não foi possível localizar pesagens realizadas por esta Estação de Trabalho "
                                   "ou não foi realizada nenhuma pesagem."));
                break;
            case TEstornoPesagemDIF::Resultado::SemRegistroDIF:
                karvo::ui::Dialogs::current().warning(
                    QApplication::applicationDisplayName(),
                    QStringLiteral("ATENÇÃO! Não foi encontrado nenhum Registro Abate D.I.F. para estorno. Por favor verifique."));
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
    if (erro)
        std::rethrow_exception(erro);
}
