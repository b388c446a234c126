/*
 * Builds the exception: what() gives the message as UTF-8 bytes, while message() keeps the QString
 * for display.
 */
#include "soap/SoapError.h"

namespace karvo::soap {

SoapError::SoapError(Kind kind, const QString &message, int httpStatus, QString faultCode, QString faultString)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_httpStatus(httpStatus),
      m_faultCode(std::move(faultCode)), m_faultString(std::move(faultString))
{
}

} // namespace karvo::soap
