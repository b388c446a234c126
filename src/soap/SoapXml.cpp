/*
 * Turns the parts of a call into a SOAP 1.1 request envelope, and builds the map from class names
 * to namespaces that the writing and the reading of messages take. writeRequest matches the
 * operation with its registration, then hands its parts to a writer that follows the field tables
 * down through bases, nested objects and lists to the scalars. Values that are not set are left
 * out. The writer keeps a field path in step with the open elements, so a value that cannot be
 * carried ends the call with a Usage error naming the field, and no envelope is returned.
 */
#include "soap/SoapXml.h"

#include "soap/SoapError.h"
#include "soap/SoapXml_p.h"
#include "soap/XsValues.h"

#include <QStringList>
#include <QXmlStreamWriter>

#include <cmath>

namespace karvo::soap {

// Keeps the class entries and leaves out the list types, since a list's items are looked up by
// their own class. The map is a copy: later registrations do not change it.
TypeNamespaces typeNamespaces(const RemotableTypeRegistry &registry, const QString &unit)
{
    TypeNamespaces out;
    for (const RegisteredType &t : registry.types(unit)) {
        if (t.kind == RegisteredType::Kind::Class)
            out.insert(t.className, t.ns);
    }
    return out;
}

// ---- writing ---------------------------------------------------------------------------

namespace {

// Where in the request a value sits, for the messages that refuse it: "preSMP/Pontos[2]/CEP".
class FieldPath
{
public:
    void push(const QString &name) { m_parts.append(name); }
    // Marks the item within the last name, counting from 1: index 1 turns "Pontos" into
    // "Pontos[2]". A name must have been pushed before.
    void pushItem(std::size_t index) { m_parts.last() += QStringLiteral("[%1]").arg(index + 1); }
    // Cuts at the last bracket, so "Pontos[2]" becomes "Pontos" again, ready for the next item.
    void popItem() { m_parts.last().truncate(m_parts.last().lastIndexOf(QLatin1Char('['))); }
    void pop() { m_parts.removeLast(); }
    QString text() const { return m_parts.join(QLatin1Char('/')); }

private:
    QStringList m_parts;
};

// Does not return, so callers can go on as if the value were valid. The request is still being
// built at this point, hence the Usage kind.
[[noreturn]] void refuse(const QString &operation, const FieldPath &path, const QString &why)
{
    throw SoapError(
        SoapError::Kind::Usage,
        QStringLiteral("Operação %1: o campo %2 não pode ser enviado: %3.").arg(operation, path.text(), why));
}

// The first character that XML 1.0 cannot carry (a control character other than tab, line
// feed and carriage return, a surrogate without its pair, U+FFFE, U+FFFF), or -1.
qsizetype firstCharacterNotInXml(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // A valid pair is stepped over as one character: U+1F600 is stored as D83D DE00. A lone
        // half goes on to the range test and fails there, as the ranges leave out D800 to DFFF.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool allowed =
            c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return i;
    }
    return -1;
}

// Gives the XML text of a scalar. The optional must hold a value, because it is dereferenced
// unchecked; callers ask isSet first. Its type must be the one that the XsType stands for.
QString scalarText(XsType type, const void *optional, const QString &operation, const FieldPath &path)
{
    switch (type) {
    case XsType::String: {
        const QString &text = **static_cast<const std::optional<QString> *>(optional);
        // The position is reported from 1 and counts UTF-16 units: "AB" followed by the control
        // character 1 is refused at position 3 as U+0001.
        if (const qsizetype at = firstCharacterNotInXml(text); at >= 0)
            refuse(operation, path,
                   QStringLiteral("o texto tem na posição %1 o caractere U+%2, que XML não admite")
                       .arg(at + 1)
                       .arg(QString::number(text.at(at).unicode(), 16)
                                .toUpper()
                                .rightJustified(4, QLatin1Char('0'))));
        return text;
    }
    case XsType::Int16:
        return QString::number(**static_cast<const std::optional<qint16> *>(optional));
    case XsType::Int32:
        return QString::number(**static_cast<const std::optional<qint32> *>(optional));
    case XsType::Int64:
        return QString::number(**static_cast<const std::optional<qint64> *>(optional));
    case XsType::UInt8:
        return QString::number(**static_cast<const std::optional<quint8> *>(optional));
    case XsType::Boolean:
        return **static_cast<const std::optional<bool> *>(optional) ? QStringLiteral("true") : QStringLiteral("false");
    case XsType::Double: {
        const double v = **static_cast<const std::optional<double> *>(optional);
        // QString::number would write "nan" and "inf", which are not the xs:double spellings.
        if (std::isnan(v))
            return QStringLiteral("NaN");
        if (std::isinf(v))
            return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
        // Seventeen significant digits are enough for a double to be read back unchanged; 0.1 goes
        // out as 0.10000000000000001.
        return QString::number(v, 'g', 17);
    }
    case XsType::DateTime: {
        const XsDateTime &value = **static_cast<const std::optional<XsDateTime> *>(optional);
        // An empty reason means that the value can be written.
        if (const QString why = value.whyNotWritable(); !why.isEmpty())
            refuse(operation, path, QStringLiteral("o tipo dateTime não comporta a data-hora (%1)").arg(why));
        return value.toString();
    }
    case XsType::Decimal:
        return static_cast<const std::optional<XsDecimal> *>(optional)->value().toString();
    case XsType::Object:
    case XsType::List:
        break;
    }
    return {};
}

// Tells whether a scalar member has a value. Objects and lists give false here; the writer finds
// out whether they are present through get and getList.
bool isSet(XsType type, const void *optional)
{
    switch (type) {
    case XsType::String:
        return static_cast<const std::optional<QString> *>(optional)->has_value();
    case XsType::Int16:
        return static_cast<const std::optional<qint16> *>(optional)->has_value();
    case XsType::Int32:
        return static_cast<const std::optional<qint32> *>(optional)->has_value();
    case XsType::Int64:
        return static_cast<const std::optional<qint64> *>(optional)->has_value();
    case XsType::UInt8:
        return static_cast<const std::optional<quint8> *>(optional)->has_value();
    case XsType::Boolean:
        return static_cast<const std::optional<bool> *>(optional)->has_value();
    case XsType::Double:
        return static_cast<const std::optional<double> *>(optional)->has_value();
    case XsType::DateTime:
        return static_cast<const std::optional<XsDateTime> *>(optional)->has_value();
    case XsType::Decimal:
        return static_cast<const std::optional<XsDecimal> *>(optional)->has_value();
    case XsType::Object:
    case XsType::List:
        break;
    }
    return false;
}

// Writes objects, lists and scalars as nested elements. Each push on the path is undone before its
// method returns, so the path names the element being written.
class EnvelopeWriter
{
public:
    EnvelopeWriter(QByteArray *out, const TypeNamespaces &namespaces, QString operation)
        : m_xml(out), m_ns(namespaces), m_operation(std::move(operation))
    {
    }

    QXmlStreamWriter &xml() { return m_xml; }

    void writeFields(const TypeInfo &type, const void *object)
    {
        // The base's fields go first, as XML Schema puts the content of a base type before that of
        // its extension. The const_cast is there for toBase's signature; the object is only read.
        if (type.base)
            writeFields(*type.base, type.toBase(const_cast<void *>(object)));
        // Taken at each level of the recursion, so inherited fields carry the namespace of the
        // base that declares them.
        const QString ns = nsOf(m_ns, type);
        for (std::size_t i = 0; i < type.fieldCount; ++i) {
            const FieldInfo &field = type.fields[i];
            const void *member = memberOf(field, object);
            if (field.type == XsType::Object) {
                if (const void *value = field.valueType->ops->get(member))
                    writeObject(ns, QLatin1String(field.name), *field.valueType, value);
            } else if (field.type == XsType::List) {
                // A null list is left out, while a list without items is written as an empty
                // element.
                if (const void *list = field.valueType->ops->getList(member))
                    writeList(ns, QLatin1String(field.name), *field.valueType, list);
            } else if (isSet(field.type, member)) {
                writeScalar(ns, QLatin1String(field.name), field.type, member);
            }
        }
    }

    // The element's namespace comes from the type or part that declares it; the fields inside use
    // the namespace of the object's own type.
    void writeObject(const QString &ns, const QString &element, const TypeInfo &type, const void *object)
    {
        m_path.push(element);
        m_xml.writeStartElement(ns, element);
        writeFields(type, object);
        m_xml.writeEndElement();
        m_path.pop();
    }

    void writeList(const QString &ns, const QString &element, const TypeInfo &item, const void *list)
    {
        m_path.push(element);
        m_xml.writeStartElement(ns, element);
        const QString itemNs = nsOf(m_ns, item);
        const std::size_t n = item.ops->count(list);
        for (std::size_t i = 0; i < n; ++i) {
            m_path.pushItem(i);
            // Items are named after their type and lie in its namespace, which may differ from
            // that of the list element around them.
            m_xml.writeStartElement(itemNs, QLatin1String(item.name));
            writeFields(item, item.ops->at(list, i));
            m_xml.writeEndElement();
            m_path.popItem();
        }
        m_xml.writeEndElement();
        m_path.pop();
    }

    void writeScalar(const QString &ns, const QString &element, XsType type, const void *optional)
    {
        m_path.push(element);
        // Runs after the push, so a refusal names this very field.
        const QString text = scalarText(type, optional, m_operation, m_path);
        if (!text.contains(QLatin1Char('\r'))) {
            m_xml.writeTextElement(ns, element, text);
        } else {
            // A parser reads a carriage return written as it is as a line feed: it goes as a
            // character reference.
            m_xml.writeStartElement(ns, element);
            // Splitting drops the carriage returns, and one reference is written before each piece
            // but the first. "a", CR, LF, "b" becomes "a", the reference, then LF and "b"; a lone
            // CR gives two empty pieces and one reference.
            const QStringList lines = text.split(QLatin1Char('\r'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    m_xml.writeEntityReference(QStringLiteral("#13"));
                if (!lines[i].isEmpty())
                    m_xml.writeCharacters(lines[i]);
            }
            m_xml.writeEndElement();
        }
        m_path.pop();
    }

private:
    QXmlStreamWriter m_xml;
    const TypeNamespaces &m_ns;
    QString m_operation;
    FieldPath m_path;
};

} // namespace

// Object and list parts point straight at the object or list, while scalar parts point at an
// optional, which is left out when empty.
QByteArray writeRequest(const RegisteredInterface &iface, const OperationInfo &op, const void *const *parts,
                        const TypeNamespaces &namespaces)
{
    const QString operation = QLatin1String(op.name);
    const RegisteredOperation *registered = iface.operation(operation);
    // Parts are paired with their registration by position, so the counts must agree before the
    // loop indexes both.
    if (!registered || registered->parts.size() != qsizetype(op.partCount))
        throw SoapError(SoapError::Kind::Usage,
                        QStringLiteral("Operação %1 não registrada na interface %2 da unidade %3.")
                            .arg(operation, iface.name, iface.unit));
    QByteArray out;
    EnvelopeWriter w(&out, namespaces, operation);
    QXmlStreamWriter &xml = w.xml();
    xml.writeStartDocument();
    // Declared before the start tag, the prefix lands on Envelope. The default namespace below
    // works the same way and leaves the operation's element without a prefix.
    xml.writeNamespace(kSoapEnvelopeNs, QStringLiteral("s"));
    xml.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Body"));
    xml.writeDefaultNamespace(iface.ns);
    xml.writeStartElement(iface.ns, registered->name);
    for (std::size_t i = 0; i < op.partCount; ++i) {
        const PartInfo &part = op.parts[i];
        const RegisteredPart &reg = registered->parts.at(qsizetype(i));
        if (part.type == XsType::Object)
            w.writeObject(reg.ns, reg.name, *part.valueType, parts[i]);
        else if (part.type == XsType::List)
            w.writeList(reg.ns, reg.name, *part.valueType, parts[i]);
        else if (isSet(part.type, parts[i]))
            w.writeScalar(reg.ns, reg.name, part.type, parts[i]);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // A last check on the writer itself; strings with characters that XML cannot carry were
    // refused earlier, with their field named.
    if (xml.hasError())
        throw SoapError(SoapError::Kind::Usage,
                        QStringLiteral("Operação %1: o pedido não pôde ser escrito em XML.").arg(operation));
    return out;
}

} // namespace karvo::soap
