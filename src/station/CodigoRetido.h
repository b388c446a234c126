#pragma once

// A badge reader beeps when it reads, whatever the screen does: a code read while a message
// box is open is kept and processed once the box is closed, as if it had just been read.

#include <QString>
#include <QtGlobal>

#include <optional>

class TCodigoRetido
{
public:
    // The station's own boxes, counted while they are open (nested ones too).
    class Caixa
    {
    public:
        explicit Caixa(TCodigoRetido &r) : m_r(r)
        {
            ++m_r.m_caixas;
            ++m_r.m_mostradas;
        }
        ~Caixa() { --m_r.m_caixas; }
        Caixa(const Caixa &) = delete;
        Caixa &operator=(const Caixa &) = delete;

    private:
        TCodigoRetido &m_r;
    };

    // outraCaixa: a modal dialog of another part of the module is open (a label's message).
    bool caixaAberta(bool outraCaixa) const { return m_caixas > 0 || outraCaixa; }
    // How many boxes were shown so far: a code whose processing showed one may have had the
    // reader's next code arrive meanwhile.
    quint64 caixasMostradas() const { return m_mostradas; }
    // The newest code read meanwhile is the one kept.
    void retem(const QString &codigo) { m_codigo = codigo; }
    bool temCodigo() const { return m_codigo.has_value(); }
    std::optional<QString> retira() { return std::exchange(m_codigo, std::nullopt); }

private:
    int m_caixas = 0;
    quint64 m_mostradas = 0;
    std::optional<QString> m_codigo;
};
