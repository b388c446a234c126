// libFuzzer target for the scale routine: the first bytes of the input configure a TBalanca,
// the rest is cut into readings (at 0xFF bytes) that go through processarString and, as
// received chunks, through geraStringLeitura. Besides crashes and sanitizer reports, it stops
// on a weight that is not finite and on a frame or frame buffer of an impossible size.

#include "peripherals/RotinaBalanca.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using karvo::peripherals::TBalanca;

namespace {

struct Input
{
    const uint8_t *p;
    std::size_t n;
    uint8_t byte()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    // Small values most of the time, any 16-bit value now and then.
    int16_t small()
    {
        const uint8_t b = byte();
        if (b == 0xFE)
            return static_cast<int16_t>(byte() | (byte() << 8));
        return static_cast<int16_t>(static_cast<int8_t>(b) % 40);
    }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    Input in{data, size};
    TBalanca b;
    b.setPosicaoCaracterEstabilizacao(in.small());
    b.setCaracterPesoEstavel(std::string(1, static_cast<char>(in.byte())).substr(0, in.byte() % 2));
    b.setPosicaoInicioPeso(in.small());
    b.setTamanhoPeso(in.small());
    b.setCasasDecimaisPeso(in.small());
    b.setUtilizaEstabilizacaoBalanca(static_cast<int16_t>(in.byte() % 3));
    b.setQuantidadeVerificacoesPeso(in.small());
    b.setFormaEnvioPeso(static_cast<int16_t>(in.byte() % 2));
    b.setPosicaoInicioIndicadorPesagem(in.small());
    b.setTamanhoBuffer(in.small());
    b.setProtocoloCapturaPeso(static_cast<int16_t>(in.byte() % 3));
    b.setUtilizaProtocoloPrt1(in.byte() % 2);
    b.setCaracterInicioString(in.byte());
    b.setDecimalSeparator(in.byte() % 2 ? ',' : '.');

    const std::string_view rest(reinterpret_cast<const char *>(in.p), in.n);
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\xff', start);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view reading = rest.substr(start, end - start);

        b.processarString(reading);
        check(std::isfinite(b.Peso()));

        const std::string frame = b.geraStringLeitura(reading);
        const long long n = b.TamanhoBuffer() != 0 ? b.TamanhoBuffer() : 25;
        check(frame.empty() || static_cast<long long>(frame.size()) == n);
        check(b.frameBuffer().size() <= 200 || static_cast<long long>(b.frameBuffer().size()) < n);
        start = end + 1;
    }
    return 0;
}
