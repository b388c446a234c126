// The record workflow of the entry screens against the plant database: permissions and the
// screen lock, saving and deleting in a transaction, the unsaved-changes check, keys, sorting
// and the three languages.

#include "FormsFixture.h"
#include "TestForms.h"

#include "forms/CliqueTitulo.h"
#include "forms/U_Erro.h"
#include "platform/db/Query.h"
#include "platform/lang/LanguageDispatcher.h"

#include <QApplication>
#include <QTest>

using karvo::db::Query;
using karvo::ui::Button;

namespace {

// Gives the tests a freshly filled three-row table, a master query with cached updates, a second
// query for the grid, and a form connected to the dispatcher and that grid query. A typical test
// hands duringModal a lambda first and then calls AlteraRegistro, NovoRegistro or ConsultaRegistro
// on the master query; the lambda acts on the open form, and the assertions afterwards compare the
// form, the query and the table. What reached the database is read through tdb, separately from
// the query the form edits.
class DetailGrid5Test : public FormsFixture
{
protected:
    // The order matters: the table must exist before either query opens on it, and the form comes
    // last because it takes the address of itens.
    void SetUp() override
    {
        FormsFixture::SetUp();
        // Tests rely on these exact rows: row 1 is the record they edit or delete, id 2 serves as
        // a taken key, and 3 is the expected count after a cancelled or failed change. The
        // statement has no "if not exists", so it fails if an earlier table is still there.
        tdb->exec(QStringLiteral(
            "create table karvo.teste_cadastro (id numeric primary key, nome varchar(40) not null);"
            "grant select, insert, update, delete on karvo.teste_cadastro to karvo_user;"
            "insert into karvo.teste_cadastro values (1, 'Alfa'), (2, 'Bravo'), (3, 'Charlie');"));
        update.insertSql = QStringLiteral("insert into karvo.teste_cadastro (id, nome) values (:ID, :NOME)");
        // The row is found by its old key and nome alone is written, so a changed id reaches the
        // table through the insert statement but not through this one.
        update.modifySql = QStringLiteral("update karvo.teste_cadastro set nome = :NOME where id = :OLD_ID");
        update.deleteSql = QStringLiteral("delete from karvo.teste_cadastro where id = :OLD_ID");
        mestre = std::make_unique<Query>();
        mestre->setDatabaseName(QStringLiteral("Data_Base"));
        // The sort by id makes Alfa the first row after opening, which is why the tests can open
        // the current record and then check nome(1).
        mestre->setSql(QStringLiteral("select id, nome from karvo.teste_cadastro order by id"));
        // With cached updates an edit stays in the query until it is applied, so updatesPending()
        // can tell whether a save or cancel left anything behind.
        mestre->setCachedUpdates(true);
        mestre->setUpdateObject(&update);
        mestre->open();
        itens = std::make_unique<Query>();
        itens->setDatabaseName(QStringLiteral("Data_Base"));
        // One line without ORDER BY or marker comments: the title click test counts the lines
        // added to it. The computed tamanho is column 2, the last of the three.
        itens->setSql(QStringList{QStringLiteral("select id, nome, length(nome) tamanho from karvo.teste_cadastro")});
        itens->open();
        form = std::make_unique<FormCadastro>(&lang, itens.get());
    }

    void TearDown() override
    {
        // The form was built with a pointer to itens, so it goes before the queries, and the
        // queries go before the base fixture is torn down.
        form.reset();
        itens.reset();
        mestre.reset();
        FormsFixture::TearDown();
    }

    // Takes 1 to withdraw the update right and 0 to grant it. SetUp has already built the form by
    // then, so a test calls this before opening the record whose lock it checks.
    void setRights(int noUpdate)
    {
        tdb->exec(QStringLiteral("update karvo.permissao_usuario set no_update = %1 where username = 'karvo_op'")
                      .arg(noUpdate));
    }

    // Reads through tdb instead of mestre, so an edit that is still cached does not show up here
    // and the result is what was really written.
    QString nome(int id) const
    {
        return tdb->scalar(QStringLiteral("select nome from karvo.teste_cadastro where id = %1").arg(id)).toString();
    }

    // The enabled state of every lockable control and the read-only state of the grids.
    QString controlStates() const
    {
        // The order of the entries is part of the result: tests compare the whole string or its
        // beginning, so a control added or moved here changes their expected texts. An enabled
        // button gives "B_Novo=1", a disabled one "B_Novo=0".
        QStringList out;
        for (QToolButton *b : {form->B_Novo, form->B_Grava, form->B_Sair, form->B_Extra, form->btnSub})
            out << b->objectName() + QLatin1Char('=') + QString::number(b->isEnabled());
        for (QAction *a : {form->Novo1, form->Grava1, form->Sair1, form->Adiciona1, form->Modifica1, form->Exclui1})
            out << a->objectName() + QLatin1Char('=') + QString::number(a->isEnabled());
        for (karvo::forms::DBGrid *g : {form->grdItens, form->grdLeitura})
            out << g->objectName() + QStringLiteral(".ro=") + QString::number(g->readOnly());
        return out.join(QLatin1Char(' '));
    }

    karvo::lang::LanguageDispatcher lang{nullptr};
    // mestre keeps a pointer to this object. Being declared earlier, it is also destroyed later
    // than the query.
    karvo::db::UpdateSql update;
    std::unique_ptr<Query> mestre;
    std::unique_ptr<Query> itens;
    std::unique_ptr<FormCadastro> form;
};

TEST_F(DetailGrid5Test, UserWithoutUpdateRightsGetsALockedScreenAndNewRecordRestoresItExactly)
{
    setRights(1);
    // Taken before the first opening, while nothing is locked yet; this is the state the later
    // restore has to match.
    const QString before = controlStates();
    QString during;
    bool showHandlerWhileLocked = true;
    duringModal(form.get(), [&] {
        during = controlStates();
        showHandlerWhileLocked = bool(form->OnShow);
        // Changes the field in code although the screen is locked, to show that such a change
        // neither raises the save question nor reaches the table.
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Mudado"));
        form->close();
    });
    form->AlteraRegistro(mestre.get());

    EXPECT_TRUE(form->NO_Update);
    // The lock leaves the ways out, B_Sair and Sair1, and also btnSub enabled; the other buttons
    // and actions are off and both grids are read-only.
    EXPECT_EQ(during, QStringLiteral("B_Novo=0 B_Grava=0 B_Sair=1 B_Extra=0 btnSub=1 Novo1=0 Grava1=0 Sair1=1 "
                                     "Adiciona1=0 Modifica1=0 Exclui1=0 grdItens.ro=1 grdLeitura.ro=1"));
    EXPECT_FALSE(showHandlerWhileLocked);
    EXPECT_TRUE(dialogs->shown().isEmpty()) << "closing a locked screen never asks to save";
    EXPECT_EQ(nome(1), QStringLiteral("Alfa"));
    EXPECT_EQ(mestre->state(), Query::State::Browse);
    EXPECT_EQ(controlStates(), during) << "the lock stays until the next new record";

    // A second locked opening must not record the locked states as the original ones.
    duringModal(form.get(), [&] { form->close(); });
    // Here the controls are already disabled. If this opening stored their states again, the
    // restore below would bring back B_Novo=0 instead of the value in before.
    form->AlteraRegistro(mestre.get());

    // Changing the right in the table does not unlock the form by itself; NovoRegistro does that,
    // and the lambda reads the result while the new record is open.
    setRights(0);
    QString afterRestore;
    duringModal(form.get(), [&] {
        afterRestore = controlStates();
        form->close();
    });
    dialogs->answer(Button::No);
    form->NovoRegistro(mestre.get());
    EXPECT_EQ(afterRestore, before);
    EXPECT_TRUE(bool(form->OnShow));
    // Zero means the stored states were used up by the restore, so a later lock starts by
    // recording fresh ones.
    EXPECT_EQ(form->savedObjectsCount(), 0);
    EXPECT_EQ(mestre->recordCount(), 3) << "the new record was cancelled";
}

// Counterpart of the locked case: the controls look the same during the edit as before it, no
// states are stored, and the save leaves neither a cached change nor an open transaction.
TEST_F(DetailGrid5Test, UserWithUpdateRightsEditsUnlockedAndSaves)
{
    setRights(0);
    const QString before = controlStates();
    QString during;
    QWidget *focused = nullptr;
    duringModal(form.get(), [&] {
        during = controlStates();
        focused = QApplication::focusWidget();
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Alfa Novo"));
        form->B_Grava->click();
    });
    form->AlteraRegistro(mestre.get());
    EXPECT_FALSE(form->NO_Update);
    EXPECT_EQ(during, before);
    EXPECT_EQ(form->savedObjectsCount(), 0);
    EXPECT_EQ(nome(1), QStringLiteral("Alfa Novo"));
    EXPECT_FALSE(mestre->updatesPending());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(form->shows, 1);
    EXPECT_EQ(focused, form->edtNome) << "the first field takes the focus";
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// One answer to the save question, with whether the form is still open right after it and the name
// the table holds once the form has finally closed.
struct CloseCase
{
    Button answer;
    bool stillOpenAfterAnswer;
    const char *savedName;
};

class CloseCheckTest : public DetailGrid5Test, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseCheckTest, ClosingAnEditedRecordAsksToSave)
{
    const CloseCase c = GetParam();
    bool openAfterFirstClose = false;
    QString editedValue;
    duringModal(form.get(), [&] {
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Editado"));
        // The answer is queued before close(), because the question comes up inside that call and
        // the lambda gets no chance to reply in between.
        dialogs->answer(c.answer);
        form->close();
        openAfterFirstClose = form->isVisible();
        editedValue = form->MainTable->fieldByName(QStringLiteral("nome")).asString();
        // Reached with Cancel, which keeps the form open. The second close with No lets the modal
        // call end and drops the edit.
        if (form->isVisible()) {
            dialogs->answer(Button::No);
            form->close();
        }
    });
    form->AlteraRegistro(mestre.get());

    ASSERT_FALSE(dialogs->shown().isEmpty());
    // Cancel leads to two questions, one per close, so the checks look at the first.
    const auto asked = dialogs->shown().first();
    EXPECT_EQ(asked.text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
    EXPECT_EQ(asked.icon, karvo::ui::Icon::Question);
    EXPECT_EQ(asked.buttons, Button::Yes | Button::No | Button::Cancel);
    EXPECT_EQ(openAfterFirstClose, c.stillOpenAfterAnswer);
    if (c.stillOpenAfterAnswer) {
        EXPECT_EQ(editedValue, QStringLiteral("Editado")) << "Cancel keeps the edits";
    }
    EXPECT_EQ(nome(1), QString::fromUtf8(c.savedName));
    EXPECT_FALSE(mestre->updatesPending());
    // The query must agree with the table too: after No it shows Alfa again, not the discarded
    // Editado.
    EXPECT_EQ(mestre->fieldByName(QStringLiteral("nome")).asString(), QString::fromUtf8(c.savedName));
}

// Cancel expects Alfa because the follow-up close in the test answers No; the edit survives the
// first close but not the second.
INSTANTIATE_TEST_SUITE_P(Answers, CloseCheckTest,
                         ::testing::Values(CloseCase{Button::Yes, false, "Editado"},
                                           CloseCase{Button::No, false, "Alfa"},
                                           CloseCase{Button::Cancel, true, "Alfa"}));

TEST_F(DetailGrid5Test, ClosingWithoutChangesDoesNotAsk)
{
    duringModal(form.get(), [&] { form->close(); });
    form->AlteraRegistro(mestre.get());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(DetailGrid5Test, FailedSaveRollsBackKeepsTheInputAndTheFormShowsTheDatabaseText)
{
    TF_Erro erro(nullptr);
    // Installed before the form opens, so that the database error raised by the click on B_Grava
    // is shown through this form and its technical text can be read from it afterwards.
    karvo::forms::installErrorHandler(&erro);
    bool openAfterSave = false;
    duringModal(form.get(), [&] {
        // Id 2 belongs to Bravo, so the insert breaks the primary key once the save applies it.
        form->MainTable->fieldByName(QStringLiteral("id")).setAsFloat(2); // taken
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Duplicado"));
        form->B_Grava->click();
        openAfterSave = form->isVisible();
        // The record started as an insert, but after the failed save it is in Edit state. What
        // matters to the user is that the form stays open with the typed values.
        EXPECT_EQ(form->MainTable->state(), Query::State::Edit);
        EXPECT_EQ(form->MainTable->fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Duplicado"));
        // The input is still unsaved after the rollback, so closing needs an answer that discards
        // it.
        dialogs->answer(Button::No);
        form->close();
    });
    form->NovoRegistro(mestre.get());

    EXPECT_TRUE(openAfterSave);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from karvo.teste_cadastro")).toInt(), 3);
    ASSERT_GE(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().first().kind, QStringLiteral("TF_Erro"));
    // The user sees a readable sentence, while the database's own "duplicate key" wording is kept
    // apart in mensagemTecnica().
    EXPECT_EQ(dialogs->shown().first().text, QStringLiteral("Registro já cadastrado."));
    EXPECT_TRUE(erro.mensagemTecnica().contains(QLatin1String("duplicate key")));
    karvo::forms::installErrorHandler(nullptr);
}

TEST_F(DetailGrid5Test, FailingFieldValidationStopsTheSaveAndGivesTheFocusBack)
{
    bool focusBack = false;
    duringModal(form.get(), [&] {
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Outro"));
        form->edtNome->setText(QStringLiteral("inválido"));
        form->edtNome->setFocus();
        // click() in code does not move the keyboard focus, so edtNome is not left by the click
        // itself; the save has to run the field's exit check, which the exited list confirms.
        form->B_Grava->click();
        focusBack = QApplication::focusWidget() == form->edtNome;
        // A valid text goes in before closing, so that the failing check cannot get in the way of
        // the close.
        form->edtNome->setText(QStringLiteral("válido"));
        dialogs->answer(Button::No);
        form->close();
    });
    form->AlteraRegistro(mestre.get());
    EXPECT_TRUE(focusBack);
    EXPECT_TRUE(form->exited.contains(QStringLiteral("edtNome")));
    EXPECT_EQ(nome(1), QStringLiteral("Alfa"));
    ASSERT_GE(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().first().text, QStringLiteral("Nome inválido"));
}

TEST_F(DetailGrid5Test, NewButtonSavesInsertsAndRunsTheShowHandlerAgain)
{
    QList<bool> commits;
    duringModal(form.get(), [&] {
        // The handler is called while the transaction is still open, so work done in it belongs to
        // the same commit. Its argument is false for a save and true for a delete.
        form->OnCommit = [&](bool deleting) {
            EXPECT_TRUE(db->inTransaction());
            commits << deleting;
        };
        form->MainTable->fieldByName(QStringLiteral("id")).setAsFloat(10);
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Delta"));
        form->B_Novo->click();
        EXPECT_EQ(form->MainTable->state(), Query::State::Insert);
        form->close(); // the new empty record has no changes
    });
    form->NovoRegistro(mestre.get());
    EXPECT_EQ(nome(10), QStringLiteral("Delta"));
    // A single entry shows that the click committed Delta and that closing the untouched new
    // record committed nothing.
    EXPECT_EQ(commits, QList<bool>{false});
    // One show comes from opening the form and one from B_Novo, which reruns the handler although
    // the window was open all along.
    EXPECT_EQ(form->shows, 2);
    EXPECT_EQ(mestre->recordCount(), 4);
}

// With pergunta set, the user's answer decides and retorno has no effect; without it no question
// appears and retorno takes the place of the answer.
struct DeleteCase
{
    bool pergunta;
    int retorno;
    Button answer;
    bool deleted;
};

class DeleteTest : public DetailGrid5Test, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(DeleteTest, DeletesOnlyOnYes)
{
    const DeleteCase c = GetParam();
    // An answer is queued just for the cases that ask; the others must finish without any dialog,
    // which the empty text list checks.
    if (c.pergunta)
        dialogs->answer(c.answer);
    QList<bool> commits;
    form->OnCommit = [&](bool deleting) { commits << deleting; };
    form->ExcluiRegistro(mestre.get(), c.pergunta, c.retorno);
    EXPECT_EQ(dialogs->texts(), c.pergunta ? QStringList{QStringLiteral("Deseja excluir registro?")} : QStringList{});
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from karvo.teste_cadastro where id = 1")).toInt(),
              c.deleted ? 0 : 1);
    EXPECT_EQ(commits, c.deleted ? QList<bool>{true} : QList<bool>{});
    EXPECT_FALSE(mestre->updatesPending());
}

// Without a question, 7 keeps the row and 6 deletes it. The last two rows set retorno against the
// answer: 6 with No keeps the row, 0 with Yes deletes it.
INSTANTIATE_TEST_SUITE_P(Answers, DeleteTest,
                         ::testing::Values(DeleteCase{false, 7, Button::None, false},
                                           DeleteCase{false, 6, Button::None, true},
                                           DeleteCase{true, 6, Button::No, false},
                                           DeleteCase{true, 0, Button::Yes, true}));

TEST_F(DetailGrid5Test, FailedDeleteRollsBackAndDiscardsTheCache)
{
    // The child row refers to id 1 without a cascade rule, so the database refuses to delete that
    // record.
    tdb->exec(QStringLiteral("create table karvo.teste_filho (id numeric references karvo.teste_cadastro);"
                             "insert into karvo.teste_filho values (1);"));
    // No question is asked and 6 goes straight to the delete. The error reaches the caller, and by
    // then the transaction is closed and the row is back in the query, giving 3 records again.
    EXPECT_THROW(form->ExcluiRegistro(mestre.get(), false, 6), karvo::db::DatabaseError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_FALSE(mestre->updatesPending());
    EXPECT_EQ(mestre->recordCount(), 3);
    EXPECT_EQ(tdb->scalar(QStringLiteral("select count(*) from karvo.teste_cadastro")).toInt(), 3);
}

TEST_F(DetailGrid5Test, ViewingDisablesSavingAndGivesEachButtonItsOwnStateBack)
{
    // Disabled beforehand so that a restore which simply enabled every button would be noticed:
    // B_Novo must come back disabled, the other three enabled.
    form->B_Novo->setEnabled(false);
    QString during;
    duringModal(form.get(), [&] {
        during = controlStates();
        form->close();
    });
    form->ConsultaRegistro(mestre.get());
    EXPECT_TRUE(during.startsWith(QLatin1String("B_Novo=0 B_Grava=0 B_Sair=1")));
    EXPECT_TRUE(during.contains(QLatin1String("Novo1=0 Grava1=0")));
    EXPECT_FALSE(form->B_Novo->isEnabled());
    EXPECT_TRUE(form->B_Grava->isEnabled());
    EXPECT_TRUE(form->Novo1->isEnabled());
    EXPECT_TRUE(form->Grava1->isEnabled());
    EXPECT_EQ(mestre->state(), Query::State::Browse);
}

// Covers three reactions to Enter: an edit passes the focus on, a memo takes a line break, and a
// grid moves to its next column, starting over at the first after the last.
TEST_F(DetailGrid5Test, EnterMovesToTheNextFieldAndAlongTheGridColumns)
{
    int afterLastColumn = -1;
    int afterFirstColumn = -1;
    QWidget *afterEdit = nullptr;
    QString memoText;
    duringModal(form.get(), [&] {
        form->edtNome->setFocus();
        QTest::keyClick(form->edtNome, Qt::Key_Return);
        afterEdit = QApplication::focusWidget();

        form->memObs->setFocus();
        // Key_A without a modifier types a lower-case letter, so the memo ends up with "a", a line
        // break and "b".
        QTest::keyClick(form->memObs, Qt::Key_A);
        QTest::keyClick(form->memObs, Qt::Key_Return);
        QTest::keyClick(form->memObs, Qt::Key_B);
        memoText = form->memObs->toPlainText();

        form->grdItens->setFocus();
        form->grdItens->setSelectedIndex(2); // the last of three columns
        // From index 2 the selection wraps to 0, and the next key press moves it to 1. Return and
        // the keypad's Enter are separate key codes in Qt, so both are tried.
        QTest::keyClick(form->grdItens, Qt::Key_Return);
        afterLastColumn = form->grdItens->selectedIndex();
        QTest::keyClick(form->grdItens, Qt::Key_Enter);
        afterFirstColumn = form->grdItens->selectedIndex();
        form->close();
    });
    form->ConsultaRegistro(mestre.get());
    EXPECT_EQ(afterEdit, form->edtObs);
    EXPECT_EQ(memoText, QStringLiteral("a\nb"));
    EXPECT_EQ(afterLastColumn, 0);
    EXPECT_EQ(afterFirstColumn, 1);
}

// Esc takes the same route as close(): the first press is answered with Cancel and the form stays,
// the second asks again and No lets it go, hence two questions.
TEST_F(DetailGrid5Test, EscLeavesThroughTheCloseCheck)
{
    duringModal(form.get(), [&] {
        form->MainTable->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("Editado"));
        dialogs->answer(Button::Cancel);
        QTest::keyClick(form->edtNome, Qt::Key_Escape);
        EXPECT_TRUE(form->isVisible());
        dialogs->answer(Button::No);
        QTest::keyClick(form->edtNome, Qt::Key_Escape);
    });
    form->AlteraRegistro(mestre.get());
    EXPECT_EQ(dialogs->texts().size(), 2);
    EXPECT_FALSE(form->isVisible());
}

// Uses no fixture, since this form needs neither a query nor a dispatcher. Return in the grid
// leaves the focus where it is, and Esc pressed there ends exec().
TEST(SingleForm5, EnterMovesOnExceptInGridViewsAndEscLeaves)
{
    FormSimples form;
    QWidget *afterA = nullptr;
    QWidget *afterGrid = nullptr;
    duringModal(&form, [&] {
        form.edtA->setFocus();
        QTest::keyClick(form.edtA, Qt::Key_Return);
        afterA = QApplication::focusWidget();
        form.grade->setFocus();
        QTest::keyClick(form.grade, Qt::Key_Return);
        afterGrid = QApplication::focusWidget();
        QTest::keyClick(form.grade, Qt::Key_Escape);
    });
    form.exec();
    EXPECT_EQ(afterA, form.edtB);
    EXPECT_EQ(afterGrid, form.grade);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.B_Sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(form.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
}

TEST(CliqueTituloStatement, RewritesTheOrderSection)
{
    const QStringList semMarca{QStringLiteral("select * from t"), QStringLiteral("where x = 1")};
    // Without a marker the function appends three lines, the two marker comments and the ORDER BY,
    // so two lines become five.
    const QStringList uma = karvo::forms::orderedStatement(semMarca, QStringLiteral("nome"));
    EXPECT_EQ(uma, (QStringList{QStringLiteral("select * from t"), QStringLiteral("where x = 1"),
                                QStringLiteral("/* Clausula WHERE */"), QStringLiteral("/* Clausula ORDER BY */"),
                                QStringLiteral("ORDER BY \"nome\"")}));
    // The marker is now present, so the four lines up to it stay and the old ORDER BY line is
    // replaced rather than joined by a second one. Quotes inside a column name are doubled, as SQL
    // requires in a quoted identifier.
    const QStringList duas = karvo::forms::orderedStatement(uma, QStringLiteral("Número \"1\""));
    EXPECT_EQ(duas.mid(0, 4), uma.mid(0, 4));
    EXPECT_EQ(duas.size(), 5);
    EXPECT_EQ(duas.last(), QStringLiteral("ORDER BY \"Número \"\"1\"\"\""));
    // A marker on the first line does not count.
    const QStringList primeira{QStringLiteral("/* Clausula ORDER BY */ select 1")};
    // The marker in line one is ignored, so the three lines are appended as if it were absent: 1 +
    // 3 = 4.
    EXPECT_EQ(karvo::forms::orderedStatement(primeira, QStringLiteral("a")).size(), 4);
}

TEST_F(DetailGrid5Test, TitleClickSortsTheGridByTheColumn)
{
    // 'Ab' has the highest id but is both the shortest name and the first alphabetically, so
    // finding it in row 0 shows that the click sorted the rows.
    tdb->exec(QStringLiteral("insert into karvo.teste_cadastro values (4, 'Ab')"));
    itens->open();
    form->CliqueTitulo(form->grdItens, 2); // tamanho
    EXPECT_EQ(itens->sql().last(), QStringLiteral("ORDER BY \"tamanho\""));
    EXPECT_EQ(itens->recordCount(), 4);
    EXPECT_EQ(itens->valueAt(0, 1).toString(), QStringLiteral("Ab"));
    form->CliqueTitulo(form->grdItens, 1);
    // One original line, two markers and one ORDER BY make four; the second click replaced the
    // sort line of the first.
    EXPECT_EQ(itens->sql().size(), 4);
    EXPECT_EQ(itens->valueAt(0, 1).toString(), QStringLiteral("Ab"));
    EXPECT_EQ(itens->valueAt(1, 1).toString(), QStringLiteral("Alfa"));
    // No override cursor may be left on the application's stack once the sort is done.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DetailGrid5Test, TextsFollowTheDispatchersLanguage)
{
    // The form was built in SetUp, so these checks show that a language change reaches a form that
    // already exists.
    lang.setActiveLanguage(karvo::lang::kEnglish);
    EXPECT_EQ(form->B_Sair->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(form->Novo1->text(), QStringLiteral("&New"));
    EXPECT_EQ(form->Exclui1->text(), QStringLiteral("&Delete"));
    // This caption stays as it is in English, unlike the buttons and actions around it.
    EXPECT_EQ(form->B_Grava->text(), QStringLiteral("&Grava"));
    EXPECT_EQ(form->message(QStringLiteral("IDS_1")), QStringLiteral("Do you save record?"));
    lang.setActiveLanguage(karvo::lang::kSpanish);
    EXPECT_EQ(form->Adiciona1->text(), QStringLiteral("&Añade"));
    EXPECT_EQ(form->message(QStringLiteral("IDS_0")), QStringLiteral("Desea borrar el registro?"));

    // A form created while another language is active starts in it.
    FormCadastro outro(&lang, itens.get());
    EXPECT_EQ(outro.B_Novo->text(), QStringLiteral("&Nuevo"));
}

} // namespace
