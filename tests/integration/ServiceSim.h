#pragma once

// The service simulator (tools/service_sim.py) as a subprocess on a free loopback port, with
// its control calls: scripted answers, the service port closed or open, the request log.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace karvo::test {

struct SimRequest
{
    QString method;
    QString path; // with the query
    QList<QPair<QString, QString>> headers;
    QByteArray body; // exact bytes
    int status = 0;  // the status it was answered with; 0 while unanswered, -1 closed unanswered

    QString header(const QString &name) const; // first of that name (case-insensitive), or null
};

class ServiceSim
{
public:
    explicit ServiceSim(const QStringList &extraArgs = {});
    ~ServiceSim();

    int port() const { return m_port; }
    QString baseUrl() const;

    // Adds rules (a JSON object or array text, as the simulator's /script takes them).
    void script(const QByteArray &rulesJson);
    // Drops every rule waiting.
    void clearScript();
    void setListening(bool on);
    QList<SimRequest> requests();
    void clearRequests();

private:
    QByteArray control(const QByteArray &method, const QString &path, const QByteArray &body = {});
    QByteArray controlHere(const QByteArray &method, const QString &path, const QByteArray &body);

    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_controlPort = 0;
    QString m_scheme;
};

} // namespace karvo::test
