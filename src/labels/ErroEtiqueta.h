#pragma once

// An error of label printing that carries the text the operator is shown.

#include <QString>

#include <stdexcept>

class ErroEtiqueta : public std::runtime_error
{
public:
    explicit ErroEtiqueta(const QString &mensagem) : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString &mensagem() const { return m_mensagem; }

private:
    QString m_mensagem;
};

// The user text of any exception: ours, the database's, or the standard library's.
QString textoDoErro(const std::exception &e);

// Ends a label run after its failing step has already told the operator.
struct AbortaExecucaoEtiqueta
{
};
