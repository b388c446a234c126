// The error dialog as the application's exception handler: the database's user text, the
// technical text on the clipboard, the accounting-inconsistency branch, and failures while
// an error is being shown.

#include "FormsFixture.h"

#include "forms/U_Erro.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "platform/ui/ExceptionEdge.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

#include <stdexcept>

using karvo::ui::Button;

namespace {

// Puts a TF_Erro in place as the error handler on top of FormsFixture's database and recording
// dialogs. The tests send an exception in through report(), then read what was shown from dialogs
// and what the error dialog kept from erro.
class ErroTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, so the connection and the recording dialogs exist before the error
        // dialog is built and registered.
        FormsFixture::SetUp();
        erro = std::make_unique<TF_Erro>(nullptr);
        karvo::forms::installErrorHandler(erro.get());
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the error dialog goes while the connection and the recording
        // dialogs it worked with are still there.
        erro.reset();
        FormsFixture::TearDown();
    }

    // E must be the exception's own type. std::make_exception_ptr copies by static type, so a
    // DatabaseError passed as a std::exception reference would be sliced and its code lost.
    template <typename E>
    void report(const E &e)
    {
        karvo::ui::reportException(nullptr, std::make_exception_ptr(e));
    }

    std::unique_ptr<TF_Erro> erro;
};

TEST_F(ErroTest, ShowsTheDatabaseTextAndCopiesBothTexts)
{
    // The two texts must stay apart: the operator reads the plain one in Memo1, while the server's
    // own wording is kept unchanged in mensagemTecnica().
    const QString raw = QStringLiteral("ERROR: duplicate key value violates unique constraint \"x_pkey\"");
    report(karvo::db::DatabaseError(raw, QStringLiteral("23505")));

    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].kind, QStringLiteral("TF_Erro"));
    EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("Registro já cadastrado."));
    EXPECT_EQ(erro->Memo1->toPlainText(), QStringLiteral("Registro já cadastrado."));
    EXPECT_EQ(erro->mensagemTecnica(), raw);

    // Triggers the action itself, so its connection to the copy routine is checked too; the next
    // test calls the routine directly.
    erro->Copiarinformaestcnicas1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\nRegistro já cadastrado.\n\n"
                             "****** Mensagem Técnica ******\n")
                  + raw);
    EXPECT_TRUE(erro->Memo1->isReadOnly());
    EXPECT_EQ(erro->windowTitle(), QStringLiteral("Mensagem"));
    EXPECT_TRUE(erro->windowFlags() & Qt::FramelessWindowHint);
}

// A box with no text would tell the operator only that something failed: a text the database
// has no plain words for is shown as it is.
TEST_F(ErroTest, ATextTheDatabaseDoesNotKnowIsShownAsItIs)
{
    // A std::runtime_error carries no database code, so the text is all there is to go by. The
    // shown text and the technical text then come out the same.
    report(std::runtime_error("Falha desconhecida 42"));
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].kind, QStringLiteral("TF_Erro"));
    EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("Falha desconhecida 42"));
    EXPECT_EQ(erro->Memo1->toPlainText(), QStringLiteral("Falha desconhecida 42"));
    erro->Copiarinformaestcnicas1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), erro->informacoesTecnicas());
    EXPECT_TRUE(erro->informacoesTecnicas().endsWith(QStringLiteral("Técnica ******\nFalha desconhecida 42")));
}

TEST_F(ErroTest, UnreachableDatabaseShowsNoErrorDialogButThePlainMessage)
{
    // With the connection closed the error dialog cannot do its work. Translate() is called
    // directly first, to show that it throws and opens nothing; the same error then goes through
    // reportException(), which turns that failure into one plain box with the original text.
    db->close();
    EXPECT_THROW(erro->Translate(nullptr, std::runtime_error("Balança desligada")), std::exception);
    EXPECT_TRUE(dialogs->shown().isEmpty());

    report(std::runtime_error("Balança desligada"));
    ASSERT_EQ(dialogs->shown().size(), 1) << "one plain box, no error dialog, no loop";
    EXPECT_EQ(dialogs->shown()[0].kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->shown()[0].icon, karvo::ui::Icon::Error);
    EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("Balança desligada"));
}

// Dialogs that raise another exception while the error dialog is up, the way an event
// handler of a dialog would.
class NestingDialogs final : public karvo::ui::Dialogs
{
public:
    // Takes over as the installed dialogs for the life of the object. The destructor installs
    // nullptr and does not put back what was installed before.
    NestingDialogs() { karvo::ui::Dialogs::install(this); }
    ~NestingDialogs() override { karvo::ui::Dialogs::install(nullptr); }

    karvo::ui::Button message(const karvo::ui::Message &msg) override
    {
        shown << QStringLiteral("message:") + msg.text;
        return Button::Ok;
    }
    // The callback that would run the real dialog is ignored, so no modal loop starts and the test
    // cannot hang here.
    karvo::ui::Button custom(const karvo::ui::CustomDialog &dlg, const std::function<Button()> &) override
    {
        shown << dlg.kind + QLatin1Char(':') + dlg.texts.join(QLatin1Char('|'));
        // Reported while the outer reportException() is still on the stack. If it were shown, it
        // would come back through message() or custom() and add an entry to shown.
        karvo::ui::reportException(nullptr, std::make_exception_ptr(std::runtime_error("dentro do diálogo")));
        // Thrown after the nested report, so one call covers both an error inside the dialog and
        // the dialog itself failing.
        if (throwFromDialog)
            throw std::runtime_error("o diálogo falhou");
        return Button::Ok;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }

    QStringList shown;
    bool throwFromDialog = false;
};

TEST_F(ErroTest, AnExceptionInsideAnotherDialogNeverStacksDialogs)
{
    NestingDialogs nesting;
    report(std::runtime_error("primeiro"));
    // A single entry: "dentro do diálogo" was reported during the dialog and left no box of its
    // own.
    EXPECT_EQ(nesting.shown, QStringList{QStringLiteral("TF_Erro:primeiro")});

    nesting.shown.clear();
    nesting.throwFromDialog = true;
    report(std::runtime_error("segundo"));
    // When the error dialog itself throws, a plain message follows with the first error's text,
    // "segundo", and not with "o diálogo falhou".
    EXPECT_EQ(nesting.shown, (QStringList{QStringLiteral("TF_Erro:segundo"), QStringLiteral("message:segundo")}));
}

TEST_F(ErroTest, SilentAbortShowsNothing)
{
    report(karvo::ui::SilentAbort());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// Covers errors whose text contains CTB_ONLINE, which lead to the inconsistency report instead of
// the error dialog. pendentes() counts through the test database object, linhasSessao() through
// the "Data_Base" connection that the application uses.
class InconsistenciaTest : public ErroTest
{
protected:
    int pendentes() const
    {
        return tdb->scalar(QStringLiteral("select count(*) from karvo_fis.inconsistencia_contabil_pendente")).toInt();
    }
    int linhasSessao()
    {
        karvo::db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSql(QStringLiteral("select count(*) n from karvo_fis.inconsistencia_contabilizacao"));
        q.open();
        return int(q.fieldByName(QStringLiteral("n")).asInteger());
    }
};

TEST_F(InconsistenciaTest, MarkedErrorListsTheInconsistenciesThenClearsThem)
{
    // Two rows belong to company 1 and one to company 2. The report must therefore show Total:2,
    // and clearing must take ids 1 and 2 and leave id 3.
    tdb->exec(QStringLiteral(
        "insert into karvo_fis.inconsistencia_contabil_pendente"
        " (id_inconsistencia, codigo_empresa, data, chave, especie, documento, descricao_erro) values"
        " (1, 1, '2026-03-02', 501, 'NF-e', '000123', 'Conta contábil não parametrizada'),"
        " (2, 1, '2026-03-01', 502, 'CT-e', '000124', 'Centro de custo inativo'),"
        " (3, 2, '2026-03-01', 503, 'NF-e', '000125', 'Outra empresa')"));
    // The marker sits in the middle of a longer text, so it has to be found anywhere in the
    // message.
    report(karvo::db::DatabaseError(QStringLiteral("ORA-20001: Lançamento recusado CTB_ONLINE: ver inconsistências")));

    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown()[0].kind, QStringLiteral("TF_ProcessarContabilizacaoInconsistencia"));
    EXPECT_EQ(dialogs->shown()[0].text, QStringLiteral("Total:2"));
    EXPECT_EQ(pendentes(), 1) << "the other company's inconsistency stays";
    EXPECT_EQ(linhasSessao(), 0);
    // The branch must end its transaction; one left open would carry over into the operator's next
    // action.
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(InconsistenciaTest, MarkedErrorWithoutInconsistenciesShowsNothing)
{
    // The marker alone decides the branch: with no pending rows neither the report nor the error
    // dialog appears.
    report(std::runtime_error("CTB_ONLINE"));
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(linhasSessao(), 0);
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(InconsistenciaTest, AFailingReportStillClearsTheInconsistencies)
{
    tdb->exec(QStringLiteral(
        "insert into karvo_fis.inconsistencia_contabil_pendente"
        " (id_inconsistencia, codigo_empresa, data, especie, descricao_erro) values"
        " (1, 1, '2026-03-02', 'NF-e', 'x');"
        // The report's company lookup fails.
        "revoke select on karvo_fis.empresa from karvo_user;"));
    // Called directly rather than through report(), so the lookup's DatabaseError reaches the test
    // instead of being shown.
    EXPECT_THROW(erro->Translate(nullptr, std::runtime_error("CTB_ONLINE")), karvo::db::DatabaseError);
    // The clearing has to happen although the exception leaves Translate(); otherwise the same row
    // would turn up again with the next marked error.
    EXPECT_EQ(pendentes(), 0);
    EXPECT_EQ(linhasSessao(), 0);
}

} // namespace
