#include "StationTour.h"

#include "TextHeight.h"

#include "station/AvaliadorLeitura.h"
#include "station/U_PesagemDIF.h"

#include "forms/DBGrid.h"
#include "platform/ui/EventWait.h"
#include "platform/ui/LargeMessageBox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

QString control(quint16 port, const QString &command)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000))
        throw std::runtime_error("no scale simulator control port " + std::to_string(port));
    s.write(command.toUtf8() + '\n');
    s.waitForBytesWritten(3000);
    QByteArray answer;
    while (!answer.contains('\n') && s.waitForReadyRead(5000))
        answer += s.readAll();
    return QString::fromUtf8(answer).trimmed();
}

// The widget's inside on a picture of top: its frame, rounded corners and padding left out.
QRect areaOf(const QWidget *w, const QWidget *top)
{
    const int inset = std::min(6, std::min(w->width(), w->height()) / 8);
    return QRect(w->mapTo(top, QPoint(0, 0)), w->size()).adjusted(inset, inset, -inset, -inset);
}

bool shows(const QWidget *w, const QWidget *top)
{
    return w->isVisibleTo(top) && w->width() > 0 && w->height() > 0;
}

class Tour
{
public:
    Tour(TF_PesagemDIF &tela, const TourOptions &o) : m_tela(tela), m_o(o)
    {
        QObject::connect(&m_boxes, &QTimer::timeout, &m_boxes, [this] { lookForBox(); });
        m_boxes.start(30);
        QObject::connect(&tela, &TF_PesagemDIF::pesoExibido, &tela, [this](const TExibicaoPeso &e) {
            const auto it = m_onState.find(e.estado);
            if (it == m_onState.end())
                return;
            const QString state = it->second;
            m_onState.erase(it);
            picture(state); // the screen as it stands while this reading is shown
        });
        QObject::connect(&tela, &TF_PesagemDIF::registroConcluido, &tela, [this] {
            ++m_ended;
            picture(std::exchange(m_onEnd, QString())); // the weight it recorded is still shown
        });
        QObject::connect(&tela, &TF_PesagemDIF::pesagemRegistrada, &tela, [this] { ++m_registered; });
    }

    QList<TourPicture> run()
    {
        TF_PesagemDIF &t = m_tela;
        control(m_o.scaleControl, QStringLiteral("off"));
        t.btnIniciarPesagemClick();
        need([&] { return t.lblEstadoBalanca->text() == QStringLiteral("Balança conectada"); }, "the scale's connection");

        // A half hangs on the scale after its badge was read: in motion, stable, registered.
        read(m_o.code);
        need([&] { return !t.avaliador->pausa_leitura; }, "the code's acceptance");
        m_onState[WeightState::BelowMinimum] = QString(); // the empty scale seen: armed
        need([&] { return !m_onState.count(WeightState::BelowMinimum); }, "an empty scale");
        m_onState[WeightState::Unstable] = QStringLiteral("pesando");
        m_onState[WeightState::Stable] = QStringLiteral("estavel");
        const int registered = m_registered;
        m_onEnd = QStringLiteral("registrado");
        control(m_o.scaleControl, QStringLiteral("load %1").arg(m_o.load, 0, 'f', 1));
        need([&] { return m_registered > registered && !t.registroEmCurso(); }, "the registration");
        need([&] { return !t.lblEstadoImpressora->text().isEmpty(); }, "the label's outcome");

        // The half leaves the scale: the station waits for the next code, the recorded weight
        // still shown.
        control(m_o.scaleControl, QStringLiteral("off"));
        need([&] { return t.avaliador->Nova_pesagem; }, "the empty scale");
        settle();
        picture(QStringLiteral("aguardando-codigo"));

        // A badge of a half already classified is refused with a box.
        m_boxPicture = QStringLiteral("recusado");
        read(m_o.refusedCode);
        need([&] { return m_boxPicture.isEmpty(); }, "the refusal's box");
        if (!t.pesagemLigada())
            t.btnIniciarPesagemClick();

        // A registration that fails: its box over the red message line.
        read(m_o.nextCode);
        need([&] { return !t.avaliador->pausa_leitura; }, "the next code's acceptance");
        m_boxPicture = QStringLiteral("erro");
        const int ended = m_ended;
        t.RegistraPesagemDIF(t.avaliador->PesoMinimo); // not above the species' minimum
        need([&] { return m_ended > ended && m_boxPicture.isEmpty(); }, "the registration's error box");

        // A destination recorded without weight: the confirmation in the weights' place.
        choose(QStringLiteral("Graxaria"));
        need([&] { return t.pnlConfirmaSemPeso->isVisible(); }, "the confirmation panel");
        settle();
        picture(QStringLiteral("confirmacao"));
        t.dbcDestino->setCurrentIndex(0);

        // The reversal's question (answered No: nothing is reversed).
        m_boxPicture = QStringLiteral("estorno");
        t.btnEstornarClick();
        need([&] { return m_boxPicture.isEmpty(); }, "the reversal's question");

        // Weighing again, the next code read again: a scale below zero.
        if (!t.pesagemLigada())
            t.btnIniciarPesagemClick();
        read(m_o.nextCode);
        need([&] { return !t.avaliador->pausa_leitura; }, "the next code's acceptance");
        m_onState[WeightState::Negative] = QStringLiteral("negativo");
        control(m_o.scaleControl, QStringLiteral("load -120.5"));
        need([&] { return !m_onState.count(WeightState::Negative); }, "a reading below zero");

        // The scale stops sending: its weights grey, and the status line says it.
        control(m_o.scaleControl, QStringLiteral("pause"));
        need([&] { return t.avaliador->semLeitura(); }, "the silent scale");
        settle();
        picture(QStringLiteral("sem-leitura"));
        control(m_o.scaleControl, QStringLiteral("off"));
        control(m_o.scaleControl, QStringLiteral("resume"));
        need([&] { return t.lblEstadoBalanca->text() == QStringLiteral("Balança conectada"); }, "the scale heard again");

        if (m_o.breakReread) {
            // A half recorded whose reading of the screen fails after the commit: the box over
            // the recorded weight.
            m_o.breakReread(true);
            m_boxPicture = QStringLiteral("falha-apos-registro");
            const int before = m_registered;
            control(m_o.scaleControl, QStringLiteral("load %1").arg(m_o.load, 0, 'f', 1));
            need([&] { return m_registered > before && m_boxPicture.isEmpty(); },
                 "the box of what failed after the commit");
            need([&] { return !t.registroEmCurso(); }, "the end of the registration");
            m_o.breakReread(false);

            // The next half's code while the recorded one still hangs: take it off and hang it again.
            m_onState[WeightState::NotArmed] = QStringLiteral("nao-armado");
            QString otherHalf = m_o.code;
            const bool halfA = otherHalf.endsWith(QLatin1Char('A'));
            otherHalf.replace(otherHalf.size() - 1, 1, halfA ? QStringLiteral("B") : QStringLiteral("A"));
            read(otherHalf);
            need([&] { return !m_onState.count(WeightState::NotArmed); }, "the load not taken off");
        }
        return m_pictures;
    }

private:
    void need(const std::function<bool()> &done, const char *what)
    {
        if (!karvo::ui::processEventsUntil(done, m_o.timeoutMs))
            throw std::runtime_error(std::string("the station did not show ") + what + " (message line: " +
                                     m_tela.lblMensagem->text().toStdString() + ")");
    }

    // Lets the screen lay itself out and paint what it just changed, as it does between the
    // operator's actions.
    static void settle() { karvo::ui::processEventsUntil([] { return false; }, 200); }

    void read(const QString &code)
    {
        need([&] { return !m_tela.registroEmCurso(); }, "the end of the last registration");
        m_tela.edtEtiqueta->setText(code);
        m_tela.edtEtiquetaExit();
        need([&] { return !m_tela.aceitacaoEmCurso(); }, "the end of the code's acceptance");
    }

    void choose(const QString &destination)
    {
        const int index = m_tela.dbcDestino->findText(destination);
        if (index < 0)
            throw std::runtime_error("no destination " + destination.toStdString());
        m_tela.dbcDestino->setCurrentIndex(index);
    }

    void lookForBox()
    {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *buttons = box ? box->findChild<QDialogButtonBox *>() : nullptr;
        if (!box || box == m_lastBox || !buttons)
            return;
        m_lastBox = box;
        if (m_boxPicture.isEmpty())
            std::fprintf(stderr, "station-snapshot: box: %s\n", qUtf8Printable(textOf(box)->text()));
        else
            picture(std::exchange(m_boxPicture, QString()), box);
        QAbstractButton *answer = buttons->button(QDialogButtonBox::No);
        if (!answer)
            answer = buttons->button(QDialogButtonBox::Ok);
        if (answer)
            answer->click();
        else
            box->reject();
    }

    // The text of a box: a large one's, or a message box's.
    static QLabel *textOf(QDialog *box)
    {
        if (auto *large = qobject_cast<karvo::ui::LargeMessageBox *>(box))
            return large->textLabel();
        return box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    }

    void picture(const QString &state, QDialog *box = nullptr)
    {
        if (state.isEmpty())
            return;
        TF_PesagemDIF &t = m_tela;
        QImage image = t.grab().toImage();
        TourPicture p;
        p.state = state;
        if (shows(t.pnlPeso, &t))
            p.net = karvo::tools::firstGlyphHeight(image, areaOf(t.lblPesoLiquido, &t));
        if (!t.lblMensagem->text().isEmpty())
            p.message = karvo::tools::firstGlyphHeight(image, areaOf(t.lblMensagem, &t));
        if (!t.lblLote->text().isEmpty())
            p.header = karvo::tools::firstGlyphHeight(image, areaOf(t.lblLote, &t));
        if (shows(t.lblPesoRegistrado, &t))
            p.mark = karvo::tools::firstGlyphHeight(image, areaOf(t.lblPesoRegistrado, &t));
        for (QLabel *l : {t.lblEstadoBalanca, t.lblEstadoLeitor, t.lblEstadoImpressora, t.lblEstadoBanco})
            if (shows(l, &t) && !l->text().isEmpty()) {
                p.status = karvo::tools::firstGlyphHeight(image, areaOf(l, &t));
                break;
            }
        const QAbstractItemModel *rows = t.cxGridPrincipal->model();
        if (rows && rows->rowCount() > 0) {
            const QRect cell = t.cxGridPrincipal->visualRect(rows->index(0, 0));
            p.grid = karvo::tools::firstGlyphHeight(
                image, cell.translated(t.cxGridPrincipal->viewport()->mapTo(&t, QPoint(0, 0))));
        }
        if (box) {
            // The box as it stands over the screen, centred, with a shadow.
            const QImage over = box->grab().toImage();
            const QPoint at((image.width() - over.width()) / 2, (image.height() - over.height()) / 2);
            QPainter painter(&image);
            painter.fillRect(QRect(at + QPoint(8, 8), over.size()), QColor(0, 0, 0, 90));
            painter.drawImage(at, over);
            painter.setPen(QPen(QColor(70, 70, 70), 2));
            painter.drawRect(QRect(at, over.size()).adjusted(-1, -1, 0, 0));
            painter.end();
            if (QLabel *text = textOf(box))
                p.box = karvo::tools::firstGlyphHeight(image, areaOf(text, box).translated(at));
        }
        p.file = QDir(m_o.folder).absoluteFilePath(
            QStringLiteral("%1-%2-%3.png").arg(m_o.prefix).arg(m_pictures.size() + 1, 2, 10, QLatin1Char('0')).arg(state));
        if (!image.save(p.file))
            throw std::runtime_error("cannot write " + p.file.toStdString());
        m_pictures << p;
    }

    TF_PesagemDIF &m_tela;
    const TourOptions &m_o;
    QTimer m_boxes;
    QPointer<QDialog> m_lastBox;
    QString m_boxPicture; // the state of the next box's picture; empty once taken
    QString m_onEnd;      // the state of the picture taken when the next registration ends
    std::map<WeightState, QString> m_onState;
    QList<TourPicture> m_pictures;
    int m_registered = 0;
    int m_ended = 0;
};

} // namespace

QList<TourPicture> runTour(TF_PesagemDIF &tela, const TourOptions &options)
{
    Tour tour(tela, options);
    return tour.run();
}
