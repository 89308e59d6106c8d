// Check digits of CPF, CNPJ and GTIN, the characters ignored, the messages.
#include "platform/ui/Validador.h"

#include <gtest/gtest.h>

namespace {

// One table row: the document type, the raw text, the characters to skip, the expected verdict and
// the expected MsgErro, which is empty for valid rows.
struct Case
{
    ui::TTipoDocto tipo;
    const char *documento;
    const char *ignorar;
    bool valido;
    const char *mensagem; // expected MsgErro when invalid
};

TEST(ValidadorTest, Documents)
{
    // Punctuation passes only when it is listed in ignorar: the same formatted CPF is valid with
    // "./-" and fails as non-numeric without it; text that reduces to nothing reports "não
    // informado", and a GTIN's trailing space is accepted with nothing ignored.
    const Case cases[] = {
        {ui::docCPF, "52998224725", "", true, ""},
        {ui::docCPF, "529.982.247-25", "./-", true, ""},
        {ui::docCPF, "00000000191", "", true, ""},
        {ui::docCPF, "52998224724", "", false,
            "CPF inválido: os dígitos verificadores não conferem."},
        {ui::docCPF, "11111111111", "", false,
            "CPF inválido: os dígitos verificadores não conferem."},
        {ui::docCPF, "529.982.247-25", "", false, "CPF deve conter somente números."},
        {ui::docCPF, "5299822472", "", false, "CPF deve ter 11 dígitos."},
        {ui::docCPF, "", "./-", false, "CPF não informado."},
        {ui::docCNPJ, "11.222.333/0001-81", "./-", true, ""},
        {ui::docCNPJ, "11222333000181", "", true, ""},
        {ui::docCNPJ, "11222333000180", "", false,
            "CNPJ inválido: os dígitos verificadores não conferem."},
        {ui::docCNPJ, "00000000000000", "", false,
            "CNPJ inválido: os dígitos verificadores não conferem."},
        {ui::docCNPJ, "1122233300018", "", false, "CNPJ deve ter 14 dígitos."},
        {ui::docGTIN, "7891000315507", "", true, ""}, // EAN-13
        {ui::docGTIN, "7891000315508", "", false,
            "Código GTIN (EAN) inválido: o dígito verificador não confere."},
        {ui::docGTIN, "96385074", "", true, ""}, // EAN-8
        {ui::docGTIN, "036000291452", "", true, ""}, // UPC-A / EAN-12
        {ui::docGTIN, "17891000315504", "", true, ""}, // GTIN-14
        {ui::docGTIN, "789100031550", "", false,
            "Código GTIN (EAN) inválido: o dígito verificador não confere."},
        {ui::docGTIN, "78910003155", "", false,
            "Código GTIN (EAN) deve ter 8, 12, 13 ou 14 dígitos."},
        {ui::docGTIN, "7891000315507 ", "", true, ""},
    };
    // One validator serves every row, so each row sets the type, the text and the ignored
    // characters again before Validar.
    ui::TValidador v;
    for (const Case &c : cases) {
        v.SetTipoDocto(c.tipo);
        v.SetDocumento(QString::fromUtf8(c.documento));
        v.SetIgnorarChar(QString::fromUtf8(c.ignorar));
        EXPECT_EQ(v.Validar(), c.valido) << c.documento;
        // Checked for valid rows too, so a valid document must leave MsgErro empty.
        EXPECT_EQ(v.MsgErro().toStdString(), std::string(c.mensagem)) << c.documento;
    }
}

TEST(ValidadorTest, CheckDigitsOfABase)
{
    // The base is the document without its check digits: "529982247" plus the returned "25" is the
    // valid CPF above; a base that is too short, like "12", yields an empty string.
    EXPECT_EQ(ui::TValidador::DigitoCPF("529982247"), "25");
    EXPECT_EQ(ui::TValidador::DigitoCNPJ("112223330001"), "81");
    EXPECT_EQ(ui::TValidador::DigitoGTIN("789100031550"), "7");
    EXPECT_EQ(ui::TValidador::DigitoCPF("12"), "");
}

TEST(ValidadorTest, FormatarCPFPadsAndGroups)
{
    // FormatarCPF pads to eleven digits with leading zeros ("191" becomes 000.000.001-91), leaves
    // already formatted text as it is, and returns text longer than eleven digits unchanged.
    EXPECT_EQ(ui::FormatarCPF("52998224725").toStdString(), "529.982.247-25");
    EXPECT_EQ(ui::FormatarCPF("191").toStdString(), "000.000.001-91");
    EXPECT_EQ(ui::FormatarCPF("529.982.247-25").toStdString(), "529.982.247-25");
    EXPECT_EQ(ui::FormatarCPF("").toStdString(), "000.000.000-00");
    EXPECT_EQ(ui::FormatarCPF("123456789012").toStdString(), "123456789012");
    EXPECT_EQ(ui::FormatarCNPJ("11222333000181").toStdString(), "11.222.333/0001-81");
}

} // namespace
