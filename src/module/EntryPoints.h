#pragma once

// The module's three exported entry points (C linkage; nothing else is exported).

#define KARVO_EXPORT extern "C" __attribute__((visibility("default")))

// Adopts the host's open database session (a libpq PGconn*, the second argument), reads the
// host's session parameters and sets the language. The first and third arguments are ignored.
KARVO_EXPORT void DBSync(void *ignored1, void *hostConnection, void *ignored2);
// Opens the DIF weighing station; modal (non-zero) returns when it closes.
KARVO_EXPORT void Ex_F_PesagemDIF(void *ignored, unsigned char modal);
// Releases what the module created; call before unloading the library.
KARVO_EXPORT void LibExit();
