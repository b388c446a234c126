#pragma once

// The SOAP runtime's two registries: the invocation registry (per interface: its namespace,
// encoding, SOAP action pattern, style, and per operation its reply element and the
// namespace and name of each part and of the reply) and the remotable-type registry (per
// class and list: namespace and XML name; per list field: its item element). Entries are
// kept per unit, so two units may register the same interface and classes side by side.

#include "soap/TypeInfo.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

namespace karvo::soap {

struct RegisteredPart
{
    QString name;
    QString ns;
    bool operator==(const RegisteredPart &) const = default;
};

struct RegisteredOperation
{
    QString name;
    QString replyElement;
    QList<RegisteredPart> parts;
    RegisteredPart reply;
    bool operator==(const RegisteredOperation &) const = default;
};

struct RegisteredInterface
{
    QString unit;
    QString name;
    QUuid interfaceId;
    QString ns;
    QString encoding;
    QString soapActionPattern; // "%operationName%" stands for the operation's name
    bool documentStyle = true;
    QList<RegisteredOperation> operations;

    QString soapAction(const QString &operation) const;
    const RegisteredOperation *operation(const QString &name) const;
};

struct RegisteredType
{
    enum class Kind { List, Class };
    QString unit;
    Kind kind = Kind::Class;
    QString className; // "T2", "T" or "ArrayOfT"
    QString ns;
    QString xmlName;
    bool operator==(const RegisteredType &) const = default;
};

struct RegisteredItemElement
{
    QString unit;
    QString className; // the T2 class declaring the list field
    QString field;
    QString itemElement;
    bool operator==(const RegisteredItemElement &) const = default;
};

class InvocationRegistry
{
public:
    // Replaces what the same unit registered for the same interface before.
    void add(RegisteredInterface entry);
    std::optional<RegisteredInterface> find(const QString &unit, const QString &interfaceName) const;
    QList<RegisteredInterface> all() const;

private:
    mutable std::mutex m_mutex;
    QList<RegisteredInterface> m_entries;
};

class RemotableTypeRegistry
{
public:
    // Replaces everything the unit registered before.
    void setUnit(const QString &unit, QList<RegisteredType> types, QList<RegisteredItemElement> itemElements);
    QList<RegisteredType> types(const QString &unit) const;
    QList<RegisteredItemElement> itemElements(const QString &unit) const;
    std::optional<RegisteredType> findClass(const QString &unit, const QString &className) const;

private:
    mutable std::mutex m_mutex;
    QList<RegisteredType> m_types;
    QList<RegisteredItemElement> m_items;
};

struct SoapRuntime
{
    InvocationRegistry invocations;
    RemotableTypeRegistry types;
};

// The process's runtime, which the module fills when it loads.
SoapRuntime &soapRuntime();

// Where a binding's names live: the service's target namespace and the prefix that turns a
// dotted model namespace into its data-contract namespace.
struct BindingNamespaces
{
    QString target = QStringLiteral("http://tempuri.org/");
    QString dataContractPrefix = QStringLiteral("http://schemas.datacontract.org/2004/07/");

    QString of(const TypeInfo &type) const { return dataContractPrefix + QLatin1String(type.modelNamespace); }
};

// Registers the binding's interface and types under the unit's name, in this order: the
// interface with its namespace and encoding; its SOAP action pattern and document style;
// each operation with its reply element, parts and reply; each list type; each class (T2,
// then T); each list field's item element.
void registerBinding(SoapRuntime &runtime, const QString &unit, const BindingInfo &binding,
                     const BindingNamespaces &namespaces = {});

} // namespace karvo::soap
