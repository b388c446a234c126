#pragma once

// A fresh demo database per test, a worker connection factory for label runs, a fixed
// workstation name, short printer deadlines and scripted dialogs that record what the
// operator is shown.

#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/db/Database.h"
#include "platform/io/Clock.h"
#include "platform/print/Deadlines.h"
#include "platform/ui/ScriptedDialogs.h"

#include "support/ApplicationSession.h"
#include "support/TestDatabase.h"
#include "support/TestPrinters.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace karvo::test {

class FixedHost final : public io::HostEnvironment
{
public:
    explicit FixedHost(QString station) : m_station(std::move(station)) {}
    QString variable(const QString &name) const override
    {
        return name == QLatin1String("ClientName") ? m_station : QString();
    }
    QString computerName() const override { return QStringLiteral("test-host"); }
    QString m_station;
};

class LabelDbTest : public ::testing::Test
{
private:
    QTemporaryDir m_tmp;
    QByteArray m_tmpAnterior;
    QByteArray m_runtimeAnterior;

protected:
    static constexpr print::Deadlines kShort{300, 1000, 300, 2000};

    void SetUp() override
    {
        // Label files of each test in a folder of its own: tests of one program run in parallel.
        m_tmpAnterior = qgetenv("TMPDIR");
        m_runtimeAnterior = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_tmp.path().toLocal8Bit());
        // A private print server made under it runs its filters as another user.
        QFile::setPermissions(m_tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        io::HostEnvironment::install(&host);
        print::Deadlines::setStandard(kShort);
        TGeraEtiquetaTesteira::DefineTempoConfirmacao(0);
    }
    void TearDown() override
    {
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(10000)) << "a label run did not end";
        io::HostEnvironment::install(nullptr);
        print::Deadlines::setStandard(print::Deadlines{});
        if (m_tmpAnterior.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmpAnterior);
        if (m_runtimeAnterior.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_runtimeAnterior);
    }

    FabricaConexao fabrica()
    {
        const QString conninfo = tdb.conninfo();
        return [conninfo] {
            auto db = std::make_unique<db::Database>(QString());
            enableOnConnect(*db);
            db->open(conninfo);
            return db;
        };
    }

    std::unique_ptr<db::Database> connect() { return fabrica()(); }

    // Runs one request to its end.
    std::shared_ptr<AndamentoEtiqueta> run(const TEtiqueta &etq)
    {
        auto a = TGeraEtiquetaTesteira::CriarEtq(etq, false, fabrica());
        EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTermino(15000));
        EXPECT_TRUE(a->processoTerminado);
        return a;
    }

    // The texts of the standard message dialogs shown so far.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &s : dialogs.shown())
            if (s.kind == QLatin1String("TF_MensagemPadrao"))
                out << s.text;
        return out;
    }

    // A label layout; novo: 1 new-style (template), 0 old-style (records and fields).
    void addLayout(int id, const QString &sql, const QString &templ, int novo = 1, int ativo = 1)
    {
        const auto q = [](const QString &s) { return s.isNull() ? QStringLiteral("NULL") : QStringLiteral("$t$") + s + QStringLiteral("$t$"); };
        tdb.exec(QStringLiteral("INSERT INTO karvo_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, layout_etiqueta) "
                                "VALUES (%1, 'Layout de teste %1', %2, %3, %4, %5)")
                     .arg(id)
                     .arg(q(sql))
                     .arg(ativo)
                     .arg(novo)
                     .arg(q(templ)));
    }

    // A request that prints straight to porta with a layout, as the DIF station makes them.
    static TEtiqueta request(double layout, const QString &porta)
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = QStringLiteral("ISENTO");
        e.idLayoutImpressao = layout;
        e.portaImpressora = porta;
        return e;
    }

    TestDatabase tdb;
    ui::ScriptedDialogs dialogs;
    FixedHost host{QStringLiteral("DEMO-DIF")};
};

} // namespace karvo::test
