#pragma once

// A fresh plant database with the module's connection "Data_Base", the service simulator, and
// the integration rows of the demo pointed at the simulator with a test account.

#include "ServiceSim.h"

#include "integration/UMetodosECOTRACE.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace karvo::test {

struct LogRow
{
    qint64 recurso = 0;
    QString identificador;
    qint64 chave = 0;
    QString situacao;
    QString envio;
    QString retorno;
    QString mensagem;
    QString datahoraTexto;
};

class IntegrationFixture : public ::testing::Test
{
protected:
    // The simulator and the API rows both take the account from here, which is what makes the
    // login succeed.
    static QString email() { return QStringLiteral("dif.teste@frigorifico.example"); }
    static QString password() { return QStringLiteral("Pw-9f3K-segredo"); }

    void SetUp() override { startSim({}); }

    void startSim(const QStringList &extraArgs)
    {
        // The old simulator goes first; a plain assignment would build the new one while the old
        // was still running. Requests held by the old one are lost with it.
        sim.reset();
        sim = std::make_unique<ServiceSim>(QStringList{QStringLiteral("--email"), email(),
                                                       QStringLiteral("--password"), password()}
                                           + extraArgs);
        pointApisAt(sim->baseUrl());
    }

    void pointApisAt(const QString &url)
    {
        // The three values are put in as they are, so none may contain a single quote. The account
        // is written again too, which undoes a password changed by a test.
        tdb.exec(QStringLiteral("UPDATE karvo_mat.integracao_api SET url = '%1', usuario = '%2', senha = '%3' "
                                "WHERE id_integracao_api IN (1, 2)")
                     .arg(url, email(), password()));
    }

    void TearDown() override
    {
        // Secrets never reach the call log: neither the password nor any token the client used.
        QStringList secrets{password()};
        // Missing if startSim failed halfway; the log is still searched for the password.
        if (sim) {
            for (const SimRequest &r : sim->requests()) {
                const QString token = r.header(QStringLiteral("x-access-token"));
                const QString bearer = r.header(QStringLiteral("Authorization"));
                // Empty tokens are left out, here and for a bearer header of just 7 characters,
                // because every text contains the empty string and each log row would then fail.
                if (!token.isEmpty())
                    secrets << token;
                if (bearer.startsWith(QLatin1String("Bearer ")) && bearer.size() > 7)
                    secrets << bearer.mid(7);
            }
        }
        for (const LogRow &row : logRows()) {
            for (const QString &s : secrets) {
                const QString all = row.identificador + row.envio + row.retorno + row.mensagem;
                EXPECT_FALSE(all.contains(s)) << "secret in the call log: " << all.toStdString();
            }
        }
    }

    // The caller owns the client. apiKey stays 0 for the classification and weight reports and is
    // 2 for the quality lookup.
    std::unique_ptr<integration::TFMXEcoTrace> client(int apiKey = 0)
    {
        auto c = std::make_unique<integration::TFMXEcoTrace>(QStringLiteral("127.0.0.1"), sim ? sim->port() : 0);
        c->setTimeouts(3000, 3000);
        c->setBearerTimeouts(3000, 3000);
        c->setIdApiIntegracao(apiKey);
        c->setCodigoEmpresaAutenticacao(1);
        // Must be the name of the database member, since logRows() reads through that connection.
        c->setDataBaseNameLog(QStringLiteral("Data_Base"));
        c->setIdentificador(QStringLiteral("Lote 5501-7 - Sequêncial 139 - Banda 1"));
        return c;
    }

    // An open query on the module's connection.
    std::unique_ptr<db::Query> query(const QString &sql)
    {
        auto q = std::make_unique<db::Query>(&database, sql);
        q->open();
        return q;
    }

    QList<LogRow> logRows()
    {
        QList<LogRow> rows;
        // Ordered by id, so rows[0] is the first attempt. The fields are read by position: a
        // column added or moved here has to be followed below.
        auto q = query(QStringLiteral(
            "SELECT id_integracao_recurso, identificador, chave, situacao, json_envio, json_retorno, "
            "mensagem_retorno, datahora_texto FROM karvo_mat.integracao_log ORDER BY id_integracao_log"));
        for (q->first(); !q->eof(); q->next()) {
            LogRow r;
            r.recurso = q->field(0).asInteger();
            r.identificador = q->field(1).asString();
            r.chave = q->field(2).asInteger();
            r.situacao = q->field(3).asString();
            r.envio = q->field(4).asString();
            r.retorno = q->field(5).asString();
            r.mensagem = q->field(6).asString();
            r.datahoraTexto = q->field(7).asString();
            rows << r;
        }
        return rows;
    }

    void clearLog() { tdb.exec(QStringLiteral("DELETE FROM karvo_mat.integracao_log")); }

    // The requests the simulator received on one path (without the query), in order.
    QList<SimRequest> requestsTo(const QString &pathEnd)
    {
        QList<SimRequest> out;
        for (const SimRequest &r : sim->requests()) {
            // The query is cut off before the comparison, and an ending is enough:
            // "/EnviaClassificacaoAbate" also finds "/Ecotrace/EnviaClassificacaoAbate".
            if (r.path.section(QLatin1Char('?'), 0, 0).endsWith(pathEnd))
                out << r;
        }
        return out;
    }

    // The order matters: members are destroyed in reverse, so the connection closes before the
    // database it uses goes away.
    TestDatabase tdb;
    db::Database database{QStringLiteral("Data_Base")};
    std::unique_ptr<ServiceSim> sim;

private:
    // The module's connection and the workers' connections made from it enable the application
    // role, as the module's session set-up does.
    struct Opener
    {
        explicit Opener(IntegrationFixture *f)
        {
            db::Database::setSessionSetup([](db::Database &d) { TestDatabase::enableApplication(d.handle()); });
            openAsStation(f->database, f->tdb);
        }
        ~Opener() { db::Database::setSessionSetup({}); }
    } m_opener{this};
};

} // namespace karvo::test
