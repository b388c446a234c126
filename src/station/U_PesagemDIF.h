#pragma once

// The DIF weighing station's screen.

#include <QWidget>

class TF_PesagemDIF : public QWidget
{
    Q_OBJECT
public:
    explicit TF_PesagemDIF(QWidget *parent = nullptr);
};
