#pragma once

// What the station's connection is doing, as one machine: every change goes through setState,
// which allows only the changes of one table and logs each; what an operator's or device's
// event does in each state is decided in one place (decide): done now, kept until the work
// under way has ended (then done in the order asked), or dropped. Needs no widgets: the screen
// forwards its events here and shows the state.

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcEstacao)

enum class TrabalhoEstacao
{
    Livre,           // waiting for a code, or ready to weigh the one accepted
    AceitandoCodigo, // a code's lookup, checks and parameters run on the connection
    Registrando,     // a registration's transaction, then the screen read again after it
    Reconectando,    // the connection made again, or a half cut off at its commit looked up
    Encerrando,      // the screen closes: the work under way ends, nothing new starts
};

enum class EventoEstacao
{
    CodigoLido,       // a code from the reader or typed in the badge field
    MesmoCodigoLido,  // the code being accepted, read again (a bounce or the field's focus)
    LeituraRepetida,  // the code last read, again within the reader's repeat window
    Registrar,        // a stable reading or the confirmation without weight
    Ocorrencia,       // an occurrence added
    Estorno,          // the reversal of the last weighing
    Pesagem,          // weighing switched on or off, the scale's configuration
    QualidadeRespondida, // the outside quality answered: the acceptance goes on
    Reconectar,       // a new attempt to connect again
};

enum class DecisaoEvento
{
    Fazer,
    Guardar,
    Descartar,
};

const char *NomeTrabalho(TrabalhoEstacao estado);
const char *NomeEvento(EventoEstacao evento);

class TEstadoEstacao
{
public:
    TrabalhoEstacao estado() const { return m_estado; }
    // The work running on the connection (Livre when none), also while the screen closes.
    TrabalhoEstacao emCurso() const
    {
        return m_estado == TrabalhoEstacao::Encerrando ? m_trabalhoAoEncerrar : m_estado;
    }
    bool encerrando() const { return m_estado == TrabalhoEstacao::Encerrando; }
    // Whether the table allows going from one state to the other.
    static bool transicaoPermitida(TrabalhoEstacao de, TrabalhoEstacao para);
    // Changes the state; a change the table does not allow is refused (false) and logged.
    bool setState(TrabalhoEstacao novo);
    // The work under way has ended: back to Livre, or still closing.
    void fimDoTrabalho();

    // What the event does now.
    DecisaoEvento decide(EventoEstacao evento) const;
    // Decides the event: true when it was kept (acao runs once the work has ended) or
    // dropped; false when the caller does it now.
    bool trata(EventoEstacao evento, std::function<void()> acao);
    // Runs what was kept, in order, while the station is free; each may start new work, which
    // holds back the rest.
    void executaGuardados();
    bool temGuardados() const { return !m_guardados.empty(); }

private:
    TrabalhoEstacao m_estado = TrabalhoEstacao::Livre;
    // What was running when the close came, until it has ended.
    TrabalhoEstacao m_trabalhoAoEncerrar = TrabalhoEstacao::Livre;
    std::vector<std::function<void()>> m_guardados;
};
