#pragma once
// Document validator: check digits of CPF, CNPJ and GTIN (EAN-8, EAN-12
// (UPC-A), EAN-13, GTIN-14), with a Portuguese message for the operator.
#include <QString>

namespace ui {

enum TTipoDocto { docCPF, docCNPJ, docGTIN };

class TValidador
{
public:
    TTipoDocto TipoDocto() const { return m_tipo; }
    void SetTipoDocto(TTipoDocto tipo) { m_tipo = tipo; }

    QString Documento() const { return m_documento; }
    void SetDocumento(const QString &documento) { m_documento = documento; }

    // Characters removed from the document before it is checked (the
    // windows use "./-" so a formatted CPF or CNPJ is accepted).
    QString IgnorarChar() const { return m_ignorar; }
    void SetIgnorarChar(const QString &chars) { m_ignorar = chars; }

    // Checks the document; false with MsgErro() set when it is invalid
    // (empty, wrong length, other characters, wrong check digits, or a
    // CPF/CNPJ made of one repeated digit).
    bool Validar();
    QString MsgErro() const { return m_msgErro; }

    // Check digit(s) of the document's base: the 2 of a CPF (9 digits) or
    // CNPJ (12 digits), the 1 of a GTIN (7, 11, 12 or 13 digits).
    static QString DigitoCPF(const QString &base9);
    static QString DigitoCNPJ(const QString &base12);
    static QString DigitoGTIN(const QString &base);

private:
    TTipoDocto m_tipo = docCPF;
    QString m_documento;
    QString m_ignorar;
    QString m_msgErro;
};

// A CPF written 999.999.999-99: its digits (anything else dropped),
// left-padded with zeros to 11. More than 11 digits are returned as they
// are, unformatted.
QString FormatarCPF(const QString &cpf);
// A CNPJ written 99.999.999/9999-99, the same way.
QString FormatarCNPJ(const QString &cnpj);

} // namespace ui
