// The station's grids and selectors: a click on a column title sorts (numbers as numbers, the
// arrow on the title), a double click still removes the occurrence under the pointer when the
// rows are sorted, the occurrence selector shows code and name while the half keeps the code,
// and the form's menu offers only what works on the station.

#include "StationFixture.h"

#include "forms/DBGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

QStringList coluna(const QAbstractItemModel *m, int c)
{
    QStringList out;
    for (int row = 0; row < m->rowCount(); ++row)
        out << m->data(m->index(row, c)).toString();
    return out;
}

void clicaNoTitulo(karvo::forms::DBGrid *grade, int secao)
{
    QHeaderView *titulos = grade->horizontalHeader();
    const QPoint ponto(titulos->sectionViewportPosition(secao) + titulos->sectionSize(secao) / 2, titulos->height() / 2);
    QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {}, ponto);
}

using ScreenGrids = StationFixture;

TEST_F(ScreenGrids, ATitleClickSortsTheDaysGridAscendingThenDescending)
{
    tdb->exec(QStringLiteral("update karvo_pec.carcaca_pesagem set peso1 = 1000.5 where id_carcaca_pesagem = 200134"));
    abreTela();
    karvo::forms::DBGrid *grade = tela->cxGridPrincipal;
    const QAbstractItemModel *m = grade->model();
    ASSERT_GE(m->rowCount(), 3);
    EXPECT_EQ(coluna(m, 1), (QStringList{s("135"), s("134"), s("133")})) << "newest first until a title is clicked";
    EXPECT_EQ(grade->horizontalHeader()->sortIndicatorSection(), -1);

    clicaNoTitulo(grade, 3); // Peso: as numbers, 1.000,5 after 125,0
    EXPECT_EQ(coluna(m, 3), (QStringList{s("111,0"), s("125,0"), s("1.000,5")}));
    EXPECT_TRUE(grade->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(grade->horizontalHeader()->sortIndicatorSection(), 3);
    EXPECT_EQ(grade->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    clicaNoTitulo(grade, 3);
    EXPECT_EQ(coluna(m, 3), (QStringList{s("1.000,5"), s("125,0"), s("111,0")}));
    EXPECT_EQ(grade->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    clicaNoTitulo(grade, 5); // Destino, alphabetically
    const QStringList destinos = coluna(m, 5);
    QStringList ordenados = destinos;
    std::sort(ordenados.begin(), ordenados.end(), [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(destinos, ordenados);

    // A new weighing keeps the grid sorted as the operator chose.
    tela->btnIniciarPesagemClick();
    le(QStringLiteral("1139XXXXXXXXA"));
    registra(150);
    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_EQ(grade->horizontalHeader()->sortIndicatorSection(), 5);
    QStringList depois = coluna(m, 5);
    QStringList depoisOrdenados = depois;
    std::sort(depoisOrdenados.begin(), depoisOrdenados.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(depois, depoisOrdenados);
}

// Sorted by code, the occurrence list's second row is not the query's second: a double click
// must remove the one it is on.
TEST_F(ScreenGrids, ADoubleClickRemovesTheOccurrenceUnderItWhenSorted)
{
    abreTela();
    const auto escolhe = [this](const char *codigo) {
        const int i = tela->dbcOcorrencia->findText(s(codigo) + s(" - "), Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << codigo;
        tela->dbcOcorrencia->setCurrentIndex(i);
        tela->btnAdicionarOcorrenciaClick();
    };
    escolhe("CT-TR");
    escolhe("AB-DI");
    escolhe("CF-TR");
    karvo::forms::DBGrid *grade = tela->cxGridDBOcorrencia;
    const QAbstractItemModel *m = grade->model();
    ASSERT_EQ(coluna(m, 2), (QStringList{s("CT-TR"), s("AB-DI"), s("CF-TR")})) << "the code alone, as added";
    clicaNoTitulo(grade, 2);
    ASSERT_EQ(coluna(m, 2), (QStringList{s("AB-DI"), s("CF-TR"), s("CT-TR")}));
    emit grade->doubleClicked(m->index(1, 2)); // CF-TR
    EXPECT_EQ(coluna(m, 2), (QStringList{s("AB-DI"), s("CT-TR")}));
    EXPECT_EQ(dialogs->shown().last().text, s("Deseja Excluir a Ocorrência?"));
    EXPECT_EQ(dialogs->shown().last().subject, s("Banda A"));
}

TEST_F(ScreenGrids, TheOccurrenceSelectorShowsCodeAndNameAndTheHalfKeepsTheCode)
{
    abreTela();
    EXPECT_EQ(tela->dbcOcorrencia->itemText(0), s("AB-DI - Abscesso de vacina no dianteiro"));
    EXPECT_EQ(tela->dbcOcorrencia->itemText(2), s("CB-VA - Contaminação biliar no vazio"));
    tela->btnIniciarPesagemClick();
    le(QStringLiteral("1139XXXXXXXXA"));
    tela->dbcOcorrencia->setCurrentIndex(2);
    tela->btnAdicionarOcorrenciaClick();
    registra(150);
    EXPECT_EQ(sql(s("select oq.codigo from karvo_pec.registro_abate_ocorrencia o join karvo_pec.ocorrencia_qualidade oq"
                    " using (id_ocorrencia_qualidade) where o.id_registro_abate = 100139 and o.banda = 'A'"))
                  .toString(),
              s("CB-VA"));
}

TEST_F(ScreenGrids, TheMenuOffersOnlyWhatWorksOnTheStation)
{
    abreTela();
    QStringList oferecidos;
    for (QAction *a : tela->PopupMenu1->actions())
        if (a->isVisible() && !a->isSeparator())
            oferecidos << a->text();
    EXPECT_EQ(oferecidos, QStringList{s("&Sair")});
    EXPECT_FALSE(tela->Novo1->isEnabled()) << "Ins does nothing on the station";
    EXPECT_FALSE(tela->Grava1->isEnabled()) << "nor does Ctrl+S";
}

} // namespace
