#pragma once
// Validation of the layout's XML documents against the official schema
// files, with messages an operator can read.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace nfe {

// Validates `xml` against the schema file `arquivoSchema` (compiled once
// per file and kept). Returns the errors, empty when the document is
// valid; each error is `formatoAlerta` with %DESCRICAO% replaced by the
// element's path and %MSG% by the message. Throws ENFeException when the
// schema file is missing or cannot be compiled.
QStringList ValidarXMLSchema(const QByteArray &xml, const QString &arquivoSchema,
    const QString &formatoAlerta = QStringLiteral("%DESCRICAO% - %MSG%"));

// The schema file `nome` ("nfe_v4.00.xsd") in `pasta` or in its
// subfolder named after the layout version ("v4.00"); empty when absent.
QString LocalizarSchema(const QString &pasta, const QString &nome, const QString &versao);

} // namespace nfe
