#pragma once

// A search dialog's comparison put to its query.

#include "forms/PesquisaSql.h"

namespace karvo::db {
class Query;
class QueryModel;
} // namespace karvo::db

namespace karvo::forms {

// Binds the comparison's value to the query (whose statement holds the comparison) and makes
// its next opens keep only the rows whose shown text matches, as model shows them; without a
// match on the shown text every row the server sends stays.
void preparaPesquisa(karvo::db::Query &query, const karvo::db::QueryModel &model,
                     const Comparacao &comparacao);

} // namespace karvo::forms
