#pragma once

// The module's global references: each designates its singleton while it lives and is
// cleared before the object is freed.

#include <QPointer>

class TDataModule_Library;
class TF_PesagemDIF;

extern QPointer<TDataModule_Library> DataModule_Library;
// The most recently created station form.
extern QPointer<TF_PesagemDIF> F_PesagemDIF;
