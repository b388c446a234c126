#include "station/EstadoEstacao.h"

Q_LOGGING_CATEGORY(lcEstacao, "karvo.station")

const char *NomeTrabalho(TrabalhoEstacao estado)
{
    switch (estado) {
    case TrabalhoEstacao::Livre:
        return "free";
    case TrabalhoEstacao::AceitandoCodigo:
        return "accepting a code";
    case TrabalhoEstacao::Registrando:
        return "registering";
    case TrabalhoEstacao::Reconectando:
        return "reconnecting";
    case TrabalhoEstacao::Encerrando:
        return "closing";
    }
    return "?";
}

const char *NomeEvento(EventoEstacao evento)
{
    switch (evento) {
    case EventoEstacao::CodigoLido:
        return "code read";
    case EventoEstacao::MesmoCodigoLido:
        return "same code read";
    case EventoEstacao::LeituraRepetida:
        return "repeated read";
    case EventoEstacao::Registrar:
        return "register";
    case EventoEstacao::Ocorrencia:
        return "occurrence";
    case EventoEstacao::Estorno:
        return "reversal";
    case EventoEstacao::Pesagem:
        return "weighing on/off";
    case EventoEstacao::QualidadeRespondida:
        return "quality answered";
    case EventoEstacao::Reconectar:
        return "reconnect";
    }
    return "?";
}

bool TEstadoEstacao::transicaoPermitida(TrabalhoEstacao de, TrabalhoEstacao para)
{
    using T = TrabalhoEstacao;
    if (de == para)
        return false;
    // The screen may close whatever runs; each piece of work starts from Livre and ends there.
    if (para == T::Encerrando)
        return true;
    switch (de) {
    case T::Livre:
        return true;
    case T::AceitandoCodigo:
    case T::Registrando:
    case T::Reconectando:
        return para == T::Livre;
    case T::Encerrando:
        return para == T::Livre; // shown again
    }
    return false;
}

bool TEstadoEstacao::setState(TrabalhoEstacao novo)
{
    if (!transicaoPermitida(m_estado, novo)) {
        qCWarning(lcEstacao, "station: %s -> %s refused", NomeTrabalho(m_estado), NomeTrabalho(novo));
        return false;
    }
    qCInfo(lcEstacao, "station: %s -> %s", NomeTrabalho(m_estado), NomeTrabalho(novo));
    if (novo == TrabalhoEstacao::Encerrando) {
        m_trabalhoAoEncerrar = m_estado;
        m_guardados.clear();
    }
    m_estado = novo;
    return true;
}

void TEstadoEstacao::fimDoTrabalho()
{
    if (m_estado == TrabalhoEstacao::Encerrando)
        m_trabalhoAoEncerrar = TrabalhoEstacao::Livre;
    else if (m_estado != TrabalhoEstacao::Livre)
        setState(TrabalhoEstacao::Livre);
}

// Work on the connection runs one at a time: what the operator or a device asks for meanwhile
// is done once it has ended, as if asked for then, except the code already being accepted read
// again (the same read), and a repeat of the code last read within the reader's window, which
// is one read sent twice (a bounce), whatever runs. A closing screen takes nothing new.
DecisaoEvento TEstadoEstacao::decide(EventoEstacao evento) const
{
    using T = TrabalhoEstacao;
    using E = EventoEstacao;
    if (evento == E::LeituraRepetida)
        return DecisaoEvento::Descartar;
    switch (m_estado) {
    case T::Livre:
        return DecisaoEvento::Fazer;
    case T::AceitandoCodigo:
        return evento == E::MesmoCodigoLido ? DecisaoEvento::Descartar : DecisaoEvento::Guardar;
    case T::Registrando:
    case T::Reconectando:
        return DecisaoEvento::Guardar;
    case T::Encerrando:
        return DecisaoEvento::Descartar;
    }
    return DecisaoEvento::Descartar;
}

bool TEstadoEstacao::trata(EventoEstacao evento, std::function<void()> acao)
{
    const DecisaoEvento d = decide(evento);
    if (d == DecisaoEvento::Fazer)
        return false;
    if (d == DecisaoEvento::Guardar) {
        qCDebug(lcEstacao, "station: %s kept while %s", NomeEvento(evento), NomeTrabalho(m_estado));
        m_guardados.push_back(std::move(acao));
    } else {
        qCDebug(lcEstacao, "station: %s dropped while %s", NomeEvento(evento), NomeTrabalho(m_estado));
    }
    return true;
}

void TEstadoEstacao::executaGuardados()
{
    while (m_estado == TrabalhoEstacao::Livre && !m_guardados.empty()) {
        std::function<void()> acao = std::move(m_guardados.front());
        m_guardados.erase(m_guardados.begin());
        acao();
    }
}
