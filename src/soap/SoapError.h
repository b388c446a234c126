#pragma once

// A failed service call, with the text an operator or a technician reads.

#include <QString>

#include <stdexcept>

namespace karvo::soap {

class SoapError : public std::runtime_error
{
public:
    enum class Kind {
        Transport, // no answer: refused, unreachable, TLS refused, connection cut
        Timeout,   // connecting or the whole call took longer than allowed
        Http,      // the server answered with an HTTP error and no SOAP fault
        Fault,     // the service answered with a SOAP fault
        Reply,     // the answer is not a reply we can read
        Usage,     // the call cannot be made as asked (unit not registered, wrong thread)
    };

    SoapError(Kind kind, const QString &message, int httpStatus = 0, QString faultCode = {},
              QString faultString = {});

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    int httpStatus() const { return m_httpStatus; }
    QString faultCode() const { return m_faultCode; }
    QString faultString() const { return m_faultString; }

private:
    Kind m_kind;
    QString m_message;
    int m_httpStatus;
    QString m_faultCode;
    QString m_faultString;
};

} // namespace karvo::soap
