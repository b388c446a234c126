#pragma once

// The module's error dialog and exception handler. The raw text of an exception is turned
// into the user's text by the database (pkg_erro.mensagem_erro) and shown in a borderless
// dialog; the raw text stays available as the technical message, which the user can copy.
// An error that carries the accounting marker "CTB_ONLINE" opens the accounting
// inconsistency report instead.

#include "platform/ui/ExceptionEdge.h"

#include <QDialog>

#include <exception>

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
QT_END_NAMESPACE

class TF_Erro : public QDialog, public karvo::ui::ExceptionHandler
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent);
    ~TF_Erro() override; // stops being the application's handler

    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Copiarinformaestcnicas1 = nullptr;
    QAction *Fechar1 = nullptr;

    // Shows E; returns when the dialog (or the inconsistency report) is over. A failure to
    // reach the database leaves here without a dialog.
    void Translate(QObject *Sender, const std::exception &E);

    void SpeedButton1Click();
    // Puts the shown and the technical message on the clipboard.
    void Copiarinformaestcnicas1Click();

    QString mensagemTecnica() const { return sMensagemTecnica; }
    // The text the clipboard receives.
    QString informacoesTecnicas() const;

    void handleException(QObject *receiver, const std::exception &e) override;

private:
    void mostraErro(const QString &mensagem);
    void processaInconsistencias();

    QString sMensagemTecnica;
    bool m_translating = false;
};

namespace karvo::forms {

// Makes erro the application's exception handler (the module's DBSync calls this).
void installErrorHandler(TF_Erro *erro);

// The statements of the accounting inconsistency workflow.
extern const QString kGravaInconsistencia;
extern const QString kZeraInconsistencia;
extern const QString kApagaInconsistencia;

} // namespace karvo::forms
