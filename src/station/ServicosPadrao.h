#pragma once

#include "station/ServicosPesagemDIF.h"

#include <QDate>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

class TF_PesagemDIF;

// The station's own reports and automatic quality.
//
// Reports after a commit: each call queues a step; the steps run in call order, the
// traceability ones on a worker thread with a connection of its own (the screen never waits
// for the service), the label request is started when its turn comes. A traceability step
// that raises shows the registration's failure texts and drops the rest of the steps of the
// same registration (its label request included).
//
// Quality from the outside classifier: asked on a worker; ClassificacaoAutomatica answers false
// meanwhile (readings stay paused) and the answer resumes the code's acceptance through
// TF_PesagemDIF::continuaAceitacao. A newer code replaces a pending lookup.
class TServicosPadrao final : public QObject, public TServicosPesagemDIF
{
    Q_OBJECT
public:
    explicit TServicosPadrao(TF_PesagemDIF *tela);
    ~TServicosPadrao() override;

    void EnviaClassificacaoRastreabilidade(const QString &banda) override;
    void EnviaPesoRastreabilidade(double idLoteAbate, double idRegistroAbate) override;
    void ImprimeEtiquetaCarcaca(const QString &banda, double idCarcacaPesagem) override;
    bool ClassificacaoAutomatica() override;

    void ConsultaQualidadeAutomatica(const QString &sequencia, int banda, const QDate &dataAbate);

    // The calls received, in order (for diagnostics).
    QStringList chamadas;

    // True while reports or a quality lookup are running or waiting.
    bool ocupado() const override { return m_emExecucao || !m_fila.empty() || m_consultasEmCurso > 0; }
    bool consultaQualidadePendente() const override { return m_consultaPendente; }
    // Quality lookups whose answer has not arrived yet (stale ones included).
    int consultasEmCurso() const { return m_consultasEmCurso; }

signals:
    // Every queued report step has ended (ok or not).
    void relatoriosConcluidos();
    // A quality lookup ended: accepted true when the code's processing resumed.
    void consultaQualidadeConcluida(bool aceita);

private:
    struct Etapa
    {
        quint64 registro = 0;
        // A traceability job (run on a worker) or a label start (run here).
        std::function<QString(const QString &)> job;
        std::function<void()> local;
        // The half whose registration owes the step (told when the step fails).
        QString banda;
        double peso = 0;
    };
    void enfileira(Etapa etapa);
    void executaProxima();
    void respostaQualidade(quint64 serial, const QString &codigo, bool ok, const QString &resposta,
                           const QString &erro, int idApi, const QString &nomeApi);
    void falhaQualidade(const QString &texto);

    TF_PesagemDIF *m_tela;
    std::deque<Etapa> m_fila;
    bool m_emExecucao = false;
    quint64 m_registro = 0;
    bool m_registroAberto = false;
    quint64 m_consulta = 0;
    bool m_consultaPendente = false;
    int m_consultasEmCurso = 0;
};
