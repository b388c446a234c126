/*
 * Chooses a path for a label's temporary file: the plain name first, then names with a time stamp
 * while the path is taken. It only looks and creates no file, so the caller must still open the
 * path in a mode that refuses an existing file.
 */
#include "labels/ArquivoEtiqueta.h"

#include "platform/io/Clock.h"

#include <QDir>
#include <QFileInfo>

QString PastaEtiquetas()
{
    QString temp = QDir::tempPath();
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    const QString pasta = QDir(temp).filePath(QStringLiteral("KARVO"));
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

NomeArquivoEtiqueta EscolheArquivoEtiqueta(const QString &numeroCaixa, const std::function<void()> &espera)
{
    const QString base = PastaEtiquetas() + QStringLiteral("etiqueta_") + seguro(numeroCaixa);
    NomeArquivoEtiqueta nome{base, !QFileInfo::exists(base)};
    for (int tentativa = 0; !nome.livre && tentativa < 11; ++tentativa) {
        // The stamp has whole seconds, so without a pause the next try would mostly repeat the
        // same name.
        if (tentativa > 0 && espera)
            espera();
        nome.caminho = base + karvo::io::Clock::current().now().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        nome.livre = !QFileInfo::exists(nome.caminho);
    }
    return nome;
}
