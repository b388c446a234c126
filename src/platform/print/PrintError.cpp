/*
 * Builds the exception, storing the detail both as UTF-8 for what() and as QString.
 */
#include "platform/print/PrintError.h"

namespace karvo::print {

PrintError::PrintError(Stage stage, const QString &detail, qint64 bytesWritten, int code)
    : std::runtime_error(detail.toStdString()), m_stage(stage), m_detail(detail), m_bytesWritten(bytesWritten),
      m_code(code)
{
}

} // namespace karvo::print
