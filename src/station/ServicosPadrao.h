#pragma once

#include "station/ServicosPesagemDIF.h"

#include <QDate>
#include <QObject>
#include <QStringList>


class TF_PesagemDIF;

// The station's own delivery and automatic quality.
//
// Delivery: what a registration owes (its reports to the traceability service and its label) was
// written with it; the station's deliverer (delivery/Deliverer.h) sends and prints it off the
// screen's thread, tries failed reports again and, when the station opens, takes over what a
// station of this workstation left and tells the operator which halves of the day still owe
// something. The status line shows the reports' state; the printer's state follows each label.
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

    void EstacaoAberta() override;
    void EstacaoFechando() override;
    void ConexaoRefeita() override;
    void EntregaRegistro(qint64 idPesagemDIF) override;
    int MarcaEstacao() const override;
    bool ClassificacaoAutomatica() override;
    bool qualidadeDeFora() const override;

    void ConsultaQualidadeAutomatica(const QString &sequencia, int banda, const QDate &dataAbate);

    // The station's deliverer (null before the station opened).
    karvo::delivery::Deliverer *entregas() const override { return m_entregas; }

    // The calls received, in order (for diagnostics).
    QStringList chamadas;

    // True while deliveries or a quality lookup are running or waiting.
    bool ocupado() const override;
    bool consultaQualidadePendente() const override { return m_consultaPendente; }
    // Quality lookups whose answer has not arrived yet (stale ones included).
    int consultasEmCurso() const { return m_consultasEmCurso; }

signals:
    // Every queued delivery has ended (ok or not).
    void relatoriosConcluidos();
    // A quality lookup ended: accepted true when the code's processing resumed.
    void consultaQualidadeConcluida(bool aceita);

private:
    void respostaQualidade(quint64 serial, const QString &codigo, bool ok, const QString &resposta,
                           const QString &erro, int idApi, const QString &nomeApi);
    void falhaQualidade(const QString &texto);
    void prendeMarca();

    TF_PesagemDIF *m_tela;
    karvo::delivery::Deliverer *m_entregas = nullptr;
    quint64 m_consulta = 0;
    bool m_consultaPendente = false;
    int m_consultasEmCurso = 0;
};
