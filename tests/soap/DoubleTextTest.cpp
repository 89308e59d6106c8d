// The text of doubles in messages: at most 15 significant digits, no
// trailing zeros; and that text is what goes
// on the wire for every double of a request.
#include "authorisation/ServicoSolicitacaoWS1.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/Remotable.h"
#include "tests/fakes/FakeAuthService.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct DoubleCase
{
    double value;
    const char *text;
};

} // namespace

// Texts are limited to 15 significant digits with trailing zeros dropped. 99999.99999999999 rounds
// at 15 digits to 100000. Fixed notation holds up to 123456789012345, and 1e15 switches to
// exponent form. Below 0.0001 the exponent form returns, written with two digits as in "1e-05".
// Negative zero keeps its sign, and non-finite values use the XML Schema spellings NaN, INF and
// -INF.
TEST(DoubleText, AtMostFifteenSignificantDigits)
{
    const DoubleCase cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.1 * 3, "3.3"},
        {12.34, "12.34"},
        {0.1 * 3 - 0.3, "5.55111512312578e-17"},
        {2, "2"},
        {30, "30"},
        {0, "0"},
        {-0.0, "-0"},
        {-5.5, "-5.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345, "123456789012345"},
        {1234567890123456, "1.23456789012346e+15"},
        {1e15, "1e+15"},
        {1e20, "1e+20"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {99999.99999999999, "100000"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    // The streamed text names the expected output of a failing case.
    for (const DoubleCase &c : cases)
        EXPECT_EQ(soap::FormatDouble(c.value).toStdString(), c.text) << c.text;
}

TEST(DoubleText, ShortTextsReadBackToTheSameValue)
{
    // Each value needs at most 15 significant digits, so the short text parses back to exactly the
    // same double.
    for (double v : {0.3, 12.34, 0.1, 1e-7, 9.99, 1234.5678, 7891234567895.0, 0.333333333333333})
        EXPECT_EQ(soap::ParseDouble(soap::FormatDouble(v), QStringLiteral("v")), v) << v;
}

// Encodes an executarEstorno request, decodes it with the fake service, and reads the doubles of
// the one item back as text.
TEST(DoubleText, EveryDoubleOfARequestGoesOutInThatForm)
{
    RegisterServicoSolicitacaoWS();
    const soap::InterfaceInfo *intf
        = soap::InvRegistry().FindInterface(QStringLiteral("ServicoSolicitacaoWS"));
    ASSERT_TRUE(intf);
    const soap::OperationInfo *op = intf->Operation(QStringLiteral("executarEstorno"));
    ASSERT_TRUE(op);

    EstornoDTO estorno;
    auto item = std::make_shared<MedicamentoDTO>();
    item->coCodigoBarra = QStringLiteral("7891234567895");
    // In binary this sum is 0.30000000000000004, which must go out as "0.3".
    item->qtDevolvida = 0.1 + 0.2;
    item->vlPrecoVenda = 1.1 * 3;
    item->qtPrescrita = 2;
    estorno.arrMedicamentoDTO.push_back(item);
    UsuarioFarmaciaDTO usuario;
    const QByteArray xml = soap::EncodeRequest(*intf, *op,
        {{QStringLiteral("in0"), &estorno}, {QStringLiteral("in1"), &usuario}});

    const testing_support::FakeRequest r = testing_support::FakeAuthService::DecodeRequest(xml);
    ASSERT_TRUE(r.decodeError.isEmpty()) << r.decodeError.toStdString();
    const testing_support::SoapNode *arr = r.in0.Child(QStringLiteral("arrMedicamentoDTO"));
    ASSERT_TRUE(arr);
    ASSERT_EQ(arr->children.size(), 1);
    const testing_support::SoapNode &m = arr->children[0];
    EXPECT_EQ(m.Text(QStringLiteral("qtDevolvida")), QStringLiteral("0.3"));
    EXPECT_EQ(m.Text(QStringLiteral("vlPrecoVenda")), QStringLiteral("3.3"));
    EXPECT_EQ(m.Text(QStringLiteral("qtPrescrita")), QStringLiteral("2"));
    // qtEstornada is never set here and is expected on the wire as "0".
    EXPECT_EQ(m.Text(QStringLiteral("qtEstornada")), QStringLiteral("0"));
    // No 17-digit text may appear anywhere in the request.
    EXPECT_FALSE(xml.contains("0.30000000000000004"));
}
