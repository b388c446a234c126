/*
 * Keeps the state the delivery window shows and renews it from the database without blocking the
 * panel's thread. refresh() and search() lead to startRead(), which hands copies of the state to a
 * worker; readEnded() takes the result over and emits changed(). m_reading and m_readAgain hold
 * this to one read at a time. resend() and reprint() check the item as last read and pass the
 * request to the deliverer, whose signals come back as a message and a new read. m_copies
 * remembers the requested copies until a read shows how they ended.
 */
#include "panel/DeliveryPanel.h"

#include "delivery/Deliverer.h"
#include "integration/Integracao.h"
#include "integration/TraceabilityWorker.h"
#include "platform/db/Query.h"
#include "platform/io/Clock.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace karvo::panel {

namespace {

using delivery::Kind;
using delivery::State;
using delivery::WorkItem;

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kSemEstacao = s("Sem a entrega da estação: nada pode ser reenviado ou reimpresso agora.");

} // namespace

// What one read brings back to the panel's thread.
struct DeliveryPanel::ReadResult
{
    QList<PendingHalf> pending;
    DayTotals totals;
    bool searched = false;
    QList<HalfHistory> histories;
    QList<WorkItem> copies; // the label rows of the copies asked for
    QString companyName;
};

// m_formats is built from m_station.language, not from the moved parameter, so m_station must stay
// declared before it in the class.
DeliveryPanel::DeliveryPanel(Station station, delivery::Deliverer *deliverer, QObject *parent)
    : QObject(parent), m_station(std::move(station)), m_deliverer(deliverer), m_formats(m_station.language)
{
    m_totals.day = m_station.day;
    m_totals.workstation = m_station.workstation;
    // Without a deliverer there is nothing to listen to; reading still works, and resend() and
    // reprint() refuse.
    if (!deliverer)
        return;
    connect(deliverer, &delivery::Deliverer::resendDone, this, [this](qint64, bool accepted) {
        if (accepted)
            say(s("Relatório reenviado: vai ao serviço de rastreabilidade agora."), false);
        else
            say(s("O relatório não foi reenviado: já foi entregue, ou não é desta estação."), true);
        refresh();
    });
    connect(deliverer, &delivery::Deliverer::reprintDone, this, [this](qint64 labelId, bool accepted) {
        if (accepted) {
            say(s("Cópia da etiqueta pedida: imprimindo."), false);
        } else {
            // A refused copy has no outcome to wait for; left in the set, its row would be read
            // again and the label's earlier state reported as the copy's.
            m_copies.remove(labelId);
            say(s("A cópia não foi impressa: a etiqueta está sendo impressa agora. Tente de novo em instantes."), true);
        }
        refresh();
    });
    // Something the deliverer did may change what the panel shows.
    connect(deliverer, &delivery::Deliverer::labelEnded, this, [this] { refresh(); });
    connect(deliverer, &delivery::Deliverer::summaryChanged, this, [this] { refresh(); });
}

DeliveryPanel::~DeliveryPanel() = default;

// Returns a copy, which stays valid when a later read replaces the lists. An item in both lists is
// taken from the pending one.
std::optional<WorkItem> DeliveryPanel::work(qint64 id) const
{
    for (const PendingHalf &h : m_pending)
        for (const WorkItem &w : h.items)
            if (w.id == id)
                return w;
    for (const HalfHistory &h : m_histories)
        for (const HistoryEntry &e : h.entries)
            if (e.work && e.work->id == id)
                return e.work;
    return std::nullopt;
}

void DeliveryPanel::refresh()
{
    if (m_reading) {
        // However many requests come in during a read, they add up to one more read after it.
        m_readAgain = true;
        return;
    }
    startRead();
}

// A blank text ends the search and drops its histories at once. With a text, the former histories
// stay until a read brings the new ones.
void DeliveryPanel::search(SearchKind kind, const QString &text)
{
    m_searchKind = kind;
    m_searchText = text.trimmed();
    m_searched = !m_searchText.isEmpty();
    if (!m_searched) {
        m_histories.clear();
        emit changed();
    }
    refresh();
}

void DeliveryPanel::startRead()
{
    m_reading = true;
    // Cleared at the start, so that it tells only of requests made after this read took its
    // copies.
    m_readAgain = false;
    emit changed();
    // The worker gets copies, since search() and reprint() may change the members on the panel's
    // thread while it runs.
    const Station st = m_station;
    const bool searched = m_searched;
    const SearchKind kind = m_searchKind;
    const QString text = m_searchText;
    const QList<qint64> copies(m_copies.cbegin(), m_copies.cend());
    const PanelFormats formats = m_formats;
    // Shared by the worker's function and the slot below, so it lives until both are done with it.
    // The worker fills it, and the panel looks at it only after finished().
    auto result = std::make_shared<ReadResult>();
    auto *worker = integration::TraceabilityWorker::start(
        st.databaseName, st.conninfo, st.params,
        [st, searched, kind, text, copies, formats, result](const QString &name) {
            db::Database *db = integration::ScopedDatabaseName::resolve(name);
            if (!db)
                throw integration::IntegrationError(s("Banco de dados não conectado"));
            // Asked for only until it is known: readEnded() keeps the name in m_station, and later
            // reads skip this query.
            if (st.companyName.isEmpty()) {
                db::Query q(db, s("SELECT razao_social FROM karvo_fis.empresa WHERE codigo_empresa = :empresa"));
                q.paramByName(s("empresa")).setAsInteger(st.company);
                q.open();
                result->companyName = q.fieldByName(s("razao_social")).asString();
            }
            result->pending = pendingHalves(*db, st.workstation, st.day);
            result->totals = dayTotals(*db, st.workstation, st.day, st.company);
            result->searched = searched;
            if (searched)
                for (const FoundHalf &h : findHalves(*db, kind, text, st.day, st.company))
                    result->histories << halfHistory(*db, h, formats);
            // These rows may be in neither list, so they are read by id. An id without a row
            // brings nothing back and stays in m_copies.
            for (const qint64 id : copies)
                if (const std::optional<WorkItem> w = delivery::workItem(*db, id))
                    result->copies << *w;
            return QString();
        },
        this);
    connect(worker, &integration::TraceabilityWorker::finished, this,
            [this, result](bool ok, const QString &, const QString &error) { readEnded(*result, ok, error); });
}

void DeliveryPanel::readEnded(const ReadResult &result, bool ok, const QString &error)
{
    // Cleared before the signals below, so that their receivers see reading() as false. After a
    // failed read the former lists stay on show.
    m_reading = false;
    if (ok) {
        if (!result.companyName.isEmpty())
            m_station.companyName = result.companyName;
        m_pending = result.pending;
        m_totals = result.totals;
        // A search asked for while this read ran is read by the next one.
        if (result.searched == m_searched && !m_readAgain)
            m_histories = result.histories;
        for (const WorkItem &label : result.copies)
            labelRowEnded(label);
    } else {
        say(s("Não foi possível ler o banco de dados: ") + error, true);
    }
    emit changed();
    // If a receiver of changed() has already started a read, startRead() has cleared m_readAgain
    // and no second one begins here.
    if (m_readAgain)
        startRead();
}

void DeliveryPanel::labelRowEnded(const WorkItem &label)
{
    if (label.state == State::Printing || label.state == State::Pending)
        return; // still under way
    // Removed at the first final state, so each requested copy is announced once and not again by
    // later reads.
    m_copies.remove(label.id);
    switch (label.state) {
    case State::Printed:
        say(s("Cópia da etiqueta impressa."), false);
        break;
    case State::NotConfirmed:
        say(s("Cópia da etiqueta enviada sem confirmação da impressora: pode estar faltando - confira."), true);
        break;
    default:
        say(s("Cópia da etiqueta NÃO impressa") + (label.reason.isEmpty() ? QString() : s(": ") + label.reason), true);
        break;
    }
}

// Started means only that the request was handed over; whether it was accepted comes later with
// resendDone. The checks run in order, so a report that cannot be resent is refused before the
// user is asked to confirm.
DeliveryPanel::Answer DeliveryPanel::resend(qint64 workId, bool confirmed)
{
    const std::optional<WorkItem> w = work(workId);
    if (!w || actionFor(*w) != ItemAction::Resend)
        return {Answer::Kind::Refused, s("Este relatório não pode ser reenviado: já foi entregue ou ainda não foi tentado.")};
    if (resendNeedsConfirmation(*w) && !confirmed)
        return {Answer::Kind::NeedsConfirmation,
                s("O serviço não respondeu a este relatório a tempo e pode já tê-lo recebido. Enviar de novo?")};
    if (!m_deliverer)
        return {Answer::Kind::Refused, kSemEstacao};
    m_deliverer->resend(workId);
    say(s("Reenviando o relatório..."), false);
    return {Answer::Kind::Started, {}};
}

DeliveryPanel::Answer DeliveryPanel::reprint(qint64 labelId, const QString &reason)
{
    const std::optional<WorkItem> w = work(labelId);
    if (!w || actionFor(*w) != ItemAction::Reprint)
        return {Answer::Kind::Refused, s("Esta etiqueta não pode ser reimpressa agora: ainda não foi impressa ou está sendo impressa.")};
    // Trims the text and joins inner blanks, so a reason made of spaces counts as empty.
    const QString motivo = reason.simplified();
    if (motivo.isEmpty())
        return {Answer::Kind::Refused, s("Informe o motivo da reimpressão.")};
    if (!m_deliverer)
        return {Answer::Kind::Refused, kSemEstacao};
    // Noted before the call, so that a refusal signalled during reprint() finds the id to remove.
    m_copies.insert(labelId);
    m_deliverer->reprint(labelId, motivo.left(400));
    say(s("Pedindo a cópia da etiqueta..."), false);
    return {Answer::Kind::Started, {}};
}

QString DeliveryPanel::totalsCsv() const
{
    return panel::totalsCsv(m_totals, m_formats);
}

QString DeliveryPanel::saveTotalsCsv(const QString &path) const
{
    // QSaveFile replaces the target only in commit(), which also reports a failed write; until
    // then a former file of that name stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return s("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString());
    // With its byte-order mark, a spreadsheet reads the accents as they are.
    file.write("\xEF\xBB\xBF");
    file.write(totalsCsv().toUtf8());
    if (!file.commit())
        return s("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString());
    return {};
}

// Prints the histories as last read, stamped with the time of printing, and reads nothing itself.
int DeliveryPanel::printHistories(QPagedPaintDevice *device) const
{
    HistoryPageHeader header;
    header.company = m_station.companyName;
    header.workstation = m_station.workstation;
    header.issuedAt = io::Clock::current().now();
    return printHistory(m_histories, header, m_formats, device);
}

bool DeliveryPanel::waitForReads(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_reading && !deadline.hasExpired()) {
        // A new loop each round: its connections go with it, and quit() leaves only this wait. Any
        // changed() ends the round, and the while condition then decides whether to wait for the
        // rest of the time.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A read that ends may start the one asked for meanwhile: looked at again after it.
        connect(this, &DeliveryPanel::changed, &loop, &QEventLoop::quit);
        limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
    return !m_reading;
}

// Text and error flag are both set before the signal, as the receiver reads them together.
void DeliveryPanel::say(const QString &text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    emit changed();
}

} // namespace karvo::panel
