#pragma once

// The temporary label file of an old-style print: "<runtime folder>/KARVO/etiqueta_<box number>"
// ($XDG_RUNTIME_DIR/karvo, karvo::io::runtimeFolder), or,
// when that name exists, the name followed by the date-time "DDMMYY_HH_NN_SS", tried at most
// 11 times. The box number is reduced to letters, digits, '-' and '_' so that it can never
// lead out of the folder.

#include <QString>

#include <functional>

struct NomeArquivoEtiqueta
{
    QString caminho;
    bool livre = false; // false: every name tried exists (the last one belongs to another print)
    bool reservado = false; // the chosen name was taken by creating it empty: this print's file
};

// The folder, created when missing.
QString PastaEtiquetas();

// Chooses the name and takes it by creating the file empty (reservado), so that no other print
// can choose it meanwhile. espera: called between timed names (so the clock moves on); may be
// empty.
NomeArquivoEtiqueta EscolheArquivoEtiqueta(const QString &numeroCaixa, const std::function<void()> &espera = {});
