#pragma once

// The banded report of the accounting inconsistencies, A4: a header band on every page
// (title, company, period, column captions between rules), one detail band per inconsistency
// with its whole description stretched over as many lines as it needs, and a footer band
// with the issue date and the page number.

#include <QDate>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QPagedPaintDevice;
class QPrinter;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
}

namespace karvo::forms {

struct LinhaInconsistencia
{
    QString empresa;
    QString data;
    QString especie;
    QString documento;
    QString chave;
    QString descricao; // whole, not cut
};

class RelatorioInconsistencia
{
public:
    QString pplbEmpresa;
    QString pplbPeriodo;
    QDate emissao;
    QList<LinhaInconsistencia> linhas;

    // The rows of a query over karvo_fis.inconsistencia_contabilizacao, in its order.
    static QList<LinhaInconsistencia> linhasDe(karvo::db::Query &q);

    // Sets the page (A4, its margins) on printer and paints every page; returns the count.
    int imprime(QPrinter *printer) const;
};

} // namespace karvo::forms
