#pragma once

// Registering a weighed half: the DIF row, the carcass weighing row, the slaughter record, the
// half's pending occurrences and what the registration owes after its commit (reports, label:
// delivery/PendingWork.h) in one transaction on the station's connection. Needs no widgets: the screen passes what it shows and chose, and
// hears of the steps the operator sees through TAcompanhaRegistro. The transaction may run on
// a thread the station's connection is lent to: it reads nothing the screen's thread changes
// meanwhile (what it needs of the screen comes in TDadosRegistro), and its steps are told
// through TAcompanhaRegistro on that thread.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

class TPesagemDIFDados;

// The half to register as the screen holds it.
struct TDadosRegistro
{
    double peso = 0;
    QString etiqueta;          // the badge field's text
    bool codigoAceito = false; // the code went through its whole acceptance
    QString banda;             // the half read ("B", else weighed as "A")
    QDate dataAbate;
    int codigoEmpresa = 0;
    int terminalDIF = 0;
    QVariant destino, motivo, tipificacao, qualidade, endereco;
    QString descricaoMotivo, descricaoDestino;
    // The chosen destination is recorded without weight (its PESAGEM_CARCACA_DIF flag).
    double pesagemSemPeso = 0;
    // An automatic quality lookup for this code has not answered yet.
    bool consultaQualidadePendente = false;
    // What the registration owes after its commit besides the traceability reports (which the
    // database's integration row decides): the weights report (the company reports final weights
    // and this is a DIF terminal), the label at the DIF with its layout and printer, whether the
    // reports say DIF, the raw bytes of the reading registered and the station's mark.
    bool relatorioPesos = false;
    bool relatorioDIF = false;
    bool etiquetaNoDIF = false;
    double layoutEtiqueta = 0;
    QString portaEtiqueta;
    QByteArray leituraBalanca;
    int marcaEstacao = 0;
    // The carcass's weighing parameters as the code's acceptance left them, and the
    // workstation's name, copied when the registration starts: the transaction reads nothing
    // the screen's thread may change meanwhile.
    double tara = 0;
    int fator = 0;
    double pesoMinimo = 0;
    QString estacao;
};

// The registration's steps the operator sees, in the order they happen.
class TAcompanhaRegistro
{
public:
    virtual ~TAcompanhaRegistro() = default;
    // The DIF row is written: the code on the screen is used up.
    virtual void saidaGravada() {}
    // The carcass weighing row is written.
    virtual void pesagemGravada() {}
    virtual void pesoMinimoRecusado() {}
    // Everything is written; the commit follows.
    virtual void antesDoCommit() {}
};

struct TResultadoRegistro
{
    bool registrada = false;
    // The operator's text when it was not registered.
    QString falha;
    bool conexaoPerdida = false;
    // The connection was lost before the commit was answered: whether the half was recorded
    // must be looked up once connected again.
    bool incerta = false;
    double idRegistroAbate = 0;
    double idLoteAbate = 0;
    double idCarcacaPesagem = 0;
    QString banda;
    double peso = 0;
    // The traceability service is configured: the reports go out after the commit.
    bool rastreabilidade = false;
    // The registration's row of pending work (written just before the commit; when the commit
    // had no answer, it is there only if the commit went through).
    qint64 idPesagemDIF = 0;
    // The registration went far enough to use up the scale's reading: readings stay paused
    // until the next code is accepted.
    bool leituraPausada = false;
};

class TRegistroPesagemDIF
{
public:
    explicit TRegistroPesagemDIF(TPesagemDIFDados &dados);

    // The transaction up to its commit. On a failure it is rolled back and the result says why;
    // the screen then calls restauraAposFalha once it has told the operator.
    TResultadoRegistro RegistraPesagemDIF(const TDadosRegistro &pedido, TAcompanhaRegistro &acompanha);
    // What the registration's queries hold in memory is again what the database holds; pending
    // occurrences stay pending for the next registration.
    void restauraAposFalha();

private:
    void leSobTrava(const TDadosRegistro &pedido, double idRegistro, TResultadoRegistro &resultado);
    void Q_GravaPesagemAfterInsert(const TDadosRegistro &pedido);
    void gravaSaidaDIF(const TDadosRegistro &pedido, double idRegistro, const QString &banda);
    void gravaPesagem(const TDadosRegistro &pedido, const QString &banda, TAcompanhaRegistro &acompanha);
    void gravaRegistroAbate(const TDadosRegistro &pedido, const QString &banda);
    void ligaOcorrencias(double idRegistro, const QString &banda);
    qint64 gravaPendencias(const TDadosRegistro &pedido, const QString &banda, const TResultadoRegistro &resultado);

    TPesagemDIFDados &m_dados;
    double m_idCarcacaPesagem = 0;
    // Read with the record's lock.
    QDateTime m_agora;
    QString m_usuario;
    // Ids taken for the DIF row and the carcass weighing row the code found missing; 0 when
    // the code found them.
    double m_idNovoDIF = 0;
    double m_idNovaCarcaca = 0;
    // The record was closed to be read under its lock and that read failed.
    bool m_registroRelido = false;
    bool m_leituraPausada = false;
};
