#pragma once

// What the production checks, box records and shelf placement of a label use of the run they
// serve: its database connection, a way to show the operator a message and wait until it was
// closed, and how to undo the current label's box. The label thread provides it for each of
// its runs; a test can provide one without a thread.

#include <QString>

namespace karvo::db {
class Database;
}

class LabelRunContext
{
public:
    virtual ~LabelRunContext() = default;

    // The run's own connection, never the module's (which may be inside the station's open
    // transaction).
    virtual karvo::db::Database &db() = 0;
    // Shows texto at font size fonte with the error sound and returns once the operator has
    // closed it. A run that was cancelled shows nothing more and returns at once.
    virtual void mostra(const QString &texto, int fonte) = 0;
    // Undoes what the current label's box wrote; motivo is the reason code and its text, which
    // the box's removal records.
    virtual void desfazLoteEntrada(const QString &motivo) = 0;

protected:
    LabelRunContext() = default;
    LabelRunContext(const LabelRunContext &) = default;
    LabelRunContext &operator=(const LabelRunContext &) = default;
};
