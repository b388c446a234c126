#pragma once

// The DIF station on a fresh copy of the demo database, as workstation DEMO-DIF, with
// scripted dialogs. The station's connection is a libpq session adopted as a host would.

#include "station/U_PesagemDIF.h"

#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/ui/ScriptedDialogs.h"

#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>

#include <libpq-fe.h>

namespace karvo::test {
class TcpRelay;
}

class Workstation : public karvo::io::HostEnvironment
{
public:
    QString name = QStringLiteral("DEMO-DIF");
    QString variable(const QString &v) const override { return v == QLatin1String("ClientName") ? name : QString(); }
    QString computerName() const override { return QStringLiteral("test-host"); }
};

// Waits, running the screen's events, until the code's acceptance, registration or
// reconnection under way (if any) has ended and the screen shows its outcome; false when it still runs after timeoutMs.
bool esperaFimDoRegistro(TF_PesagemDIF &tela, int timeoutMs = 60000);
// Waits, running the screen's events, until the code's acceptance under way (if any) has ended
// and the screen shows its outcome; false when it still runs after timeoutMs.
bool esperaAceitacao(TF_PesagemDIF &tela, int timeoutMs = 60000);
// Registers the half on the screen with that weight and waits for the registration's end.
void registraEEspera(TF_PesagemDIF &tela, double peso);

class StationFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the station (arrange the database first), in the language of idioma
    // (Portuguese without one).
    void abreTela(karvo::lang::LanguageDispatcher *idioma = nullptr);
    // Types a code in the badge field and leaves it.
    void le(const QString &codigo);
    // Registers the half on the screen and waits until the registration has ended.
    void registra(double peso) { registraEEspera(*tela, peso); }
    // Confirms without weight (the confirm button) and waits until the registration has ended.
    void confirma();
    // The last message shown, or "".
    QString ultimaMensagem() const;
    QVariant sql(const QString &statement) const { return tdb->scalar(statement); }
    // The station's session (the host's connection) goes over TCP through the relay, which can
    // then cut it; call before abreTela.
    void conectaPeloRele(const karvo::test::TcpRelay &relay);
    // The server's local socket, which a relay forwards to.
    QString socketDoServidor() const;
    // Chooses the destination of that id in the station's selector.
    void escolheDestino(int id);
    // A second DIF workstation of company 1 (configuration row `id`).
    void cadastraEstacao(int id, const QString &estacao);
    // That workstation's station in a child process of this test binary, on its own session:
    // it reads `codigo`, registers `peso` and ends with exit code 0 when it showed no message.
    std::unique_ptr<QProcess> iniciaOutraEstacao(const QString &estacao, const QString &codigo, double peso);

    // Off unless a fixture tests them: the demo's traceability integration row is renamed (no
    // report goes out) and the company prints no label at the DIF.
    bool servicosExternos = false;

    std::unique_ptr<karvo::test::TestDatabase> tdb;
    Workstation workstation;
    std::unique_ptr<karvo::ui::ScriptedDialogs> dialogs;
    std::unique_ptr<karvo::db::Database> db;
    PGconn *host = nullptr;
    std::unique_ptr<TF_PesagemDIF> tela;
};
