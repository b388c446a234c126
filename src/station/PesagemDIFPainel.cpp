// The station's panel of what follows its weighings (F12): the workstation's day of pending and
// failed reports and labels, a half's history and the day's totals (panel/DeliveryPanel.h).

#include "station/U_PesagemDIF.h"

#include "common/RotinasBanco.h"
#include "delivery/Deliverer.h"
#include "panel/DeliveryPanelWindow.h"
#include "platform/db/Database.h"
#include "platform/lang/LanguageDispatcher.h"

void TF_PesagemDIF::abrePainelEntregas()
{
    if (m_painel) {
        m_painel->raise();
        m_painel->activateWindow();
        m_painel->panel().refresh();
        return;
    }
    karvo::delivery::Deliverer *entregas = m_servicos->entregas();
    karvo::panel::DeliveryPanel::Station estacao;
    estacao.databaseName = kDataBase;
    // The session's parameters as the deliverer read them; without a deliverer, from the station's
    // connection while no worker holds it.
    if (entregas && !entregas->sessionConninfo().isEmpty()) {
        estacao.conninfo = entregas->sessionConninfo();
        estacao.params = entregas->sessionParams();
    } else if (karvo::db::Database *db = karvo::db::Database::find(kDataBase); db && db->isConnected() && !db->isLent()) {
        estacao.conninfo = db->sessionConninfo();
        estacao.params = db->params();
    }
    estacao.workstation = NomeEstacao();
    estacao.day = FDataAbate.date();
    estacao.company = vCodigoEmpresa;
    estacao.language = siLang_F_DetailGrid5 ? siLang_F_DetailGrid5->language() : karvo::lang::kPortuguese;
    auto painel = std::make_unique<karvo::panel::DeliveryPanel>(estacao, entregas);
    m_painel = new karvo::panel::DeliveryPanelWindow(std::move(painel), this);
    m_painel->setGeometry(geometry());
    m_painel->show();
    m_painel->panel().refresh();
}

karvo::panel::DeliveryPanelWindow *TF_PesagemDIF::painelEntregas() const
{
    return m_painel;
}
