#pragma once

// The fifth lookup dialog: as the second, with the search button on the toolbar, an optional
// initial sort column, the ROWID column never shown, and a search that finds exactly one row
// confirming it at once.

#include "forms/PesquisaColunas.h"

class TF_PesquisaGlobal5 : public TF_PesquisaColunas
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent);

    QWidget *ToolButton2 = nullptr; // divider before B_Localiza
    QToolButton *B_Localiza = nullptr;
    QAction *Localizar1 = nullptr;
    int Tag = 0; // 1 while the search panel is in use

    // Field ResultField (1-based) of the chosen row, or null when the user cancels.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString &OrderField);

    void B_LocalizaClick();

protected:
    void pesquisa() override;
    QToolButton *botaoPesquisa() const override { return B_Localiza; }
    void preparaPainel(int defaultField, int defaultOperator) override;
    void preparaEstilo(pgStyle Style) override;
    void aposAbrir() override;
    void showEvent(QShowEvent *event) override;
};

// Whether a column is the row identifier that the fifth dialog never shows.
bool colunaRowid(const QString &fieldName);
