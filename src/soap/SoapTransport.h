#pragma once

// One SOAP 1.1 exchange over HTTP(S): POST of the envelope and the whole answer, within a
// connect time-out and an overall deadline, with the answer's size bounded. Certificates are
// always verified (extra CA certificates may be trusted; nothing turns verification off).
// The exchange waits with a local event loop, so it is for worker threads: on the
// user-interface thread of a GUI application it refuses to run.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace karvo::soap {

struct TransportOptions
{
    int connectTimeoutMs = 15000;      // until the request is on the wire (TLS included)
    int totalTimeoutMs = 60000;        // the whole call
    qint64 maxReplyBytes = 16 << 20;   // a longer answer is cut off and refused
    QList<QSslCertificate> extraCaCertificates;
};

struct TransportReply
{
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QByteArray body;
};

// Throws SoapError (Transport, Timeout, Reply for an oversized answer, Usage on the wrong
// thread); an HTTP error status is returned, not thrown.
TransportReply postSoap(const QUrl &address, const QByteArray &soapAction, const QByteArray &envelope,
                        const TransportOptions &options);

} // namespace karvo::soap
