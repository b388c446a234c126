#pragma once

// What the binding's tests share: the trip-monitoring simulator as a subprocess, objects
// with every field set, the values of an object as JSON (the form the simulator logs), and
// validation of an envelope against the service's XML Schema with xmllint.

#include "soap/TypeInfo.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace karvo::soap::test {

class IsmpSim
{
public:
    explicit IsmpSim(const QStringList &extraArgs = {});
    ~IsmpSim();

    QString url(const QString &path = QStringLiteral("/ISMP")) const;
    // The simulator's log of calls, oldest first.
    QJsonArray calls() const;

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_scheme;
};

// Sets every field of object (of the given type) to a value of its own, lists with two
// items; a type that lists itself stops after two levels.
void fillAll(const TypeInfo &type, void *object);

// The values of an object, as the simulator logs them: only set fields; int64 values and
// dateTime and decimal values as their text.
QJsonObject toJson(const TypeInfo &type, const void *object);
QJsonArray listToJson(const TypeInfo &item, const void *list);
QJsonValue scalarToJson(XsType type, const void *optional);

// Empty when the envelope is valid; xmllint's complaint otherwise.
QString schemaErrors(const QByteArray &envelope);

} // namespace karvo::soap::test
