#pragma once

// The module's global references: each designates its singleton while it lives and is
// cleared before the object is freed.

#include <QPointer>

class TDataModule_Library;
class TF_PesagemDIF;
class TF_Erro;

extern QPointer<TDataModule_Library> DataModule_Library;
// The most recently created station form.
extern QPointer<TF_PesagemDIF> F_PesagemDIF;

// The error dialog, the application's exception handler once the host's session is adopted.
extern QPointer<TF_Erro> F_Erro;
