/*
 * Turns an exception into something the operator can read. handleException passes it to Translate,
 * which either asks the database for a plain text and shows it in Memo1 or, for a message holding
 * CTB_ONLINE, stores, shows and then clears the accounting inconsistencies. Both ways work on
 * kDataBase, and the first failure there leaves Translate as an exception. m_translating keeps a
 * second error out while one is being handled, and sMensagemTecnica keeps the raw text for the
 * clipboard.
 */
#include "forms/U_Erro.h"

#include "common/RotinasBanco.h"
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

#include <memory>

namespace karvo::forms {

// Used in this order: grava before the report is opened, then zera and apaga together once it is
// over.
const QString kGravaInconsistencia = QStringLiteral("CALL pkg_inconsistencia_contabil.grava_inconsistencia()");
const QString kZeraInconsistencia = QStringLiteral("CALL pkg_inconsistencia_contabil.zera_inconsistencia()");
const QString kApagaInconsistencia = QStringLiteral("DELETE FROM karvo_fis.inconsistencia_contabilizacao");

void installErrorHandler(TF_Erro *erro)
{
    karvo::ui::installExceptionHandler(erro);
}

} // namespace karvo::forms

namespace {

const QColor kNavy(0, 0, 128);

// The dialog's background: white with a navy frame and a pale band behind the icon.
QPixmap background(const QSize &size)
{
    QPixmap pix(size);
    pix.fill(Qt::white);
    QPainter p(&pix);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, QColor(222, 230, 246));
    band.setColorAt(1, QColor(245, 248, 253));
    p.fillRect(QRect(0, 0, 80, size.height()), band);
    // The pen is centred on the outline, so an inset of 1 keeps its 2 pixels inside the pixmap: at
    // width 479 the lines run at 1 and 478 and the stroke covers 0 to 479.
    p.setPen(QPen(kNavy, 2));
    p.drawRect(QRect(1, 1, size.width() - 2, size.height() - 2));
    return pix;
}

// Runs one statement that returns no rows; an exception from it goes on to the caller.
void runStatement(QObject *owner, const QString &sql)
{
    karvo::db::Query q(owner);
    q.setDatabaseName(kDataBase);
    q.setSql(sql);
    q.execSql();
}

} // namespace

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(479, 208);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Created first and as large as the dialog, so the widgets made after it are stacked above the
    // background.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(background(QSize(479, 208)));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(14, 16, 53, 57);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(92, 18, 370, 138);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, kNavy);
    memoPal.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPal);
    QFont memoFont = Memo1->font();
    memoFont.setPointSize(10);
    Memo1->setFont(memoFont);
    // Replaces the editor's own context menu; the request signal opens PopupMenu1 instead.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setGeometry(382, 166, 80, 28);
    QFont buttonFont = SpeedButton1->font();
    buttonFont.setBold(true);
    SpeedButton1->setFont(buttonFont);
    QPalette buttonPal = SpeedButton1->palette();
    buttonPal.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(buttonPal);
    connect(SpeedButton1, &QToolButton::clicked, this, &TF_Erro::SpeedButton1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = new QAction(QStringLiteral("Copiar informações técnicas"), this);
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    Fechar1 = new QAction(QStringLiteral("Fechar"), this);
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    PopupMenu1->addAction(Copiarinformaestcnicas1);
    PopupMenu1->addAction(Fechar1);
    // Added to the dialog as well as to the menu, so that Return and Enter close the box while the
    // menu is not open.
    addAction(Fechar1);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });
}

TF_Erro::~TF_Erro()
{
    // Another handler may have been installed since; only this object's own registration is taken
    // back.
    if (karvo::ui::installedExceptionHandler() == this)
        karvo::ui::installExceptionHandler(nullptr);
}

void TF_Erro::handleException(QObject *receiver, const std::exception &e)
{
    Translate(receiver, e);
}

void TF_Erro::Translate(QObject *, const std::exception &E)
{
    if (m_translating) {
        // Raised while this dialog is busy (by another dialog it opened): not shown twice.
        qWarning("Error while the error dialog is busy: %s", E.what());
        return;
    }
    m_translating = true;
    // Puts the flag back on every way out, exceptions included; if it stayed true, each later
    // error would only be logged.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_translating};

    const QString mensagem = karvo::ui::exceptionText(E);
    // The marker may stand anywhere in the text, but its case has to match.
    if (!mensagem.contains(QLatin1String("CTB_ONLINE"))) {
        // Kept before the database is asked, so the raw text is there even when the translation
        // fails. The CTB_ONLINE branch leaves the previous value in place.
        sMensagemTecnica = mensagem;
        {
            // The inner block ends the query before the modal box opens, so it is not held while
            // the operator reads.
            karvo::db::Query q(this);
            q.setDatabaseName(kDataBase);
            q.setSql(QStringLiteral("select pkg_erro.mensagem_erro(:1) mensagem from dual"));
            q.paramByName(QStringLiteral("1")).setAsString(mensagem);
            q.open();
            const QString texto = q.fieldByName(QStringLiteral("mensagem")).asString();
            // A text the database has no plain words for is shown as it is: a box never
            // tells the operator that something failed without saying what.
            Memo1->setPlainText(texto.trimmed().isEmpty() ? mensagem : texto);
        }
        mostraErro(Memo1->toPlainText());
        return;
    }
    processaInconsistencias();
}

// Hands a description of the box to the current Dialogs, along with the callback that runs the
// real one. How the box was closed does not matter: the callback answers Ok in each case.
void TF_Erro::mostraErro(const QString &mensagem)
{
    karvo::ui::CustomDialog dlg;
    dlg.kind = QStringLiteral("TF_Erro");
    dlg.title = windowTitle();
    dlg.texts = QStringList{mensagem};
    dlg.buttons = int(karvo::ui::Button::Ok);
    karvo::ui::Dialogs::current().custom(dlg, [this] {
        Memo1->setFocus();
        exec();
        return karvo::ui::Button::Ok;
    });
}

// The report may fail and the clearing still has to run, so the report's exception is held in
// failure and rethrown at the end.
void TF_Erro::processaInconsistencias()
{
    runStatement(this, karvo::forms::kGravaInconsistencia);

    std::exception_ptr failure;
    try {
        auto relatorio = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(this);
        // Closed and opened again so that the rows include what grava_inconsistencia has just
        // stored.
        relatorio->Q_Inconsistencia->close();
        relatorio->Q_Inconsistencia->open();
        if (relatorio->Q_Inconsistencia->recordCount() > 0)
            relatorio->MostraModal();
    } catch (...) {
        failure = std::current_exception();
    }

    // The stored inconsistencies are cleared whatever happened above, in one transaction.
    try {
        karvo::db::Database *db = karvo::db::Database::find(kDataBase);
        // A transaction already running belongs to the caller: the two statements join it, and its
        // commit or rollback is left to the caller. With no database found, they run without a
        // transaction started here.
        const bool own = db && !db->inTransaction();
        if (own)
            db->startTransaction();
        try {
            runStatement(this, karvo::forms::kZeraInconsistencia);
            runStatement(this, karvo::forms::kApagaInconsistencia);
            if (own)
                db->commit();
        } catch (...) {
            if (own)
                db->rollback();
            // Passed to the outer handler, which decides whether this error or the report's is the
            // one to leave.
            throw;
        }
    } catch (const std::exception &e) {
        // With no earlier failure this one goes to the caller; otherwise the earlier one is the
        // cause worth reporting, and this one is only logged.
        if (!failure)
            throw;
        qWarning("Cannot clear the accounting inconsistencies: %s", e.what());
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Serves the button and Fechar1 alike; done ends the exec that mostraErro started.
void TF_Erro::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

// Two headed sections with an empty line between them: the text as Memo1 shows it, then the raw
// text last kept by Translate.
QString TF_Erro::informacoesTecnicas() const
{
    return QStringList{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                       QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica}
        .join(QLatin1Char('\n'));
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QApplication::clipboard()->setText(informacoesTecnicas());
}
