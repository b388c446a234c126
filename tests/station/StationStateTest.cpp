// The machine of what the station's connection is doing, driven without widgets: every change
// of state against the table, and what each event does in each state.

#include "station/EstadoEstacao.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>
#include <string>

namespace {

using T = TrabalhoEstacao;
using E = EventoEstacao;
using D = DecisaoEvento;

const T kEstados[] = {T::Livre, T::AceitandoCodigo, T::Registrando, T::Reconectando, T::Encerrando};
const E kEventos[] = {E::CodigoLido, E::MesmoCodigoLido, E::LeituraRepetida, E::Registrar, E::Ocorrencia,
                      E::Estorno,    E::Pesagem,         E::QualidadeRespondida, E::Reconectar};

// Brings a machine to a state by allowed changes only.
TEstadoEstacao em(T estado)
{
    TEstadoEstacao m;
    if (estado != T::Livre) {
        EXPECT_TRUE(m.setState(estado));
    }
    return m;
}

} // namespace

// Work starts from free and ends there, one piece at a time; closing is reached from anywhere
// and left only when the screen is shown again.
TEST(StationState, OnlyTheTablesChangesAreTaken)
{
    const std::set<std::pair<T, T>> permitidas = {
        {T::Livre, T::AceitandoCodigo}, {T::Livre, T::Registrando},       {T::Livre, T::Reconectando},
        {T::Livre, T::Encerrando},      {T::AceitandoCodigo, T::Livre},   {T::AceitandoCodigo, T::Encerrando},
        {T::Registrando, T::Livre},     {T::Registrando, T::Encerrando},  {T::Reconectando, T::Livre},
        {T::Reconectando, T::Encerrando}, {T::Encerrando, T::Livre},
    };
    for (T de : kEstados) {
        for (T para : kEstados) {
            SCOPED_TRACE(std::string(NomeTrabalho(de)) + " -> " + NomeTrabalho(para));
            const bool esperada = permitidas.count({de, para}) > 0;
            EXPECT_EQ(TEstadoEstacao::transicaoPermitida(de, para), esperada);
            TEstadoEstacao m = em(de);
            EXPECT_EQ(m.setState(para), esperada);
            EXPECT_EQ(m.estado(), esperada ? para : de);
        }
    }
}

// In each state each event is done, kept for later or dropped.
TEST(StationState, EachEventInEachStateIsDoneKeptOrDropped)
{
    for (T estado : kEstados) {
        for (E evento : kEventos) {
            SCOPED_TRACE(std::string(NomeEvento(evento)) + " while " + NomeTrabalho(estado));
            D esperada = D::Guardar;
            if (estado == T::Livre)
                esperada = D::Fazer;
            else if (estado == T::Encerrando)
                esperada = D::Descartar;
            else if (estado == T::AceitandoCodigo && evento == E::MesmoCodigoLido)
                esperada = D::Descartar; // the code being accepted, read again: the same read
            if (evento == E::LeituraRepetida)
                esperada = D::Descartar; // one read sent twice, whatever runs
            EXPECT_EQ(em(estado).decide(evento), esperada);
        }
    }
}

// What was kept runs once the work has ended, in the order asked; a kept request that starts
// new work holds back the rest until that has ended too; closing drops what was kept, and the
// work that was running still counts as running until it ends.
TEST(StationState, KeptRequestsRunInOrderAfterTheWorkAndAClosingDropsThem)
{
    TEstadoEstacao m;
    QStringList feitos;
    ASSERT_FALSE(m.trata(E::CodigoLido, [] {})) << "free: done by the caller";
    ASSERT_TRUE(m.setState(T::Registrando));
    EXPECT_TRUE(m.trata(E::CodigoLido, [&] {
        feitos << QStringLiteral("code");
        EXPECT_TRUE(m.setState(T::AceitandoCodigo));
    }));
    EXPECT_TRUE(m.trata(E::Registrar, [&] { feitos << QStringLiteral("register"); }));
    EXPECT_TRUE(m.temGuardados());
    m.executaGuardados();
    EXPECT_TRUE(feitos.isEmpty()) << "run while the registration runs";
    m.fimDoTrabalho();
    m.executaGuardados();
    EXPECT_EQ(feitos, QStringList{QStringLiteral("code")}) << "the code's acceptance holds back the rest";
    EXPECT_EQ(m.estado(), T::AceitandoCodigo);
    m.fimDoTrabalho();
    m.executaGuardados();
    EXPECT_EQ(feitos, (QStringList{QStringLiteral("code"), QStringLiteral("register")}));
    EXPECT_FALSE(m.temGuardados());

    ASSERT_TRUE(m.setState(T::Registrando));
    EXPECT_TRUE(m.trata(E::Estorno, [&] { feitos << QStringLiteral("reversal"); }));
    ASSERT_TRUE(m.setState(T::Encerrando));
    EXPECT_FALSE(m.temGuardados());
    EXPECT_EQ(m.emCurso(), T::Registrando) << "the registration still runs while the screen closes";
    EXPECT_TRUE(m.trata(E::CodigoLido, [&] { feitos << QStringLiteral("late code"); }));
    m.fimDoTrabalho();
    EXPECT_EQ(m.estado(), T::Encerrando);
    EXPECT_EQ(m.emCurso(), T::Livre);
    m.executaGuardados();
    EXPECT_EQ(feitos.size(), 2);
    ASSERT_TRUE(m.setState(T::Livre)); // shown again
    EXPECT_FALSE(m.trata(E::CodigoLido, [] {}));
}
