#pragma once

// A small table of cuts with a column of every type the lookup dialogs search on (integer,
// text, numeric, date, time stamp, an active flag) and texts with quotes, a percent sign, a
// backslash and an underscore; helpers that read what a dialog's query lists.

#include "FormsFixture.h"

#include "platform/db/Query.h"
#include "platform/ui/EventWait.h"

#include <QApplication>
#include <QStringList>

class PesquisaFixture : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        tdb->exec(QStringLiteral(
            "CREATE TABLE public.corte (codigo integer, nome varchar(40), preco numeric(10,2), validade date,"
            " cadastro timestamp(0), ativo numeric(1), obs text);"
            "INSERT INTO public.corte VALUES"
            " (1, 'Alcatra', 45.90, '2026-12-01', '2026-12-01 08:30:00', 1, 'corte 50% gordura'),"
            " (2, 'alcatra grossa', 39.50, '2026-12-15', '2026-12-15 14:00:00', 1, 'O''Brien'),"
            " (3, 'Picanha', 89.00, '2027-01-10', '2026-12-15 09:15:00', 0, 'back\\slash'),"
            " (4, 'Fraldinha', 32.75, '2026-11-30', '2026-11-30 23:59:59', 1, 'a_b'),"
            " (5, 'Maminha', NULL, NULL, NULL, 0, NULL);"
            "GRANT SELECT ON public.corte TO PUBLIC;"));
    }

    // The values of one field over the rows the query lists, in order, as text.
    static QStringList coluna(karvo::db::Query *q, const QString &field)
    {
        QStringList values;
        if (!q->isActive())
            return values;
        const int c = q->fieldIndex(field);
        for (int row = 0; row < q->recordCount(); ++row)
            values << q->valueAt(row, c).toString();
        return values;
    }

    static bool espera(const std::function<bool()> &done) { return karvo::ui::processEventsUntil(done, 10000); }

    static bool semCursorDeEspera() { return QApplication::overrideCursor() == nullptr; }
};
