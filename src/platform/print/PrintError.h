#pragma once

// A failed send to a printer. The stage tells where it failed; bytesWritten how much of the
// job had already left (a job is never sent again after part of it was written); code is the
// spooler's status for spooler stages.

#include <QString>

#include <stdexcept>

namespace karvo::print {

enum class Stage {
    Open,      // the device, file or connection could not be opened (or did not answer in time)
    Write,     // writing failed or did not finish in time
    Close,     // closing the channel failed
    Queue,     // no such spooler queue, or the print server does not answer
    CreateJob, // the spooler refused the job
    Transfer,  // the job's data could not be handed to the spooler
    Schedule,  // the spooler did not accept the finished document
};

class PrintError : public std::runtime_error
{
public:
    PrintError(Stage stage, const QString &detail, qint64 bytesWritten = 0, int code = 0);

    Stage stage() const { return m_stage; }
    QString detail() const { return m_detail; }
    qint64 bytesWritten() const { return m_bytesWritten; }
    int code() const { return m_code; }

private:
    Stage m_stage;
    QString m_detail;
    qint64 m_bytesWritten;
    int m_code;
};

} // namespace karvo::print
