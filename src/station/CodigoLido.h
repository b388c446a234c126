#pragma once

#include <QString>

// A code read at the station: a carcass badge or a traceability label.
struct TCodigoLido
{
    QString codigo;          // trimmed
    bool etiquetaRastreabilidade = false; // "R" + digits, second character not "A"
    QString cracha;          // badge: characters 1 to 4, trimmed
    QString letraBanda;      // badge: "A" or "B" at character 13, else empty
    QString idTexto;         // label: characters 2 to 14
};

TCodigoLido InterpretaCodigo(const QString &texto);

namespace karvo::db {
class Query;
}

// The refusal a slaughter record's classification flags give for a half ("A", "B" or "AB"),
// or an empty text when the half may be weighed.
QString RecusaPorClassificacao(karvo::db::Query &registro, const QString &banda);
