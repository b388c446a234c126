/*
 * Runs the Python service simulator as a child process and drives it over HTTP. The constructor
 * starts it and blocks until its banner gives the service port, the control port and the scheme,
 * which later calls build their URLs from. The script, listen and request-log calls all go through
 * control(), which picks the thread, and controlHere(), which sends the request and turns a bad
 * answer into an exception. Requests under test go to baseUrl() instead.
 */
#include "ServiceSim.h"

#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <thread>

#include <QJsonDocument>
#include <QRegularExpression>

#include <stdexcept>

namespace karvo::test {

QString SimRequest::header(const QString &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

ServiceSim::ServiceSim(const QStringList &extraArgs) : m_process(std::make_unique<QProcess>())
{
    const QString root = qEnvironmentVariable("KARVO_SOURCE_ROOT");
    if (root.isEmpty())
        throw std::runtime_error("KARVO_SOURCE_ROOT is not set: run the test through ctest");
    // Standard error goes to the test's own output; standard output stays piped, because the
    // banner is read from it.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("python3"), QStringList{root + QStringLiteral("/tools/service_sim.py"),
                                                            QStringLiteral("--port"), QStringLiteral("0"),
                                                            QStringLiteral("--quiet")}
                                                    + extraArgs);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start the service simulator");
    QByteArray line;
    // The banner may arrive in pieces, so reading goes on until a line end. The 10 seconds apply
    // to each wait, not to the whole loop. A throw here skips ~ServiceSim(), but destroying
    // m_process still ends the child.
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(10000))
            throw std::runtime_error("the service simulator did not report its ports");
        line += m_process->readAllStandardOutput();
    }
    const auto m = QRegularExpression(QStringLiteral("port=(\\d+) control=(\\d+) scheme=(\\w+)"))
                       .match(QString::fromUtf8(line));
    if (!m.hasMatch())
        throw std::runtime_error("unexpected simulator banner: " + line.toStdString());
    m_port = m.captured(1).toInt();
    m_controlPort = m.captured(2).toInt();
    m_scheme = m.captured(3);
}

ServiceSim::~ServiceSim()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}

QString ServiceSim::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_port);
}

QByteArray ServiceSim::control(const QByteArray &method, const QString &path, const QByteArray &body)
{
    // The HTTP client refuses the user-interface thread, where screen tests run: the control
    // call then runs on a thread of its own and is waited for.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QByteArray answer;
        std::exception_ptr failure;
        std::thread caller([&] {
            try {
                answer = controlHere(method, path, body);
            } catch (...) {
                // An exception leaving the thread's function would terminate the test program, so
                // it is carried over and rethrown in the caller.
                failure = std::current_exception();
            }
        });
        // The lambda holds references to this call's arguments and locals, so the thread must end
        // before they are read or go out of scope.
        caller.join();
        if (failure)
            std::rethrow_exception(failure);
        return answer;
    }
    return controlHere(method, path, body);
}

QByteArray ServiceSim::controlHere(const QByteArray &method, const QString &path, const QByteArray &body)
{
    net::HttpClient http(net::HttpOptions{5000, 10000, 30000, {}});
    net::HttpRequest req;
    req.method = method;
    // The path is filled in last, so a percent sequence in it is not taken for a placeholder.
    req.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_controlPort).arg(path));
    req.body = body;
    req.headers = {{"Content-Type", "application/json"}};
    const net::HttpResponse resp = http.send(req);
    if (!resp.answered || resp.status != 200)
        throw std::runtime_error("simulator control call failed: " + path.toStdString() + " "
                                 + resp.errorMessage.toStdString() + resp.body.toStdString());
    return resp.body;
}

void ServiceSim::script(const QByteArray &rulesJson)
{
    control("POST", QStringLiteral("/script"), rulesJson);
}

void ServiceSim::clearScript()
{
    control("DELETE", QStringLiteral("/script"));
}

void ServiceSim::setListening(bool on)
{
    control("POST", QStringLiteral("/listen"), on ? QByteArray("{\"on\":true}") : QByteArray("{\"on\":false}"));
}

QList<SimRequest> ServiceSim::requests()
{
    QList<SimRequest> out;
    // An answer that is not a JSON array gives an empty list, not an error.
    const QJsonArray all = QJsonDocument::fromJson(control("GET", QStringLiteral("/requests"))).array();
    for (const QJsonValue &v : all) {
        const QJsonObject o = v.toObject();
        SimRequest r;
        r.method = o.value(QLatin1String("method")).toString();
        r.path = o.value(QLatin1String("path")).toString();
        for (const QJsonValue &h : o.value(QLatin1String("headers")).toArray())
            r.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
        r.body = QByteArray::fromBase64(o.value(QLatin1String("body_b64")).toString().toLatin1());
        // The closed flag wins over a logged status; a missing or null status becomes 0.
        r.status = o.value(QLatin1String("closed")).toBool() ? -1 : o.value(QLatin1String("status")).toInt();
        out.append(r);
    }
    return out;
}

void ServiceSim::clearRequests()
{
    control("DELETE", QStringLiteral("/requests"));
}

} // namespace karvo::test
