/*
 * Runs the Python simulator of the service as a child process and supplies the data helpers for
 * the SOAP tests. A simulator is ready once its constructor returns, and its log of received calls
 * can be read back over HTTP. The helpers walk any bound type through its TypeInfo: one walk sets
 * the fields to telling values, the other turns an object into JSON for comparison, and both treat
 * the base type before the type's own fields. Envelopes can also be checked against the schema
 * with xmllint. Script, certificate and schema are found below KARVO_SOURCE_ROOT, which must be
 * set.
 */
#include "SoapTestSupport.h"

#include "platform/net/HttpClient.h"
#include "soap/XsValues.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace karvo::soap::test {

namespace {

// Throws when the variable is unset or empty; the paths built from it would otherwise start at the
// root of the file system.
QString sourceRoot()
{
    const QString root = qEnvironmentVariable("KARVO_SOURCE_ROOT");
    if (root.isEmpty())
        throw std::runtime_error("KARVO_SOURCE_ROOT is not set: run the test through ctest");
    return root;
}

} // namespace

// Returns only after the simulator has printed its port, so a test can call it straight away. A
// process that does not start, stays silent or prints something else ends in an exception.
IsmpSim::IsmpSim(const QStringList &extraArgs) : m_process(std::make_unique<QProcess>())
{
    // Error output goes straight to the test's own, which leaves standard output with nothing but
    // the banner to read.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose, so simulators can run side by side; the real number comes
    // from the banner.
    m_process->start(QStringLiteral("python3"),
                     QStringList{sourceRoot() + QStringLiteral("/tools/ismp_sim.py"), QStringLiteral("--port"),
                                 QStringLiteral("0")}
                         + extraArgs);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start the trip-monitoring simulator");
    QByteArray line;
    // Output may arrive in pieces, so they are collected until a line end is seen. The limit of 20
    // seconds applies to each wait, not to the whole loop.
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(20000))
            throw std::runtime_error("the trip-monitoring simulator did not report its port");
        line += m_process->readAllStandardOutput();
    }
    // For example, "ready port=40123 scheme=http" gives port 40123 and scheme http, from which
    // url() builds its addresses.
    const auto m = QRegularExpression(QStringLiteral("ready port=(\\d+) scheme=(\\w+)")).match(QString::fromUtf8(line));
    if (!m.hasMatch())
        throw std::runtime_error("unexpected simulator banner: " + line.toStdString());
    m_port = m.captured(1).toInt();
    m_scheme = m.captured(2);
}

// The wait after the kill lets the process end before the QProcess object is destroyed.
IsmpSim::~IsmpSim()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}

// The path is appended as it stands and has to bring its own leading slash. It is filled in last,
// so a percent sign in it is not taken for a place marker.
QString IsmpSim::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path);
}

QJsonArray IsmpSim::calls() const
{
    net::HttpOptions options{5000, 20000, 30000, {}};
    // Over TLS this client must trust the test certificate as well, or the log could not be read.
    if (m_scheme == u"https")
        options.extraCaCertificates = net::loadCertificates(sourceRoot() + QStringLiteral("/tests/integration/data/sim-cert.pem"));
    net::HttpClient http(options);
    net::HttpRequest req;
    req.url = QUrl(url(QStringLiteral("/requests")));
    const net::HttpResponse resp = http.send(req);
    if (!resp.answered || resp.status != 200)
        throw std::runtime_error("cannot read the simulator's log: " + resp.errorMessage.toStdString());
    // A body that is not a JSON array gives an empty array here and no error.
    return QJsonDocument::fromJson(resp.body).array();
}

namespace {

// One counter runs through the whole walk, so neighbouring fields get different values and a
// mix-up between two of them shows in a comparison.
class Filler
{
public:
    // Inherited fields are filled first, through the base view of the same object. The depth stays
    // the same for them, because the base is not a nested value.
    void fill(const TypeInfo &type, void *object, int depth)
    {
        if (type.base)
            fill(*type.base, type.toBase(object), depth);
        for (std::size_t i = 0; i < type.fieldCount; ++i) {
            const FieldInfo &field = type.fields[i];
            void *member = field.member(object);
            if (field.type == XsType::Object) {
                // emplace sets the optional member and returns the address of the new value, which
                // is then filled like a top-level object, one level deeper.
                fill(*field.valueType, field.valueType->ops->emplace(member), depth + 1);
            } else if (field.type == XsType::List) {
                void *list = field.valueType->ops->emplaceList(member);
                // Lists get two items at depths 0 and 1, and from depth 2 they are present but
                // empty, which keeps the data small. Each item is filled before the next is
                // appended, so its address is not used after the list has grown.
                for (int n = 0; n < (depth >= 2 ? 0 : 2); ++n)
                    fill(*field.valueType, field.valueType->ops->append(list), depth + 1);
            } else {
                scalar(field.type, member, QLatin1String(field.name));
            }
        }
    }

    // The member must be the std::optional that belongs to the given XsType; the casts are not
    // checked.
    void scalar(XsType type, void *member, const QString &name)
    {
        const int n = ++m_n;
        // Integers lie close to the ends of their ranges and change sides with the counter: for
        // Int16, 1 gives 32766 and 2 gives -32766.
        switch (type) {
        // The text holds accents, markup, both quotes, a CR LF pair, a tab, a lone carriage return
        // and a character outside the first plane: whatever poor escaping would damage.
        case XsType::String:
            *static_cast<std::optional<QString> *>(member) =
                QStringLiteral("%1 #%2 ação & <x> \"'\r\n\t\r\U0001F402").arg(name).arg(n);
            break;
        case XsType::Int16:
            *static_cast<std::optional<qint16> *>(member) = qint16(n % 2 ? 32767 - n : -32768 + n);
            break;
        case XsType::Int32:
            *static_cast<std::optional<qint32> *>(member) = n % 2 ? 2147483647 - n : -2147483647 + n;
            break;
        case XsType::Int64:
            *static_cast<std::optional<qint64> *>(member) = Q_INT64_C(9223372036854775807) - n;
            break;
        // The remainder keeps the value between 0 and 255 however far the counter has run.
        case XsType::UInt8:
            *static_cast<std::optional<quint8> *>(member) = quint8(255 - n % 256);
            break;
        case XsType::Boolean:
            *static_cast<std::optional<bool> *>(member) = n % 2 == 1;
            break;
        case XsType::Double:
            *static_cast<std::optional<double> *>(member) = -51.2177 + n * 0.1;
            break;
        // Days run from 1 to 28 and so always exist. A counter of 1 gives
        // 2026-12-02T23:59:59.9876543-03:00, with more fraction digits than Qt's time types hold.
        case XsType::DateTime:
            *static_cast<std::optional<XsDateTime> *>(member) =
                *XsDateTime::parse(QStringLiteral("2026-12-%1T23:59:59.9876543%2")
                                       .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                                       .arg(n % 2 ? QStringLiteral("-03:00") : QStringLiteral("+09:30")));
            break;
        // Twenty-two digits, more than a double can keep; the last one changes with the counter.
        case XsType::Decimal:
            *static_cast<std::optional<XsDecimal> *>(member) =
                *XsDecimal::parse(QStringLiteral("9876543210987.12345678%1").arg(n % 10));
            break;
        case XsType::Object:
        case XsType::List:
            break;
        }
    }

private:
    int m_n = 0;
};

} // namespace

// Each call starts a new counter, so the same type always receives the same values.
void fillAll(const TypeInfo &type, void *object)
{
    Filler().fill(type, object, 0);
}

// An unset optional gives Undefined, which toJson takes as the sign to leave the key out. As in
// Filler, the type has to match the optional behind the pointer.
QJsonValue scalarToJson(XsType type, const void *optional)
{
    switch (type) {
    case XsType::String: {
        const auto &v = *static_cast<const std::optional<QString> *>(optional);
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::Int16: {
        const auto &v = *static_cast<const std::optional<qint16> *>(optional);
        return v ? QJsonValue(int(*v)) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::Int32: {
        const auto &v = *static_cast<const std::optional<qint32> *>(optional);
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Undefined);
    }
    // Written as text, because a reader that holds JSON numbers as doubles loses digits above
    // 2^53, and the test values lie near 2^63.
    case XsType::Int64: {
        const auto &v = *static_cast<const std::optional<qint64> *>(optional);
        return v ? QJsonValue(QString::number(*v)) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::UInt8: {
        const auto &v = *static_cast<const std::optional<quint8> *>(optional);
        return v ? QJsonValue(int(*v)) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::Boolean: {
        const auto &v = *static_cast<const std::optional<bool> *>(optional);
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::Double: {
        const auto &v = *static_cast<const std::optional<double> *>(optional);
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::DateTime: {
        const auto &v = *static_cast<const std::optional<XsDateTime> *>(optional);
        return v ? QJsonValue(v->toString()) : QJsonValue(QJsonValue::Undefined);
    }
    // Text again, so that digits beyond a double's precision can be compared.
    case XsType::Decimal: {
        const auto &v = *static_cast<const std::optional<XsDecimal> *>(optional);
        return v ? QJsonValue(v->toString()) : QJsonValue(QJsonValue::Undefined);
    }
    case XsType::Object:
    case XsType::List:
        break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// An empty list gives an empty array, which stays distinct from a list that was never set.
QJsonArray listToJson(const TypeInfo &item, const void *list)
{
    QJsonArray out;
    for (std::size_t i = 0; i < item.ops->count(list); ++i)
        out.append(toJson(item, item.ops->at(list, i)));
    return out;
}

// The base type's fields are collected first and the type's own are added to the same flat object.
// The cast only satisfies toBase, which takes a non-const pointer; the object is just read.
QJsonObject toJson(const TypeInfo &type, const void *object)
{
    QJsonObject out = type.base ? toJson(*type.base, type.toBase(const_cast<void *>(object))) : QJsonObject();
    for (std::size_t i = 0; i < type.fieldCount; ++i) {
        const FieldInfo &field = type.fields[i];
        const void *member = memberOf(field, object);
        const QString name = QLatin1String(field.name);
        if (field.type == XsType::Object) {
            // A null pointer means the member is unset, and then the key is left out altogether.
            if (const void *value = field.valueType->ops->get(member))
                out.insert(name, toJson(*field.valueType, value));
        } else if (field.type == XsType::List) {
            if (const void *list = field.valueType->ops->getList(member))
                out.insert(name, listToJson(*field.valueType, list));
        } else {
            const QJsonValue v = scalarToJson(field.type, member);
            if (!v.isUndefined())
                out.insert(name, v);
        }
    }
    return out;
}

// An empty result means that xmllint accepted the envelope. Trouble with the file or the tool
// comes back as text as well, so it fails the calling test instead of passing for a valid
// envelope.
QString schemaErrors(const QByteArray &envelope)
{
    // The directory and the file in it are removed when the function returns.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("envelope.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(envelope) != envelope.size())
        return QStringLiteral("cannot write the envelope to a temporary file");
    // Closing writes out what is still buffered; xmllint opens the file by name and has to find
    // all of it.
    file.close();
    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                   sourceRoot() + QStringLiteral("/tests/soap/schema/ismp.xsd"), file.fileName()});
    // False stands for a tool that could not be started as well as for one still running after a
    // minute.
    if (!xmllint.waitForFinished(60000))
        return QStringLiteral("xmllint did not run: ") + xmllint.errorString();
    // The exit code means something only after a normal exit, so both are tested; a crash counts
    // as a failure.
    if (xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0)
        return {};
    return QString::fromUtf8(xmllint.readAll());
}

} // namespace karvo::soap::test
