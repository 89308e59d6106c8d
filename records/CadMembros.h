#pragma once
// Controls shared by the person registers' edit windows.
#include "records/CadBase.h"

// Address, telephone, e-mail and notes, as the person registers show them.
QList<TControleCad> ControlesEndereco(const QString &rotuloTelefone);

// The masks of the key and postal-code edits; the printed lists write
// those fields by the same masks.
inline const QString kMascaraEdCPF = QStringLiteral("999\\.999\\.999\\-99;0;_");
inline const QString kMascaraEdCEP = QStringLiteral("99\\.999\\-999;0;_");
