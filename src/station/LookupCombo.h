#pragma once

// A selector bound to a list query: the combo box shows the list's display field (or, given a
// second one, both, as "AB-DI - Abscesso diafragma") and the query's current row is the
// operator's choice (and the other way round).

#include <QObject>
#include <QPointer>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QComboBox;
QT_END_NAMESPACE

namespace karvo::db {
class Query;
class QueryModel;
} // namespace karvo::db

class TLookupCombo : public QObject
{
    Q_OBJECT
public:
    TLookupCombo(QComboBox *combo, karvo::db::Query *lista, const QString &campoChave, const QString &campoTexto,
                 const QString &campoDetalhe = QString());

    // The key of the chosen row; null when nothing is chosen or the list is closed.
    QVariant valor() const;
    // The chosen row's display field alone (its code, when a detail is shown beside it).
    QString texto() const;
    // Chooses the row with that key; answers false (selection unchanged) when none has it.
    bool selecionaValor(const QVariant &chave);
    // Chooses the list's first row (nothing when it is empty).
    void selecionaPrimeiro();
    // Shows no choice.
    void limpa();

signals:
    void escolhido();

private:
    void sincronizaCombo();

    QPointer<QComboBox> m_combo;
    QPointer<karvo::db::Query> m_lista;
    karvo::db::QueryModel *m_modelo;
    QString m_campoChave;
    QString m_campoTexto;
    bool m_sincronizando = false;
};
