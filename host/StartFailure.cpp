/*
 * Turns a failed start into a dialog with advice the operator can follow. The language picks one
 * set of texts and the exit code picks one piece of advice from it, which is then joined with the
 * technical text. The fail function in main prints the failure first and asks onOperatorsDisplay
 * before it opens the dialog.
 */
#include "StartFailure.h"

#include "HostModule.h"

#include "platform/ui/Dialogs.h"

#include <QGuiApplication>

namespace {

// One language's texts. The title, headline and detail appear in every dialog; database, module,
// schema and usage are alternatives. The table below fills the fields by position, so a field
// added or moved here must be added or moved in each language.
struct Texts
{
    const char *title;
    const char *headline;
    const char *database;
    const char *module;
    const char *schema;
    const char *usage;
    const char *detail;
};

// The host's own texts (the module's dialogs translate theirs).
const Texts kTexts[] = {
    {"Pesagem DIF", "A estação de pesagem não pôde ser iniciada.",
     "Verifique a conexão com o banco de dados (conninfo em [database] de /etc/xdg/karvo/pesagemdif.conf ou "
     "KARVO_CONNINFO) e a senha de aplicação; o comando karvo-check mostra o que falta.",
     "O módulo da estação não foi encontrado ou não pôde ser carregado: reinstale o pacote karvo-pesagemdif.",
     "O banco de dados da planta precisa ser atualizado com karvo-db-upgrade antes de abrir a estação.",
     "Opções inválidas no atalho da estação.", "Detalhes técnicos:"},
    {"Pesaje DIF", "No se pudo iniciar la estación de pesaje.",
     "Verifique la conexión con la base de datos (conninfo en [database] de /etc/xdg/karvo/pesagemdif.conf o "
     "KARVO_CONNINFO) y la contraseña de aplicación; el comando karvo-check muestra lo que falta.",
     "No se encontró o no se pudo cargar el módulo de la estación: reinstale el paquete karvo-pesagemdif.",
     "La base de datos de la planta debe actualizarse con karvo-db-upgrade antes de abrir la estación.",
     "Opciones inválidas en el acceso directo de la estación.", "Detalles técnicos:"},
    {"DIF weighing", "The weighing station could not be started.",
     "Check the database connection (conninfo in [database] of /etc/xdg/karvo/pesagemdif.conf or KARVO_CONNINFO) "
     "and the application secret; the karvo-check command shows what is missing.",
     "The station's module was not found or could not be loaded: reinstall the karvo-pesagemdif package.",
     "The plant database must be upgraded with karvo-db-upgrade before the station opens.",
     "Bad options in the station's shortcut.", "Technical details:"},
};

} // namespace

bool onOperatorsDisplay()
{
    // The name is empty until a QGuiApplication exists, and no dialog can be shown then. On the
    // offscreen platform a dialog would wait for a click that nobody can give.
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showStartFailure(int exitCode, const QString &technicalText, int language)
{
    // Language 3 reads index 2; 0 or 4 falls back to index 0, Portuguese.
    const Texts &t = kTexts[language >= 1 && language <= 3 ? language - 1 : 0];
    // The database advice stands for every exit code not tested below.
    const char *what = t.database;
    if (exitCode == ExitLoad)
        what = t.module;
    else if (exitCode == ExitModuleFailed)
        what = t.schema;
    else if (exitCode == ExitUsage)
        what = t.usage;
    karvo::ui::Message m;
    m.title = QString::fromUtf8(t.title);
    // The four texts go in with a single arg call, so a %1 inside the technical text is left as it
    // is and not filled in.
    m.text = QStringLiteral("%1\n\n%2\n\n%3\n%4")
                 .arg(QString::fromUtf8(t.headline), QString::fromUtf8(what), QString::fromUtf8(t.detail), technicalText);
    m.icon = karvo::ui::Icon::Error;
    m.buttons = int(karvo::ui::Button::Ok);
    karvo::ui::Dialogs::current().message(m);
}
