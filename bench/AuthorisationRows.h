// The benchmark's authorisations: `rows` rows of the program's 24 fields on
// an open connection to an Autorizacoes table, in one transaction. 200,000
// patients per million rows, three years of dates, one reversal in twenty;
// the same seed gives the same rows.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace bench {

// False (with the cause on stderr) when a row could not be written.
inline bool FillAutorizacoes(sqlite3 *h, int rows)
{
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    // Prepared once and reset for each row; if preparing fails, `ins` stays null and `ok` skips
    // the loop.
    sqlite3_prepare_v2(h,
        "INSERT INTO Autorizacoes (Nro_Autorizacao, Cupom_Fiscal, CPF_Paciente, Nome_Paciente, "
        "Data_Autorizacao, Tipo, EAN, Medicamento, Qtd_Autorizada, Valor_Apresentacao, Valor_MS, "
        "Valor_Paciente, Valor_Estorno_MS, CRM_Medico, Nome_Medico, UF_Medico, Data_Prescricao, "
        "Qtd_Solicitada, Qtd_Diaria_Presc, CPF_Vendedor, Senha_Vendedor, Nome_Vendedor, Chave, "
        "Protocolo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        -1, &ins, nullptr);
    // Fixed seed: the same row count always yields the same rows.
    std::mt19937_64 rng(2024);
    const char *first[] = {"MARIA", "JOSE", "ANA", "JOÃO", "FRANCISCO", "ANTÔNIO", "LUCAS",
        "JÚLIA", "PEDRO", "ÂNGELA"};
    const char *last[] = {"SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "LIMA", "PEREIRA", "FERREIRA",
        "COSTA", "RODRIGUES", "ALMEIDA"};
    const char *drugs[] = {"LOSARTANA POTASSICA 50MG", "METFORMINA 850MG", "SINVASTATINA 20MG",
        "CAPTOPRIL 25MG", "GLIBENCLAMIDA 5MG"};
    // One patient per five rows, at least one, so the modulo below never divides by zero:
    // 1,000,000 rows give 200,000 patients.
    const int patients = qMax(1, rows / 5);
    const auto text = [&](int col, const QByteArray &v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since `v` is usually a temporary gone
        // after the call.
        sqlite3_bind_text(ins, col, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    };
    const auto digits = [&](int n) {
        QByteArray s(n, '0');
        for (int i = 0; i < n; ++i)
            s[i] = char('0' + rng() % 10);
        return s;
    };
    const QByteArray autorizacao = QStringLiteral("Autorização").toUtf8();
    bool ok = ins != nullptr;
    qint64 nro = 100000000000000;
    for (int i = 0; ok && i < rows; ++i) {
        // Each authorisation number covers three consecutive rows: rows 0, 1 and 2 all get
        // 100000000000001.
        if (i % 3 == 0)
            ++nro;
        const int p = int(rng() % patients);
        // The CPF follows from the patient: p = 3 gives 10000000000 + 12279 = 10000012279, eleven
        // digits.
        const QByteArray cpf = QByteArray::number(10000000000LL + qint64(p) * 4093).right(11);
        // The digits of p pick the names: p = 123 gives first[3], last[2], last[1] and "123", the
        // number keeping names distinct.
        const QByteArray name = QByteArray(first[p % 10]) + ' ' + last[(p / 10) % 10] + ' '
            + last[(p / 100) % 10] + ' ' + QByteArray::number(p);
        // Dates rise with i across 1095 days from 2022-01-01, stored as Julian day numbers; the
        // middle row lands on day 547.
        const qint64 day = QDate(2022, 1, 1).toJulianDay() + qint64(i) * 1095 / rows;
        const bool estorno = rng() % 20 == 0;
        sqlite3_reset(ins);
        text(1, QByteArray::number(nro));
        text(2, digits(6));
        text(3, cpf);
        text(4, name);
        sqlite3_bind_int64(ins, 5, day);
        text(6, estorno ? QByteArray("Estorno") : autorizacao);
        text(7, "789" + digits(10));
        text(8, drugs[i % 5]);
        sqlite3_bind_int64(ins, 9, 30 + rng() % 60);
        // Price from 50000 to 2049999; the second share is nine tenths and the third one tenth:
        // 123457 gives 111111 and 12345.
        const qint64 price = 50000 + qint64(rng() % 2000000);
        sqlite3_bind_int64(ins, 10, price);
        sqlite3_bind_int64(ins, 11, price * 9 / 10);
        sqlite3_bind_int64(ins, 12, price / 10);
        if (estorno)
            sqlite3_bind_int64(ins, 13, price * 9 / 10);
        else
            sqlite3_bind_null(ins, 13);
        text(14, digits(6));
        text(15, "DR. " + QByteArray(first[(p / 7) % 10]) + ' ' + last[(p / 3) % 10]);
        text(16, "PE");
        // The prescription date is three days before the authorisation.
        sqlite3_bind_int64(ins, 17, day - 3);
        sqlite3_bind_int64(ins, 18, 60);
        sqlite3_bind_int64(ins, 19, 2);
        text(20, "12345678909");
        text(21, "1234");
        text(22, "VENDEDOR UM");
        text(23, digits(44));
        text(24, digits(15));
        // The first failed step ends the loop.
        ok = sqlite3_step(ins) == SQLITE_DONE;
    }
    if (!ok)
        std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(h));
    sqlite3_finalize(ins);
    sqlite3_exec(h, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

} // namespace bench
