// search-dialogs: opens the lookup dialogs on a plant database (the demo's works), for trying
// them by hand or, with --shots, for pictures taken without anyone at the screen.
//   search-dialogs --conninfo STR [--dialog global|global2|global5|report|all] [--shots DIR]
// By hand (a display is needed) each dialog opens in turn and what it returns is printed.
// With --shots each dialog is filled, searched and ticked by script, pictured as
// DIR/pesquisa-<dialog>.png and confirmed; the offscreen platform is used when no display is
// set. Exit code 0 when every dialog opened (and, with --shots, returned a row and was saved),
// 1 otherwise, 2 when the database cannot be reached.

#include "forms/U_PesquisaGlobal.h"
#include "module/ApplicationRole.h"
#include "forms/U_PesquisaGlobal2.h"
#include "forms/U_PesquisaGlobal5.h"
#include "forms/U_PesquisaGlobal5Report.h"
#include "forms/DBGrid.h"
#include "forms/GradeSelecao.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/EventWait.h"
#include "platform/ui/ExceptionEdge.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Runs up to four lookup dialogs against one database connection and reports on stdout what each
// lists and returns. main parses the options, opens the database and calls the chosen functions in
// table order. Each function builds its form on the stack, hands a script to the shared Roteiro
// and then calls Open, which blocks until the dialog closes. The script must therefore be
// scheduled before Open, because it runs from timers inside the dialog's own event loop. Roteiro
// also gathers failures across the dialogs, and main turns them into the exit code.
void say(const QString &text)
{
    std::printf("search-dialogs: %s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

// What a dialog lists, as the operator reads it.
QString linhas(karvo::db::Query *q)
{
    return q->isActive() ? QStringLiteral("%1 rows").arg(q->recordCount()) : QStringLiteral("closed");
}

// Carries the picture folder and the failure flag from dialog to dialog. An empty folder means a
// run by hand: agenda then schedules nothing and resultado only prints, so the flag stays false.
class Roteiro
{
public:
    explicit Roteiro(QString shots) : m_shots(std::move(shots)) {}

    bool fotos() const { return !m_shots.isEmpty(); }

    // With pictures: once dialog's loop runs, act, picture it and confirm; a dialog still
    // open 20 s later is closed and the run fails.
    void agenda(QDialog *dialog, const QString &nome, const std::function<void()> &act, QToolButton *ok)
    {
        if (!fotos())
            return;
        // The dialog is the timer's context object, so a form destroyed early takes its pending
        // timers with it. The captures are copies because agenda has returned by the time this
        // fires; the Roteiro itself must outlive the dialog.
        QTimer::singleShot(0, dialog, [this, dialog, nome, act, ok] {
            // The condition is never true, so this simply keeps events running for the full 300
            // ms.
            karvo::ui::processEventsUntil([] { return false; }, 300); // the first fill and layout
            act();
            // Gives the changes made by act 200 ms to be laid out and painted before the grab.
            karvo::ui::processEventsUntil([] { return false; }, 200);
            const QString file = QDir(m_shots).filePath(QStringLiteral("pesquisa-%1.png").arg(nome));
            if (dialog->grab().save(file)) {
                say(QStringLiteral("%1: picture %2").arg(nome, file));
            } else {
                say(QStringLiteral("%1: cannot write %2").arg(nome, file));
                // A picture that cannot be saved fails the run but does not stop it: OK is still
                // clicked below, so the dialog can close and the next one can open.
                m_falhou = true;
            }
            ok->click();
        });
        // Counted from the call of agenda, not from the end of the script. It covers a dialog that
        // the click on OK did not close, which would otherwise keep Open waiting with nobody
        // there. The visibility test leaves alone a form that has closed but still exists.
        QTimer::singleShot(20000, dialog, [this, dialog, nome] {
            if (dialog->isVisible()) {
                say(QStringLiteral("%1: still open, closed").arg(nome));
                m_falhou = true;
                dialog->reject();
            }
        });
    }

    // An empty result counts as a failure only in a scripted run; by hand the operator may cancel
    // freely.
    void resultado(const QString &nome, const QString &texto, bool vazio)
    {
        say(QStringLiteral("%1 returned %2").arg(nome, texto));
        if (fotos() && vazio)
            m_falhou = true;
    }

    bool falhou() const { return m_falhou; }

private:
    QString m_shots;
    // Never reset, so one failure in any dialog decides the exit code even when later dialogs
    // succeed.
    bool m_falhou = false;
};

void global(Roteiro &r)
{
    TF_PesquisaGlobal form(nullptr);
    // Only the column is put in capitals here and LIKE is case-sensitive, so the lower-case 'ltda'
    // of the script matches only if the form binds :WordSearch in capitals.
    form.Query->setSql(QStringLiteral("SELECT id_entidade AS \"Código\", nome AS \"Nome\", cidade AS \"Cidade\","
                                      " uf AS \"UF\" FROM karvo_ven.entidade WHERE upper(nome) LIKE :WordSearch"));
    form.WordSearch = true;
    form.ResultField = 2;
    r.agenda(&form, QStringLiteral("global"), [&form] {
        form.Word_Search->setText(QStringLiteral("ltda"));
        form.B_Pesquisa->click();
        OrdenaGridPorColuna(form.DBGrid1, 1);
        OrdenaGridPorColuna(form.DBGrid1, 1); // descending
        say(QStringLiteral("global: 'ltda' lists %1").arg(linhas(form.Query)));
    }, form.B_OK);
    const QVariant v = form.Open();
    r.resultado(QStringLiteral("global"),
                v.isValid() ? QStringLiteral("%1 (code %2)").arg(v.toString(), form.GetResults(1).toString())
                            : QStringLiteral("null"),
                !v.isValid());
}

void global2(Roteiro &r)
{
    TF_PesquisaGlobal2 form(nullptr);
    r.agenda(&form, QStringLiteral("global2"), [&form] {
        form.ComboBox1->setCurrentText(QStringLiteral("Data do abate"));
        form.ComboBox2->setCurrentText(QStringLiteral("Contendo"));
        // Day and month without the year: on 7 March the text is "07/03". The data must hold a
        // slaughter date containing it, or there is no row to return and a scripted run fails.
        form.Word_Search->setText(QDate::currentDate().toString(QStringLiteral("dd/MM")));
        form.B_Pesquisa->click();
        say(QStringLiteral("global2: slaughter dates containing today's day lists %1")
                .arg(linhas(form.Query)));
        // Emitting the header's signal runs whatever is connected to it, as a click on the first
        // column would, without a mouse event.
        emit form.DBGrid1->horizontalHeader()->sectionClicked(0);
        emit form.DBGrid1->horizontalHeader()->sectionClicked(0); // descending
    }, form.B_OK);
    const QVariant v = form.Open(QStringLiteral("SELECT sequencia_abate AS \"Sequência\", cracha AS \"Crachá\","
                                                " data_abate AS \"Data do abate\", sexo AS \"Sexo\","
                                                " numero_brinco AS \"Brinco\" FROM karvo_pec.registro_abate"
                                                " WHERE codigo_empresa = 1"),
                                 2, 1, 1, pgWordSearch);
    r.resultado(QStringLiteral("global2"), v.isValid() ? v.toString() : QStringLiteral("null"), !v.isValid());
}

void global5(Roteiro &r)
{
    TF_PesquisaGlobal5 form(nullptr);
    r.agenda(&form, QStringLiteral("global5"), [&form] {
        form.Word_Search->setText(QStringLiteral("90"));
        form.ComboBox1->setCurrentText(QStringLiteral("Crachá"));
        form.B_Localiza->click(); // more than one row: the dialog stays
        say(QStringLiteral("global5: badge 90 lists %1").arg(linhas(form.Query)));
        form.Word_Search->clear();
        form.B_Localiza->click(); // an empty search: every row again
        say(QStringLiteral("global5: an empty search lists %1").arg(linhas(form.Query)));
    }, form.B_OK);
    // ctid is PostgreSQL's physical position of a row; it changes when the row is updated, so it
    // identifies a row only for a short time.
    const QVariant v = form.Open(QStringLiteral("SELECT ctid AS rowid, id_funcionario AS \"Código\", nome AS \"Nome\","
                                                " cracha AS \"Crachá\", username AS \"Usuário\""
                                                " FROM karvo_rh.funcionario"),
                                 3, 3, 3, pgWordSearch, QStringLiteral("Nome"));
    r.resultado(QStringLiteral("global5"), v.isValid() ? v.toString() : QStringLiteral("null"), !v.isValid());
}

void report(Roteiro &r)
{
    TF_PesquisaGlobal5Report form(nullptr);
    // Every row starts with sel at 0, that is, unticked.
    form.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT 0 AS sel, id_entidade AS \"Código\", nome AS \"Nome\", cidade AS \"Cidade\", uf AS \"UF\", ativo"
        " FROM karvo_ven.entidade ORDER BY nome");
    form.parametrosPesquisa.utilizaMultiplasSelecao = true;
    form.parametrosPesquisa.ResultField = 2; // Nome
    r.agenda(
        &form, QStringLiteral("report"),
        [&form] {
            // Selecting all and then inverting exercises both buttons and should leave nothing
            // ticked, so the three rows marked next are the whole selection.
            form.b_SelecionarTodos->click();
            form.b_InverterSelecao->click();
            for (int row : {0, 2, 3})
                form.DataSource1->marca(row, true);
            // The ticks stay through the situation boxes and a sort.
            form.chkInativos->click();
            emit form.cxGrid1->horizontalHeader()->sectionClicked(2);
            emit form.cxGrid1->horizontalHeader()->sectionClicked(2); // by Nome, descending
            form.Query->moveTo(1);
            say(QStringLiteral("report: lists %1, three ticked before the situation changed")
                    .arg(linhas(form.Query)));
        },
        form.B_OK);
    // A null pointer and an empty list both count as no result, but only the null pointer prints
    // as "null".
    const std::unique_ptr<QStringList> lista = form.Open();
    r.resultado(QStringLiteral("report"), lista ? lista->join(QStringLiteral(" | ")) : QStringLiteral("null"),
                !lista || lista->isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    const bool semTela = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    bool fotos = false;
    // A plain scan of argv, because the platform must be chosen before the Application is built
    // and the parser runs only after that. The prefix test accepts both "--shots DIR" and
    // "--shots=DIR".
    for (int i = 1; i < argc; ++i)
        fotos = fotos || QByteArray(argv[i]).startsWith("--shots");
    // A QT_QPA_PLATFORM already set by the caller wins, even with --shots.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && (fotos || semTela))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    karvo::ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens the lookup dialogs on a plant database."));
    parser.addHelpOption();
    parser.addOptions({{QStringLiteral("conninfo"), QStringLiteral("libpq connection string"), QStringLiteral("s")},
                       {QStringLiteral("dialog"), QStringLiteral("global, global2, global5, report or all"),
                        QStringLiteral("name"), QStringLiteral("all")},
                       {QStringLiteral("shots"), QStringLiteral("folder for the pictures (scripted run)"),
                        QStringLiteral("dir")}});
    parser.process(app);

    Roteiro roteiro(parser.value(QStringLiteral("shots")));
    // Saving a picture does not create folders, so the whole path is made first.
    if (roteiro.fotos())
        QDir().mkpath(parser.value(QStringLiteral("shots")));
    // Created before the database is opened and kept until main ends, so that it also covers boxes
    // raised between dialogs. A run by hand leaves it null and shows real boxes.
    std::unique_ptr<karvo::ui::ScriptedDialogs> mensagens;
    if (roteiro.fotos())
        mensagens = std::make_unique<karvo::ui::ScriptedDialogs>(); // nobody answers boxes

    karvo::db::Database db(QStringLiteral("Data_Base"));
    try {
        // The session as the host leaves it: the application role enabled with the deployment's secret.
        ApplicationRole::enableOnConnect(db);
        // The role's set-up acts on connecting, so it has to be registered before this call. A
        // failure of either step ends with 2.
        db.open(parser.value(QStringLiteral("conninfo")));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "search-dialogs: %s\n", e.what());
        return 2;
    }
    const QString escolha = parser.value(QStringLiteral("dialog"));
    const QList<std::pair<QString, void (*)(Roteiro &)>> dialogos = {
        {QStringLiteral("global"), global},
        {QStringLiteral("global2"), global2},
        {QStringLiteral("global5"), global5},
        {QStringLiteral("report"), report}};
    bool algum = false;
    // "all" runs every entry in the order of the table; any other value must equal a name exactly,
    // capitals included.
    for (const auto &[nome, abre] : dialogos) {
        if (escolha != QLatin1String("all") && escolha != nome)
            continue;
        algum = true;
        // The function pointer is copied into fn because a lambda cannot capture a structured
        // binding by reference before C++20. When guarded returns false the run ends here: later
        // dialogs are not opened and the collected messages are not printed.
        if (!karvo::ui::guarded(nullptr, [&, fn = abre] { fn(roteiro); }))
            return 1;
    }
    // Reached only once the database has opened, so with a bad connection and an unknown name
    // together the exit code is 2, not 64.
    if (!algum) {
        std::fprintf(stderr, "search-dialogs: unknown dialog %s\n", qUtf8Printable(escolha));
        return 64;
    }
    if (mensagens)
        for (const QString &text : mensagens->texts())
            say(QStringLiteral("message: ") + text);
    return roteiro.falhou() ? 1 : 0;
}
