#pragma once

// A label run's context without a label thread: a connection of its own, and what the
// production steps asked of it (the texts to show, the boxes to undo), kept in order.

#include "labels/LabelRunContext.h"

#include "platform/db/Database.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace karvo::test {

class RecordingRunContext final : public LabelRunContext
{
public:
    struct Shown
    {
        QString text;
        int size = 0;
    };

    explicit RecordingRunContext(std::unique_ptr<db::Database> connection) : m_db(std::move(connection)) {}

    db::Database &db() override { return *m_db; }
    void mostra(const QString &texto, int fonte) override { shown.push_back({texto, fonte}); }
    void desfazLoteEntrada(const QString &motivo) override { undone << motivo; }

    std::vector<Shown> shown;
    QStringList undone;

private:
    std::unique_ptr<db::Database> m_db;
};

} // namespace karvo::test
