#pragma once

// The request envelope of an operation and the reading of its reply, walking the binding's
// field tables. Replies come from the network and are untrusted: the reader refuses
// document type declarations (and with them every entity expansion), and bounds nesting,
// element count and list length, so a hostile reply ends in a SoapError, never in unbounded
// time or memory.

#include "soap/Registries.h"
#include "soap/TypeInfo.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace karvo::soap {

inline const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Namespace of each class (by its T2 class name), as the unit registered it.
using TypeNamespaces = QHash<QString, QString>;
TypeNamespaces typeNamespaces(const RemotableTypeRegistry &registry, const QString &unit);

// parts: one pointer per part of op, in order: a scalar part points at a std::optional of
// its value, an object part at the object (T2), a list part at its std::vector.
// A value the request cannot carry unchanged (a text with a character XML 1.0 does not admit,
// a date-time xs:dateTime cannot hold) throws SoapError of kind Usage naming its field; a
// carriage return goes as a character reference, so that it arrives as one.
QByteArray writeRequest(const RegisteredInterface &iface, const OperationInfo &op, const void *const *parts,
                        const TypeNamespaces &namespaces);

struct ReaderLimits
{
    int maxDepth = 48;               // element nesting, envelope included
    qint64 maxElements = 500'000;    // elements in the whole reply, ignored ones included
    qint64 maxListItems = 100'000;   // items of one list
    // Objects the reply may create, counted by their size: a reply of many small elements
    // may otherwise expand into objects far larger than its text.
    qint64 maxObjectBytes = 64 << 20;
};

// Reads the reply of op into reply (an object of op's reply type). A SOAP fault throws
// SoapError of kind Fault; anything else unreadable throws kind Reply.
void readReply(const QByteArray &body, const RegisteredInterface &iface, const OperationInfo &op,
               const TypeNamespaces &namespaces, void *reply, const ReaderLimits &limits = {});

} // namespace karvo::soap
