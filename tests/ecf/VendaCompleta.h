#pragma once
// The counter's whole sale as the printer sees it: coupon with two items,
// payment with the programme's payment form, the closing observation, then
// the receipt as a linked coupon printed twice with a partial cut between
// the copies.
#include "platform/ecf/ECF.h"

#include <QString>

namespace ecf_test {

// The receipt text as the service sends it: lines end with "@"; the text
// after the last "@" is never printed.
inline const QString kComprovante = QStringLiteral(
    "FARMACIA POPULAR DO BRASIL@AUTORIZACAO: 123.456.789.012.345@CPF: 123.456.789-09@"
    "@DIPIRONA 500MG  QTD 1  R$ 4,50@Não imprime esta parte");

// Prints every line of the receipt text (the part before each "@").
template <typename Linha> void LinhasComprovante(const QString &texto, Linha linha)
{
    QString acumulado;
    for (QChar c : texto) {
        if (c == u'@') {
            linha(acumulado);
            acumulado.clear();
        } else {
            acumulado += c;
        }
    }
}

// Programs the payment form the sale uses (index 02, linked coupons allowed).
inline void ProgramaFormaDaVenda(ecf::TECF &ecf)
{
    ecf.Ativar();
    ecf.ProgramaFormaPagamento(QStringLiteral("DINHEIRO FP"), true, QString());
    ecf.Desativar();
}

// Returns the coupon number read after opening the coupon.
inline QString VendaCompleta(ecf::TECF &ecf)
{
    ecf.Desativar();
    ecf.Ativar();
    ecf.AbreCupom(QString(), QString(), QString(), false);
    const QString coo = ecf.NumCupom();
    // Sale values as fixed-point counts of ten-thousandths, passed / 10000.
    const qint64 item1 = 45000; // 4,50
    const qint64 item2 = 123456; // 12,3456 -> 12,35
    ecf.VendeItem(QStringLiteral("7891058001155"),
        QStringLiteral("DIPIRONA SÓDICA 500MG 10 COMPRIMIDOS EMS"), QStringLiteral("FF"), 1,
        item1 / 10000.0, 0, QStringLiteral("UN"), QString(), QString(), -1);
    ecf.VendeItem(QStringLiteral("7896004703398"), QStringLiteral("MEDICAMENTO EAN 7896004703398"),
        QStringLiteral("FF"), 1, item2 / 10000.0, 0, QStringLiteral("UN"), QString(), QString(),
        -1);
    ecf.SubtotalizaCupom(0, QString());
    ecf.EfetuaPagamento(QStringLiteral("02"), (item1 + item2) / 10000.0, QString(), false, 0);
    ecf.FechaCupom(QStringLiteral("VENDA FARMACIA POPULAR\r\n"
                                  "Vlr. Participacao Min.Saude: 15,73\r\n"
                                  "Vlr. Participacao Paciente : 1,12\r\n"
                                  "Obrigado pela preferência!"));

    ecf.AbreCupomVinculado(coo, QStringLiteral("02"), 15.73 + 1.12);
    LinhasComprovante(kComprovante, [&](const QString &l) { ecf.LinhaCupomVinculado(l); });
    for (int i = 0; i < 5; ++i)
        ecf.LinhaCupomVinculado(QString());
    ecf.CortaPapel(true);
    LinhasComprovante(kComprovante, [&](const QString &l) { ecf.LinhaCupomVinculado(l); });
    ecf.FechaRelatorio();
    ecf.Desativar();
    return coo;
}

} // namespace ecf_test
