#pragma once

// A keyboard reader types its code wherever the focus is. Typed on one of the station's closed
// selectors, the code's letters would pick an entry ("A" the first reason starting with A): what
// is typed on them goes to the badge field instead, where it is read as a code, and a selector
// changes only by its keys (the space bar still opens its list), its list or the mouse.

#include <QObject>

class QComboBox;
class QLineEdit;

class TTeclasParaCracha : public QObject
{
    Q_OBJECT
public:
    TTeclasParaCracha(QLineEdit *cracha, QObject *parent);
    void vigia(QComboBox *seletor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_cracha;
};
