#include "labels/MensagemEtiqueta.h"

#include "labels/NaTela.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include <mutex>

namespace {

std::mutex g_mutex;
ExibeMensagemFn g_exibe;

void exibePadrao(const QString &texto, int fonte, bool som)
{
    ExecutaNaTela([&] {
        karvo::ui::CustomDialog d;
        d.kind = QStringLiteral("TF_MensagemPadrao");
        d.title = QStringLiteral("Mensagem");
        d.texts = QStringList{texto.trimmed()};
        d.buttons = int(karvo::ui::Button::Ok);
        karvo::ui::Dialogs::current().custom(d, [&] {
            QMessageBox box(QMessageBox::Warning, d.title, d.texts.first(), QMessageBox::Ok, QApplication::activeWindow());
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            QFont f = box.font();
            f.setBold(true);
            f.setPointSize(fonte > 0 ? fonte : 12);
            box.setFont(f);
            if (som)
                QApplication::beep();
            box.exec();
            return karvo::ui::Button::Ok;
        });
    });
}

} // namespace

void DefineExibeMensagemEtiqueta(ExibeMensagemFn exibe)
{
    std::lock_guard lock(g_mutex);
    g_exibe = std::move(exibe);
}

void ExibeMensagemEtiqueta(const QString &texto, int fonte, bool som)
{
    ExibeMensagemFn exibe;
    {
        std::lock_guard lock(g_mutex);
        exibe = g_exibe;
    }
    if (exibe)
        exibe(texto, fonte, som);
    else
        exibePadrao(texto, fonte, som);
}
