#pragma once

// The second lookup dialog: wraps the caller's SELECT, searches on any of its columns and
// returns one field of the chosen row.

#include "forms/PesquisaColunas.h"

class TF_PesquisaGlobal2 : public TF_PesquisaColunas
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent);

    QToolButton *B_Pesquisa = nullptr;
    QAction *Localizar1 = nullptr;

    // Field ResultField (1-based) of the chosen row, or null when the user cancels.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    void B_PesquisaClick();

protected:
    void pesquisa() override { B_PesquisaClick(); }
    QToolButton *botaoPesquisa() const override { return B_Pesquisa; }
    void showEvent(QShowEvent *event) override;
};
