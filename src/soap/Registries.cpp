/*
 * Fills and answers the two lookup tables a SOAP call depends on. registerBinding turns a binding
 * description into strings, storing the interface in one registry and its classes, lists and item
 * elements in the other, so it has to run before a client looks its interface up. Each registry
 * guards its lists with a mutex of its own and hands out copies, so a result stays valid when a
 * unit registers again.
 */
#include "soap/Registries.h"

namespace karvo::soap {

// Works on a copy, since QString::replace changes the string in place and the pattern must serve
// the next call. A pattern ending in "IStock/%operationName%" with "Save" gives an action ending
// in "IStock/Save".
QString RegisteredInterface::soapAction(const QString &operationName) const
{
    QString action = soapActionPattern;
    return action.replace(QLatin1String("%operationName%"), operationName);
}

// Returns a pointer into operations, good only while this object lives and its list is unchanged;
// null when the name is unknown.
const RegisteredOperation *RegisteredInterface::operation(const QString &operationName) const
{
    for (const RegisteredOperation &op : operations) {
        if (op.name == operationName)
            return &op;
    }
    return nullptr;
}

void InvocationRegistry::add(RegisteredInterface entry)
{
    std::lock_guard lock(m_mutex);
    // Removal and append share one lock, so a reader never meets the gap between them. The lambda
    // reads entry, so the move has to come after it.
    m_entries.removeIf([&](const RegisteredInterface &e) { return e.unit == entry.unit && e.name == entry.name; });
    m_entries.append(std::move(entry));
}

std::optional<RegisteredInterface> InvocationRegistry::find(const QString &unit, const QString &interfaceName) const
{
    std::lock_guard lock(m_mutex);
    for (const RegisteredInterface &e : m_entries) {
        if (e.unit == unit && e.name == interfaceName)
            return e;
    }
    return std::nullopt;
}

QList<RegisteredInterface> InvocationRegistry::all() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void RemotableTypeRegistry::setUnit(const QString &unit, QList<RegisteredType> types,
                                    QList<RegisteredItemElement> itemElements)
{
    std::lock_guard lock(m_mutex);
    // Rows are matched by their own unit field, so the rows passed in must carry the same unit.
    // Empty lists simply clear the unit.
    m_types.removeIf([&](const RegisteredType &t) { return t.unit == unit; });
    m_items.removeIf([&](const RegisteredItemElement &i) { return i.unit == unit; });
    m_types.append(types);
    m_items.append(itemElements);
}

QList<RegisteredType> RemotableTypeRegistry::types(const QString &unit) const
{
    std::lock_guard lock(m_mutex);
    QList<RegisteredType> out;
    for (const RegisteredType &t : m_types) {
        if (t.unit == unit)
            out.append(t);
    }
    return out;
}

QList<RegisteredItemElement> RemotableTypeRegistry::itemElements(const QString &unit) const
{
    std::lock_guard lock(m_mutex);
    QList<RegisteredItemElement> out;
    for (const RegisteredItemElement &i : m_items) {
        if (i.unit == unit)
            out.append(i);
    }
    return out;
}

std::optional<RegisteredType> RemotableTypeRegistry::findClass(const QString &unit, const QString &className) const
{
    std::lock_guard lock(m_mutex);
    for (const RegisteredType &t : m_types) {
        if (t.unit == unit && t.className == className)
            return t;
    }
    return std::nullopt;
}

SoapRuntime &soapRuntime()
{
    // Built on the first call; C++ makes that initialisation thread-safe.
    static SoapRuntime runtime;
    return runtime;
}

namespace {

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

RegisteredPart partOf(const PartInfo &part, const BindingNamespaces &namespaces)
{
    // Scalars (the token among them) are in the service's namespace; an object or a list
    // part is in the namespace of its type.
    const QString ns = part.valueType ? namespaces.of(*part.valueType) : namespaces.target;
    return {latin1(part.name), ns};
}

} // namespace

void registerBinding(SoapRuntime &runtime, const QString &unit, const BindingInfo &binding,
                     const BindingNamespaces &namespaces)
{
    RegisteredInterface iface;
    iface.unit = unit;
    iface.name = latin1(binding.interfaceName);
    iface.interfaceId = QUuid::fromString(QLatin1String(binding.interfaceId));
    iface.ns = namespaces.target;
    iface.encoding = QStringLiteral("utf-8");
    // Joined without a separator, so target has to end in a slash, as the default does.
    iface.soapActionPattern = namespaces.target + iface.name + QStringLiteral("/%operationName%");
    iface.documentStyle = true;
    for (std::size_t i = 0; i < binding.operationCount; ++i) {
        const OperationInfo &op = binding.operations[i];
        RegisteredOperation entry;
        entry.name = latin1(op.name);
        entry.replyElement = entry.name + QStringLiteral("Result");
        for (std::size_t p = 0; p < op.partCount; ++p)
            entry.parts.append(partOf(op.parts[p], namespaces));
        entry.reply = {entry.replyElement, namespaces.of(*op.reply)};
        iface.operations.append(entry);
    }
    runtime.invocations.add(std::move(iface));

    QList<RegisteredType> types;
    QList<RegisteredItemElement> items;
    for (std::size_t i = 0; i < binding.listCount; ++i) {
        const ListTypeInfo &list = binding.lists[i];
        // A list takes the namespace of its item type.
        types.append({unit, RegisteredType::Kind::List, latin1(list.name), namespaces.of(*list.item), latin1(list.name)});
    }
    for (std::size_t i = 0; i < binding.typeCount; ++i) {
        const TypeInfo &type = *binding.types[i];
        const QString ns = namespaces.of(type);
        // One class gets two rows, so it can be looked up as "T2" or as "T"; the namespace and XML
        // name are the same in both.
        types.append({unit, RegisteredType::Kind::Class, latin1(type.className), ns, latin1(type.name)});
        types.append({unit, RegisteredType::Kind::Class, latin1(type.name), ns, latin1(type.name)});
    }
    for (std::size_t i = 0; i < binding.typeCount; ++i) {
        const TypeInfo &type = *binding.types[i];
        for (std::size_t f = 0; f < type.fieldCount; ++f) {
            const FieldInfo &field = type.fields[f];
            // For a list field valueType describes the item, so its name becomes the item element.
            if (field.type == XsType::List)
                items.append({unit, latin1(type.className), latin1(field.name), latin1(field.valueType->name)});
        }
    }
    // Replaces the types of an earlier binding under this unit, though an interface of another
    // name stays registered.
    runtime.types.setUnit(unit, std::move(types), std::move(items));
}

} // namespace karvo::soap
