#include "soap/SoapXml.h"

#include "soap/SoapError.h"
#include "soap/XsValues.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace karvo::soap {

TypeNamespaces typeNamespaces(const RemotableTypeRegistry &registry, const QString &unit)
{
    TypeNamespaces out;
    for (const RegisteredType &t : registry.types(unit)) {
        if (t.kind == RegisteredType::Kind::Class)
            out.insert(t.className, t.ns);
    }
    return out;
}

namespace {

QString nsOf(const TypeNamespaces &namespaces, const TypeInfo &type)
{
    return namespaces.value(QLatin1String(type.className));
}

// ---- writing ---------------------------------------------------------------------------

// Where in the request a value sits, for the messages that refuse it: "preSMP/Pontos[2]/CEP".
class FieldPath
{
public:
    void push(const QString &name) { m_parts.append(name); }
    void pushItem(std::size_t index) { m_parts.last() += QStringLiteral("[%1]").arg(index + 1); }
    void popItem() { m_parts.last().truncate(m_parts.last().lastIndexOf(QLatin1Char('['))); }
    void pop() { m_parts.removeLast(); }
    QString text() const { return m_parts.join(QLatin1Char('/')); }

private:
    QStringList m_parts;
};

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

QString scalarText(XsType type, const void *optional, const QString &operation, const FieldPath &path)
{
    switch (type) {
    case XsType::String: {
        const QString &text = **static_cast<const std::optional<QString> *>(optional);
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
        if (std::isnan(v))
            return QStringLiteral("NaN");
        if (std::isinf(v))
            return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
        return QString::number(v, 'g', 17);
    }
    case XsType::DateTime: {
        const XsDateTime &value = **static_cast<const std::optional<XsDateTime> *>(optional);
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
        if (type.base)
            writeFields(*type.base, type.toBase(const_cast<void *>(object)));
        const QString ns = nsOf(m_ns, type);
        for (std::size_t i = 0; i < type.fieldCount; ++i) {
            const FieldInfo &field = type.fields[i];
            const void *member = memberOf(field, object);
            if (field.type == XsType::Object) {
                if (const void *value = field.valueType->ops->get(member))
                    writeObject(ns, QLatin1String(field.name), *field.valueType, value);
            } else if (field.type == XsType::List) {
                if (const void *list = field.valueType->ops->getList(member))
                    writeList(ns, QLatin1String(field.name), *field.valueType, list);
            } else if (isSet(field.type, member)) {
                writeScalar(ns, QLatin1String(field.name), field.type, member);
            }
        }
    }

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
        const QString text = scalarText(type, optional, m_operation, m_path);
        if (!text.contains(QLatin1Char('\r'))) {
            m_xml.writeTextElement(ns, element, text);
        } else {
            // A parser reads a carriage return written as it is as a line feed: it goes as a
            // character reference.
            m_xml.writeStartElement(ns, element);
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

QByteArray writeRequest(const RegisteredInterface &iface, const OperationInfo &op, const void *const *parts,
                        const TypeNamespaces &namespaces)
{
    const QString operation = QLatin1String(op.name);
    const RegisteredOperation *registered = iface.operation(operation);
    if (!registered || registered->parts.size() != qsizetype(op.partCount))
        throw SoapError(SoapError::Kind::Usage,
                        QStringLiteral("Operação %1 não registrada na interface %2 da unidade %3.")
                            .arg(operation, iface.name, iface.unit));
    QByteArray out;
    EnvelopeWriter w(&out, namespaces, operation);
    QXmlStreamWriter &xml = w.xml();
    xml.writeStartDocument();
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
    if (xml.hasError())
        throw SoapError(SoapError::Kind::Usage,
                        QStringLiteral("Operação %1: o pedido não pôde ser escrito em XML.").arg(operation));
    return out;
}

// ---- reading ---------------------------------------------------------------------------

namespace {

class ReplyReader
{
public:
    ReplyReader(const QByteArray &body, const TypeNamespaces &namespaces, const ReaderLimits &limits)
        : m_xml(body), m_ns(namespaces), m_limits(limits)
    {
    }

    [[noreturn]] void fail(const QString &what)
    {
        const QString where = m_path.isEmpty() ? QString() : QStringLiteral(" em %1").arg(m_path.join(QLatin1Char('/')));
        throw SoapError(SoapError::Kind::Reply,
                        QStringLiteral("Resposta inválida do serviço%1 (linha %2): %3")
                            .arg(where)
                            .arg(m_xml.lineNumber())
                            .arg(what));
    }

    QString xmlError() const
    {
        if (!m_xml.hasError() || m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return QStringLiteral("documento incompleto");
        return m_xml.errorString();
    }

    // The next start or end element; text between elements is passed over.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            switch (t) {
            case QXmlStreamReader::StartElement:
                if (++m_elements > m_limits.maxElements)
                    fail(QStringLiteral("mais de %1 elementos").arg(m_limits.maxElements));
                if (++m_depth > m_limits.maxDepth)
                    fail(QStringLiteral("elementos aninhados além de %1 níveis").arg(m_limits.maxDepth));
                return t;
            case QXmlStreamReader::EndElement:
                --m_depth;
                return t;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("declaração de tipo de documento não é permitida"));
            case QXmlStreamReader::Invalid:
                fail(xmlError());
            case QXmlStreamReader::EndDocument:
                return t;
            default:
                break;
            }
        }
    }

    // Passes over the current element and everything in it.
    void skip()
    {
        const int depth = m_depth;
        while (m_depth >= depth) {
            if (next() == QXmlStreamReader::EndDocument)
                fail(QStringLiteral("documento incompleto"));
        }
    }

    // The text of the current element, which may hold no elements.
    QString text()
    {
        QString out;
        for (;;) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::Characters)
                out += m_xml.text();
            else if (t == QXmlStreamReader::EndElement)
                break;
            else if (t == QXmlStreamReader::StartElement)
                fail(QStringLiteral("elemento <%1> dentro de um valor simples").arg(m_xml.name()));
            else if (t == QXmlStreamReader::Comment || t == QXmlStreamReader::ProcessingInstruction)
                continue;
            else if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("declaração de tipo de documento não é permitida"));
            else
                fail(xmlError());
        }
        --m_depth;
        return out;
    }

    bool isNil() const
    {
        const QStringView nil = m_xml.attributes().value(kXsiNs, QLatin1String("nil"));
        return nil == u"true" || nil == u"1";
    }

    void expect(const QString &ns, const QString &name)
    {
        if (m_xml.name() != name)
            fail(QStringLiteral("esperado <%1>, veio <%2>").arg(name, m_xml.name()));
        if (m_xml.namespaceUri() != ns)
            fail(QStringLiteral("<%1> no namespace \"%2\"; esperado \"%3\"").arg(name, m_xml.namespaceUri(), ns));
    }

    void readReply(const RegisteredInterface &iface, const OperationInfo &op, void *reply)
    {
        if (next() != QXmlStreamReader::StartElement)
            fail(QStringLiteral("resposta vazia"));
        expect(kSoapEnvelopeNs, QStringLiteral("Envelope"));
        // Header entries are not ours to act on; the Body holds the answer.
        bool bodySeen = false;
        while (next() == QXmlStreamReader::StartElement) {
            if (m_xml.name() == u"Body" && m_xml.namespaceUri() == kSoapEnvelopeNs) {
                bodySeen = true;
                readBody(iface, op, reply);
                break;
            }
            if (m_xml.name() != u"Header" || m_xml.namespaceUri() != kSoapEnvelopeNs)
                fail(QStringLiteral("elemento <%1> no envelope").arg(m_xml.name()));
            skip();
        }
        if (!bodySeen)
            fail(QStringLiteral("envelope sem corpo"));
        // The rest of the document must still be well-formed.
        while (next() != QXmlStreamReader::EndDocument) {
        }
    }

    void readBody(const RegisteredInterface &iface, const OperationInfo &op, void *reply)
    {
        const QString opName = QLatin1String(op.name);
        if (next() != QXmlStreamReader::StartElement)
            fail(QStringLiteral("corpo vazio"));
        if (m_xml.name() == u"Fault" && m_xml.namespaceUri() == kSoapEnvelopeNs)
            readFault();
        expect(iface.ns, opName + QStringLiteral("Response"));
        const RegisteredOperation *registered = iface.operation(opName);
        const QString resultNs = registered ? registered->reply.ns : nsOf(m_ns, *op.reply);
        const QString resultName = registered ? registered->reply.name : opName + QStringLiteral("Result");
        bool resultSeen = false;
        while (next() == QXmlStreamReader::StartElement) {
            if (m_xml.name() == resultName && !resultSeen) {
                expect(resultNs, resultName);
                resultSeen = true;
                m_path = QStringList{resultName};
                if (isNil())
                    skip();
                else
                    readObject(*op.reply, reply);
                m_path.clear();
            } else {
                skip();
            }
        }
        if (!resultSeen)
            fail(QStringLiteral("<%1> ausente na resposta").arg(resultName));
        while (next() == QXmlStreamReader::StartElement)
            skip();
    }

    [[noreturn]] void readFault()
    {
        QString code;
        QString text;
        while (next() == QXmlStreamReader::StartElement) {
            if (m_xml.name() == u"faultcode")
                code = text_();
            else if (m_xml.name() == u"faultstring")
                text = text_();
            else
                skip();
        }
        throw SoapError(SoapError::Kind::Fault,
                        QStringLiteral("O serviço recusou a chamada: %1 (%2)")
                            .arg(text.isEmpty() ? QStringLiteral("sem descrição") : text, code),
                        0, code, text);
    }

    QString text_() { return text().trimmed(); }

    // Finds a field by element name in the type or its bases.
    struct Found
    {
        const FieldInfo *field = nullptr;
        const TypeInfo *declaredIn = nullptr;
        void *object = nullptr;
    };
    static Found findField(const TypeInfo &type, void *object, QStringView name)
    {
        for (std::size_t i = 0; i < type.fieldCount; ++i) {
            if (name == QLatin1String(type.fields[i].name))
                return {&type.fields[i], &type, object};
        }
        if (type.base)
            return findField(*type.base, type.toBase(object), name);
        return {};
    }

    // The current element is the object's; reads up to its end.
    void readObject(const TypeInfo &type, void *object)
    {
        while (next() == QXmlStreamReader::StartElement) {
            const Found found = findField(type, object, m_xml.name());
            if (!found.field) {
                skip(); // a newer service may send fields this binding does not know
                continue;
            }
            const FieldInfo &field = *found.field;
            expect(nsOf(m_ns, *found.declaredIn), QLatin1String(field.name));
            m_path.append(QLatin1String(field.name));
            void *member = field.member(found.object);
            if (isNil()) {
                skip();
            } else if (field.type == XsType::Object) {
                spend(*field.valueType);
                readObject(*field.valueType, field.valueType->ops->emplace(member));
            } else if (field.type == XsType::List) {
                readList(*field.valueType, field.valueType->ops->emplaceList(member));
            } else {
                readScalar(field.type, member);
            }
            m_path.removeLast();
        }
    }

    void readList(const TypeInfo &item, void *list)
    {
        const QString itemNs = nsOf(m_ns, item);
        const QString itemName = QLatin1String(item.name);
        qint64 count = 0;
        while (next() == QXmlStreamReader::StartElement) {
            if (m_xml.name() != itemName) {
                skip();
                continue;
            }
            expect(itemNs, itemName);
            if (++count > m_limits.maxListItems)
                fail(QStringLiteral("lista com mais de %1 itens").arg(m_limits.maxListItems));
            spend(item);
            void *object = item.ops->append(list);
            if (isNil())
                skip();
            else
                readObject(item, object);
        }
    }

    // Accounts for one more object of the type before it is created.
    void spend(const TypeInfo &type)
    {
        m_objectBytes += qint64(type.ops->objectSize);
        if (m_objectBytes > m_limits.maxObjectBytes)
            fail(QStringLiteral("objetos da resposta passariam de %1 bytes de memória").arg(m_limits.maxObjectBytes));
    }

    template <typename T>
    void setInteger(void *member, const QString &t, qint64 min, qint64 max, const char *xsName)
    {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok || v < min || v > max)
            fail(QStringLiteral("\"%1\" não é um valor %2").arg(t.left(40), QLatin1String(xsName)));
        *static_cast<std::optional<T> *>(member) = static_cast<T>(v);
    }

    void readScalar(XsType type, void *member)
    {
        const QString raw = text();
        const QString t = raw.trimmed();
        switch (type) {
        case XsType::String:
            *static_cast<std::optional<QString> *>(member) = raw;
            break;
        case XsType::Int16:
            setInteger<qint16>(member, t, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), "int16");
            break;
        case XsType::Int32:
            setInteger<qint32>(member, t, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), "int32");
            break;
        case XsType::Int64:
            setInteger<qint64>(member, t, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), "int64");
            break;
        case XsType::UInt8:
            setInteger<quint8>(member, t, 0, 255, "uint8");
            break;
        case XsType::Boolean:
            if (t == u"true" || t == u"1")
                *static_cast<std::optional<bool> *>(member) = true;
            else if (t == u"false" || t == u"0")
                *static_cast<std::optional<bool> *>(member) = false;
            else
                fail(QStringLiteral("\"%1\" não é um valor boolean").arg(t.left(40)));
            break;
        case XsType::Double: {
            double v = 0;
            bool ok = true;
            if (t == u"INF")
                v = std::numeric_limits<double>::infinity();
            else if (t == u"-INF")
                v = -std::numeric_limits<double>::infinity();
            else if (t == u"NaN")
                v = std::numeric_limits<double>::quiet_NaN();
            else
                v = t.toDouble(&ok);
            if (!ok || (std::isinf(v) && !t.contains(u"INF")) || (std::isnan(v) && t != u"NaN"))
                fail(QStringLiteral("\"%1\" não é um valor double").arg(t.left(40)));
            *static_cast<std::optional<double> *>(member) = v;
            break;
        }
        case XsType::DateTime: {
            const std::optional<XsDateTime> v = XsDateTime::parse(t);
            if (!v)
                fail(QStringLiteral("\"%1\" não é um valor dateTime").arg(t.left(40)));
            *static_cast<std::optional<XsDateTime> *>(member) = *v;
            break;
        }
        case XsType::Decimal: {
            const std::optional<XsDecimal> v = XsDecimal::parse(t);
            if (!v)
                fail(QStringLiteral("\"%1\" não é um valor decimal").arg(t.left(40)));
            *static_cast<std::optional<XsDecimal> *>(member) = *v;
            break;
        }
        case XsType::Object:
        case XsType::List:
            break;
        }
    }

private:
    QXmlStreamReader m_xml;
    const TypeNamespaces &m_ns;
    ReaderLimits m_limits;
    qint64 m_elements = 0;
    qint64 m_objectBytes = 0;
    int m_depth = 0;
    QStringList m_path;
};

} // namespace

void readReply(const QByteArray &body, const RegisteredInterface &iface, const OperationInfo &op,
               const TypeNamespaces &namespaces, void *reply, const ReaderLimits &limits)
{
    ReplyReader reader(body, namespaces, limits);
    reader.readReply(iface, op, reply);
}

} // namespace karvo::soap
