#include "labels/ArquivoEtiqueta.h"

#include "platform/io/Clock.h"
#include "platform/io/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString PastaEtiquetas()
{
    // The user's runtime folder, not the temporary folder every user shares.
    const QString pasta = QDir(karvo::io::runtimeFolder()).filePath(QStringLiteral("KARVO"));
    QDir().mkpath(pasta);
    return pasta + QLatin1Char('/');
}

namespace {
QString seguro(const QString &texto)
{
    QString t;
    for (QChar c : texto)
        t += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_') ? c : QLatin1Char('_');
    return t;
}
} // namespace

namespace {
// Takes the name by creating the file, so that two prints at the same moment (label threads of
// one station, or stations sharing a computer) never choose the same one. A name that cannot be
// created for another reason than being taken (a folder without write access) is left to the
// write, which reports why.
bool toma(NomeArquivoEtiqueta &nome)
{
    QFile f(nome.caminho);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        nome.livre = nome.reservado = true;
        return true;
    }
    nome.livre = !QFileInfo::exists(nome.caminho);
    nome.reservado = false;
    return nome.livre;
}
} // namespace

NomeArquivoEtiqueta EscolheArquivoEtiqueta(const QString &numeroCaixa, const std::function<void()> &espera)
{
    const QString base = PastaEtiquetas() + QStringLiteral("etiqueta_") + seguro(numeroCaixa);
    NomeArquivoEtiqueta nome{base};
    if (toma(nome))
        return nome;
    for (int tentativa = 0; tentativa < 11; ++tentativa) {
        if (tentativa > 0 && espera)
            espera();
        nome.caminho = base + karvo::io::Clock::current().now().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        if (toma(nome))
            return nome;
    }
    return nome;
}
