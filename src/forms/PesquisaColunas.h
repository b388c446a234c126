#pragma once

// What the second and the fifth lookup dialog share: the caller's SELECT wrapped with the
// WHERE and ORDER BY markers, a search on any column of the result (column list, operator
// list, case option, the typed text bound as a parameter) and the sort by a title click,
// ascending, then descending. A search keeps the sort and a sort keeps the search.

#include "forms/PesquisaBase.h"
#include "forms/PesquisaSql.h"
#include "forms/pgStyle.h"

#include <QHash>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QRadioButton;
QT_END_NAMESPACE

class TF_PesquisaColunas : public TF_PesquisaBase
{
    Q_OBJECT
public:
    QComboBox *ComboBox1 = nullptr; // columns of the result
    QComboBox *ComboBox2 = nullptr; // operators
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;

    // The comparison of the chosen column with the typed value, by the chosen case option.
    karvo::forms::Comparacao Predicado(const QString &operador, const QString &valor) const;

protected:
    TF_PesquisaColunas(QWidget *parent, const QString &objectName, const QStringList &operadores);

    // Opens the wrapped statement (sorted by orderField when given), prepares the panel, shows
    // the dialog and returns field resultField (1-based) of the chosen row, or null.
    QVariant abre(const QString &SQL, int resultField, int defaultField, int defaultOperator, pgStyle Style,
                  const QString &orderField);
    // Replaces the condition by the one the panel describes and opens the query.
    void aplicaCondicao();
    // Sorts by the clicked column (ascending, or descending when sorted ascending by it), keeping
    // the condition.
    void ordenaPorTitulo(int column);

    // The search button of the variant (in the panel or on the toolbar).
    virtual QToolButton *botaoPesquisa() const = 0;
    // Fills the column list after the first opening and selects the default entries.
    virtual void preparaPainel(int defaultField, int defaultOperator);
    virtual void preparaEstilo(pgStyle Style) { Q_UNUSED(Style); }
    // After every opening of the query.
    virtual void aposAbrir() {}

    QString colunaEscolhida() const;

private:
    void registraTipos();

    QHash<QString, karvo::db::DataType> m_tipos; // field types of the last opening, by name
};
