#pragma once

// The first lookup dialog: the caller fills the query itself (with the parameter "WordSearch"
// in its condition when the search panel is used); the dialog returns one field of the chosen
// row and keeps all its fields for GetResults. Title clicks sort ascending, then descending.

#include "forms/PesquisaBase.h"

#include <QVariant>
#include <QVariantList>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QRadioButton;
QT_END_NAMESPACE

class TF_PesquisaGlobal : public TF_PesquisaBase
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent);

    QLabel *Label1 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioButton1 = nullptr; // Conteúdo
    QRadioButton *RadioButton2 = nullptr; // Iniciado por
    QRadioButton *RadioButton3 = nullptr; // Finalizado por
    QToolButton *B_Pesquisa = nullptr;
    QAction *Pesquisar2 = nullptr;

    // 1-based index of the field whose value Open returns.
    int ResultField = 1;
    // Show the search panel.
    bool WordSearch = false;

    // Shows the dialog on the query the caller prepared; the chosen row's field ResultField, or
    // a null value when the user cancels (the fields of the last chosen row then stay).
    QVariant Open();
    // Field index (1-based) of the row chosen by the last confirmed Open; null when out of range.
    QVariant GetResults(int index) const;

    void B_PesquisaClick();
    void FormShow();

protected:
    void pesquisa() override { B_PesquisaClick(); }
    void showEvent(QShowEvent *event) override;

private:
    void defineParametroPesquisa();

    QVariantList Results;
};

// Sorts the grid's query by the clicked column (0-based): ascending, or descending when it is
// sorted ascending by that column already. A sort the server refuses is reported as
// "Erro no filtro!" and the previous statement is opened again.
void OrdenaGridPorColuna(karvo::forms::DBGrid *grid, int column);
