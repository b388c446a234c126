// Readings parsed per second by the scale routine, for each way of reading. The counter
// "items_per_second" is the figure to read (a 115,200-baud line delivers about 1,000 readings
// per second).

#include "peripherals/RotinaBalanca.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

using karvo::peripherals::TBalanca;

namespace {

template <std::size_t N>
void run(benchmark::State &state, TBalanca &b, const std::array<std::string, N> &readings)
{
    std::size_t i = 0;
    for (auto _ : state) {
        b.processarString(readings[i]);
        benchmark::DoNotOptimize(b.Peso());
        benchmark::DoNotOptimize(b.PesoEstavel());
        i = (i + 1) % N;
    }
    state.SetItemsProcessed(state.iterations());
}

// The demo workstation's layout: STX, status, 7-digit weight with 1 decimal, ETX, CR LF.
void PositionBased(benchmark::State &state)
{
    TBalanca b;
    b.setPosicaoCaracterEstabilizacao(2);
    b.setCaracterPesoEstavel("S");
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(7);
    b.setCasasDecimaisPeso(1);
    b.setUtilizaEstabilizacaoBalanca(1);
    b.setQuantidadeVerificacoesPeso(3);
    const std::array<std::string, 4> readings = {"\x02M0002400\x03\r\n", "\x02M0002480\x03\r\n",
                                                 "\x02S0002485\x03\r\n", "\x02S0002485\x03\r\n"};
    run(state, b, readings);
}

void SequenceIndicator(benchmark::State &state)
{
    TBalanca b;
    b.setFormaEnvioPeso(1);
    b.setPosicaoInicioIndicadorPesagem(1);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(1);
    b.setQuantidadeVerificacoesPeso(1);
    const std::array<std::string, 4> readings = {"0007 002480\r\n", "0007 002485\r\n", "0007 002485\r\n",
                                                 "0008 000000\r\n"};
    run(state, b, readings);
}

void Bracketed(benchmark::State &state)
{
    TBalanca b;
    b.setProtocoloCapturaPeso(2);
    b.setUtilizaEstabilizacaoBalanca(1);
    const std::array<std::string, 4> readings = {"[U248.0]\r\n", "[248.5]\r\n", "[248.5]\r\n", "[248.5]\r\n"};
    run(state, b, readings);
}

} // namespace

BENCHMARK(PositionBased);
BENCHMARK(SequenceIndicator);
BENCHMARK(Bracketed);
BENCHMARK_MAIN();
