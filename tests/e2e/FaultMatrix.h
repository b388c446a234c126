#pragma once

// A short run of weighings at one DIF station with one floor fault injected at a chosen point:
// the real screen on a fresh copy of the plant database, the scale simulator over a loopback
// socket and, where the run needs them, the service simulator and a file as the label printer.
// Every step of the run updates a model of what the database must hold (each weighed half
// with its weight, quality, tare, workstation and occurrences), of the messages the operator
// must see and of the sounds the station must ask for; the run ends by comparing all three.

#include "station/StationFixture.h"

#include "E2eSupport.h"

#include "integration/ServiceSim.h"
#include "forms/ModuleSounds.h"

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <ostream>

class FaultMatrix;

// One row of the matrix: the fault and how the run meets it.
struct FalhaDoPiso
{
    const char *nome; // the test's name
    // 1: the quality comes from the slaughter record; 2: from the outside classifier, with the
    // service simulator running.
    int modoQualidade = 1;
    // Runs after the first weighings: injects the fault, checks what the operator was told and
    // that nothing was written, and takes the fault away again.
    std::function<void(FaultMatrix &)> injeta;
};

// Names the row in the test's output.
inline void PrintTo(const FalhaDoPiso &falha, std::ostream *os) { *os << falha.nome; }

class FaultMatrix : public StationFixture, public ::testing::WithParamInterface<FalhaDoPiso>
{
public:
    // What one weighed half must hold.
    struct Metade
    {
        double peso = 0;
        int qualidade = 0;
        double tara = 0;
        QString terminal;
        QStringList ocorrencias;
    };

    // --- the run's carcasses: each in the run's lot, BOI (tare 2.5) and BÚFALO (tare 3.0) in turn
    int nova() { return m_carcacas++; }
    static QString codigo(int k, QChar banda);
    static int registro(int k);
    static double tara(int k) { return k % 2 == 0 ? 2.5 : 3.0; }
    // The quality the half is registered with when nothing else decides it.
    int qualidadeDe(int k, QChar banda) const;

    // --- steps of the run -----------------------------------------------------------------------
    // Starts the scale with nothing on it.
    void ligaBalanca();
    // Reads the half's code; it must be accepted without a word (after its quality lookup).
    void leAceito(int k, QChar banda);
    // Until the screen has seen the empty scale.
    void esperaVazia();
    // Puts the load on the scale; the half must be registered, with `qualidade` when given.
    void carregaERegistra(int k, QChar banda, double carga, int qualidade = 0);
    // Until the half on the scale (carga) is registered, with `qualidade` when given; with
    // `mensagem`, a message holding it must follow the registration.
    void registrada(int k, QChar banda, double carga, int qualidade = 0, const QString &mensagem = {});
    bool vaziaVista() const { return m_vazia; }
    // Notes in the model a registration the run saw happen by itself (the last one signalled).
    void anotaRegistrada(int k, QChar banda, double carga, int qualidade = 0);
    // Empties the scale, reads the code, waits for the empty scale and weighs.
    void pesa(int k, QChar banda, double carga);
    // Puts the load on the scale; the registration must fail with a message holding that text.
    void carregaEFalha(double carga, const QString &mensagem);
    // Reads a code that must be refused with a message holding that text; the refusal stops the
    // scale and the operator starts it again.
    void recusa(const QString &codigo, const QString &mensagem);
    // At least `leituras` readings shown without a registration.
    void nadaRegistraEm(int leituras);
    // CONFIRMAR (F5) must be refused with that message.
    void confirmaRecusado(const QString &mensagem);
    // Notes an occurrence for the next weighed half.
    void anotaOcorrencia(const char *codigo, QChar bandaDaCaixa);
    // After the connection was lost with the half's registration in flight: until the station
    // has reconnected and told the operator the half was not recorded; the code must be read
    // again and the scale started.
    void esperaReconexaoSemRegistro();
    // Reverses the workstation's last weighing, half banda of carcass k; false when a failure
    // was shown instead (what it said is then checked with the other messages).
    bool estorna(int k, QChar banda);
    // Until the server's clock has passed every weighing of the day: the reversal takes the
    // workstation's latest weighing to the second.
    void esperaSegundoNovo();
    // A text the operator's next message must hold, from a step the run drives itself.
    void esperaMensagem(const QString &inicio) { m_mensagens << inicio; }
    void esperaSom(karvo::forms::Sound som) { m_sons << som; }
    // A half weighed by another station (its own tare and quality).
    void pesadaNoutra(int k, QChar banda, double peso, const QString &estacao);
    // Statements as the cluster's superuser; fails the test on an error.
    void exec(const QString &sql) const { tdb->exec(sql); }
    qsizetype mostradas() const { return dialogs->shown().size(); }
    // The sounds asked for so far, and for the i-th the number of dialogs shown before it.
    qsizetype sonsPedidos() const { return m_sink.tocados.size(); }
    karvo::forms::Sound som(qsizetype i) const { return m_sink.tocados.value(i); }
    qsizetype caixasAntesDoSom(qsizetype i) const { return m_sink.caixas.value(i, -1); }
    karvo::ui::ScriptedDialogs &dialogos() { return *dialogs; }

    // What the rows drive besides the steps above.
    TF_PesagemDIF &estacao() { return *tela; }
    // Types a code in the badge field and leaves it.
    void leCodigo(const QString &codigo) { le(codigo); }
    karvo::db::Database &banco() { return *db; }
    QVariant consulta(const QString &statement) const { return sql(statement); }
    QString conninfoAdmin() const { return tdb->adminConninfo(); }
    // Another DIF workstation's station registers `peso` for `codigo` in a child process (the
    // test binary's FaultMatrixOtherStation.RegistersItsCode); true when it showed no message.
    bool pesaNoutraEstacao(int id, const QString &estacao, const QString &codigo, double peso);

    // The screen's dialogs since index desde (the label generator's messages left out).
    QStringList mensagensTela(qsizetype desde = 0) const;

    std::unique_ptr<karvo::test::Simulador> balanca;
    std::unique_ptr<karvo::test::ServiceSim> servico;
    QStringList registradas; // "record band weight" of every commit signal
    QList<TExibicaoPeso> exibidas; // readings shown since the last clear
    std::map<QString, Metade> modelo; // "record band"

    // The run: a carcass weighed, the row's fault, the next carcass weighed on the same screen,
    // then the comparison with the model.
    void corrida();
    // Compares the database, the messages and the sounds with the model.
    void confere();

protected:
    void SetUp() override;
    void TearDown() override;
    QStringList metadesEsperadas() const;
    QStringList metadesObtidas() const;
    QStringList linhas(const QString &consulta) const { return karvo::test::linhas(tdb->adminConninfo(), consulta); }

private:
    class Sons : public karvo::forms::SoundSink
    {
    public:
        void play(karvo::forms::Sound som) override
        {
            tocados << som;
            caixas << (dialogos ? dialogos->shown().size() : -1);
        }
        QList<karvo::forms::Sound> tocados;
        // How many dialogs had been shown when each sound was asked for: an error sound asked
        // as its box appears carries the index of that box.
        QList<qsizetype> caixas;
        karvo::ui::ScriptedDialogs *dialogos = nullptr;
    };

    int m_carcacas = 0;
    bool m_vazia = false;
    QStringList m_mensagens;
    QList<karvo::forms::Sound> m_sons;
    QStringList m_registros;
    QStringList m_pendentes;
    Sons m_sink;
    QTemporaryDir m_pasta;
    qint64 m_ultimaPesagemAntes = 0;
    std::unique_ptr<QObject> m_escuta;
};
