// The reading of a reply: the envelope walked along the binding's field tables, within the limits.

#include "soap/SoapXml.h"

#include "soap/SoapError.h"
#include "soap/SoapXml_p.h"
#include "soap/XsValues.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace karvo::soap {

namespace {

// Pulls tokens from one reply and fills the caller's object as it goes. The methods that consume
// an element start with the cursor on its start tag, already counted in m_depth, and return with
// its end tag consumed. The loops on next() depend on this: the first end tag they meet is then
// that of their own element.
class ReplyReader
{
public:
    ReplyReader(const QByteArray &body, const TypeNamespaces &namespaces, const ReaderLimits &limits)
        : m_xml(body), m_ns(namespaces), m_limits(limits)
    {
    }

    // Raises a Reply error with the field path and line reached so far. The text in what goes in
    // last because it may quote the reply: a "%3" in text inserted earlier would be taken for a
    // placeholder by the next arg call.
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
        // text() can come here on an unexpected token without a parser error, so that case also
        // gets a message instead of an empty string.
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
                // Elements count whether they are read or skipped later, so unknown content uses
                // up the limit too. Exactly maxElements are accepted.
                if (++m_elements > m_limits.maxElements)
                    fail(QStringLiteral("mais de %1 elementos").arg(m_limits.maxElements));
                // This limit also bounds the recursion of readObject and readList. Envelope is
                // level 1, Body 2, the response element 3 and the result 4, so the result's fields
                // start at level 5.
                if (++m_depth > m_limits.maxDepth)
                    fail(QStringLiteral("elementos aninhados além de %1 níveis").arg(m_limits.maxDepth));
                return t;
            case QXmlStreamReader::EndElement:
                --m_depth;
                return t;
            // Without a DTD a reply cannot declare entities of its own. Since fail does not
            // return, neither this case nor the next one falls through.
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
        // The start tag is already counted. For an element at depth 4, children move m_depth to 5
        // and back to 4, and the loop ends when the element's own end tag brings it to 3.
        const int depth = m_depth;
        while (m_depth >= depth) {
            if (next() == QXmlStreamReader::EndDocument)
                fail(QStringLiteral("documento incompleto"));
        }
    }

    // The text of the current element, which may hold no elements.
    QString text()
    {
        // Reads tokens directly because next() drops characters. Text may arrive in several
        // pieces, so they are joined: "12", a comment, then "34" gives "1234".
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
        // The end tag was taken without next(), so its level is given back here. Otherwise m_depth
        // would grow by one per scalar and a long flat reply would run into maxDepth.
        --m_depth;
        return out;
    }

    bool isNil() const
    {
        // A missing attribute gives an empty view and so counts as not nil.
        const QStringView nil = m_xml.attributes().value(kXsiNs, QLatin1String("nil"));
        return nil == u"true" || nil == u"1";
    }

    // Checks the name before the namespace, so the message tells a wrong element from a right one
    // in the wrong namespace. The cursor does not move.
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
        // Header elements may precede the Body. The loop stops at the Body, and whatever follows
        // it is only checked by the last loop for XML errors and limits.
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
        // A fault takes the place of the response element, so it has to be recognised before
        // expect would refuse it.
        if (m_xml.name() == u"Fault" && m_xml.namespaceUri() == kSoapEnvelopeNs)
            readFault();
        expect(iface.ns, opName + QStringLiteral("Response"));
        const RegisteredOperation *registered = iface.operation(opName);
        // The registered reply names win; without a registration they are derived from the type's
        // namespace and the operation's name, so an operation Consultar would give
        // ConsultarResult.
        const QString resultNs = registered ? registered->reply.ns : nsOf(m_ns, *op.reply);
        const QString resultName = registered ? registered->reply.name : opName + QStringLiteral("Result");
        bool resultSeen = false;
        while (next() == QXmlStreamReader::StartElement) {
            // A second element with the result's name is skipped, so it cannot overwrite what the
            // first one filled.
            if (m_xml.name() == resultName && !resultSeen) {
                expect(resultNs, resultName);
                resultSeen = true;
                // The path is set just while the result is read, so errors found before or after
                // it do not name a field. A nil result counts as present and leaves the caller's
                // object untouched.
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
        // Passes over siblings of the response and consumes the Body's end tag, which leaves the
        // cursor inside the envelope for readReply.
        while (next() == QXmlStreamReader::StartElement)
            skip();
    }

    // Reads the code and the description in whichever order they come, skips the fault's other
    // children and throws at the fault's end; the rest of the document is not read.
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
        // Both texts go into one arg call, so a "%2" within the service's description is not
        // replaced by the code. The HTTP status is passed as 0 because the reader does not know
        // it.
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
        // The object seen as declaredIn, not as the type the search began with; the field's member
        // accessor needs this pointer.
        void *object = nullptr;
    };
    // Searches the type's own fields, then its bases, converting the object pointer at each step
    // up. A null field in the result means that no type in the chain has the name.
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
            // A field belongs to the namespace of the type that declares it, so an inherited one
            // is checked against its base's. A known name in another namespace is an error, unlike
            // an unknown name.
            expect(nsOf(m_ns, *found.declaredIn), QLatin1String(field.name));
            m_path.append(QLatin1String(field.name));
            void *member = field.member(found.object);
            // A nil field is passed over without touching the member, so an unset optional stays
            // unset.
            if (isNil()) {
                skip();
            } else if (field.type == XsType::Object) {
                // The size is accounted for before emplace creates the object, so a reply over the
                // limit stops before that allocation.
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
            // Elements with another name are skipped and do not count as items, though next()
            // still counts them as elements.
            if (m_xml.name() != itemName) {
                skip();
                continue;
            }
            expect(itemNs, itemName);
            if (++count > m_limits.maxListItems)
                fail(QStringLiteral("lista com mais de %1 itens").arg(m_limits.maxListItems));
            spend(item);
            // The item is appended before the nil check, so a nil entry still takes its place in
            // the list and later items keep their positions.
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
        // The sum runs over the whole reply and is never reduced. It adds objectSize per nested
        // object or list item; the caller's own reply object is not included.
        m_objectBytes += qint64(type.ops->objectSize);
        if (m_objectBytes > m_limits.maxObjectBytes)
            fail(QStringLiteral("objetos da resposta passariam de %1 bytes de memória").arg(m_limits.maxObjectBytes));
    }

    // T must be the exact type inside the member's optional, because member is cast without a
    // check. The range test comes before the narrowing: "300" for a quint8 is refused, where the
    // cast alone would store 44. Empty text and numbers beyond qint64 already fail in toLongLong.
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
        // Strings keep their surrounding white space; the other types are parsed from the trimmed
        // text. An empty element therefore sets a string to empty but is an error for a number.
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
        // readObject sends these two kinds to their own readers, so they do not arrive here.
        case XsType::Object:
        case XsType::List:
            break;
        }
    }

private:
    QXmlStreamReader m_xml;
    // Held by reference, so the map has to outlive the reader.
    const TypeNamespaces &m_ns;
    ReaderLimits m_limits;
    qint64 m_elements = 0;
    qint64 m_objectBytes = 0;
    int m_depth = 0;
    QStringList m_path;
};

} // namespace

// Uses a fresh reader per reply, so counters and path start at zero. Fields are stored while
// reading, so after a throw the reply object may be partly filled.
void readReply(const QByteArray &body, const RegisteredInterface &iface, const OperationInfo &op,
               const TypeNamespaces &namespaces, void *reply, const ReaderLimits &limits)
{
    ReplyReader reader(body, namespaces, limits);
    reader.readReply(iface, op, reply);
}

} // namespace karvo::soap
