#pragma once

#include "platform/io/Clock.h"

#include <QString>

#include <utility>

namespace karvo::io {

// Poses as the workstation of that name (ClientName, and the computer's name), for programs
// that open the station as a given workstation; no other variable is set.
class NamedWorkstation final : public HostEnvironment
{
public:
    explicit NamedWorkstation(QString name) : m_name(std::move(name)) {}
    QString variable(const QString &name) const override
    {
        return name == QLatin1String("ClientName") ? m_name : QString();
    }
    QString computerName() const override { return m_name; }

private:
    QString m_name;
};

} // namespace karvo::io
