#pragma once

// The station's database objects: every query of the screen with its statement, parameters
// and order, and the update statements that write the cached ones back. Owned by the screen.

#include "platform/db/UpdateSql.h"

#include <QDate>
#include <QObject>
#include <QString>

namespace karvo::db {
class Query;
}

class TPesagemDIFDados : public QObject
{
    Q_OBJECT
public:
    explicit TPesagemDIFDados(QObject *parent);

    karvo::db::Query *Q_SiglaTipificacao;
    karvo::db::Query *Q_TipificacaoCarcaca;
    karvo::db::Query *Q_QualidadeCarcaca;
    karvo::db::Query *Q_MotivoDIF;
    karvo::db::Query *Q_Ocorrencia;
    karvo::db::Query *Q_Endereco;
    karvo::db::Query *Q_ParametroCompraGado;
    karvo::db::Query *Q_Parametro;
    karvo::db::Query *Q_RegistroAbate;
    karvo::db::Query *Q_RegistroAbateDIF;
    karvo::db::Query *Q_GravaPesagem;
    karvo::db::Query *Q_GridPrincipal;
    // The grid's rows of one carcass weighing row: refreshes the grid after a registration
    // without reading the whole day again.
    karvo::db::Query *Q_GridCarcaca;
    karvo::db::Query *Q_UltimoPeso;
    karvo::db::Query *Q_TotalCarcaca;
    karvo::db::Query *Q_ClassifPeso;
    karvo::db::Query *qryTaraGrupoEspecie;
    karvo::db::Query *Q_OcorrenciaGrid;
    karvo::db::Query *Q_TestaMetodo;
    karvo::db::Query *Q_Transacao;
    karvo::db::Query *Q_ParametroBalanca;
    karvo::db::Query *Q_Veri_Permissao;

    // Q_RegistroAbateDIF made ready (not opened) for the day's DIF rows, or for the row of one
    // record (idRegistroAbate not 0).
    void SelecionaSaidasDIF(const QDate &dia, double idRegistroAbate);
    QString sqlSaidasDoDia;
    QString sqlSaidaDoRegistro;

    // The occurrences of one half (record 0: those still waiting for their half), in a
    // savepoint so that a failure leaves the station's open transaction usable.
    void AbreOcorrencias(double idRegistroAbate, const QString &banda);

    // Q_RegistroAbate's statement for a badge (TIPO_LEITURA 'C', CRACHA) and for a
    // traceability label (TIPO_LEITURA 'R', ID_REGISTRO_ABATE).
    QString sqlRegistroPorCracha;
    QString sqlRegistroPorId;

    // The slaughter record's update statements: upd_RegistroAbate writes half A's columns,
    // upd_RegistroAbateBandaB half B's, each with the columns both halves share.
    karvo::db::UpdateSql upd_RegistroAbate;
    karvo::db::UpdateSql upd_RegistroAbateBandaB;
    const karvo::db::UpdateSql &updRegistroAbateDaBanda(const QString &banda) const;
    karvo::db::UpdateSql UPD_RegistroAbateDIF;
    karvo::db::UpdateSql Upd_Principal;
    karvo::db::UpdateSql updOcorrencia;

private:
    karvo::db::Query *query(const char *name, const QString &sql);
};
