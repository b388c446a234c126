#pragma once

// The large stay-on-top message box: a red bold text, one OK button and an optional error
// sound. ExibeMensagemPadrao shows one message and may be called from any thread.

#include <QDialog>

QT_BEGIN_NAMESPACE
class QFrame;
class QLabel;
class QPushButton;
class QSoundEffect;
QT_END_NAMESPACE

class TF_MensagemPadrao : public QDialog
{
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget *parent);

    QSoundEffect *PlayerErro = nullptr;
    QFrame *pnlMsg = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnSim = nullptr;
    QPushButton *btnNao = nullptr;

    bool DisparaSomErro = false;

    // The message, its font size in points and the sound flag, with only the OK button.
    void Prepara(const QString &texto, int fonte, bool som);

    enum class Som { Tocado, Bip };
    // Plays the error sound when its file exists, else beeps; never fails.
    Som TocaSomErro();

    // The error sound file: the station's (erro.wav in the module's sound folder, or the file
    // the settings name), so that every error of the module sounds alike.
    static QString arquivoSomErro();

protected:
    void showEvent(QShowEvent *event) override;
};

// Shows texto (trimmed) at fonte points, with the error sound when som; returns when the
// operator closes it. From a worker thread the call waits for the UI thread to show it.
void ExibeMensagemPadrao(const QString &texto, int fonte, bool som);
