#pragma once
// Rules shared by the scanners, the naming dialogs and the image lists:
// the two key families, the stored relative paths and where they lie, the
// filter and lookup texts on the image table, and the clock of the month
// folders.
#include <QDateTime>
#include <QString>
#include <functional>

namespace db {
class TTable;
}

namespace imagens {

// The two families of archived images.
struct Familia
{
    bool Documento; // false: prescriptions under the authorisation number
    QString Mascara; // of the key fields
    int TamanhoChave; // 19 or 14 characters in stored form
    int Digitos; // 15 or 11
    QString Prefixo; // "Receita_" / "Documento_"
    QString Pasta; // "Imagens_Receitas" / "Imagens_Documentos"
};
const Familia &Receitas();
const Familia &Documentos();

// The key without its punctuation ("." and, for documents, "-").
QString DigitosChave(const Familia &f, const QString &chave);
// The stored form built from the digits (ddd.ddd.ddd.ddd.ddd or
// ddd.ddd.ddd-dd); digits missing at the end leave their places short.
QString ChaveDosDigitos(const Familia &f, const QString &digitos);

// ".\Imagens_Receitas\YYYY_MM" of `dia` (documents: ".\Imagens_Documentos"),
// the form stored in the table.
QString PastaRelativa(const Familia &f, const QDate &dia);
// The stored path of (key, sequence) filed on `dia`.
QString CaminhoRelativo(const Familia &f, const QDate &dia, const QString &chave, int sequencia);
// Where a stored path lies on this computer: a relative text (".\...")
// under the program folder with this system's separator; any other text
// as it is, separators turned.
QString CaminhoLocal(const QString &armazenado);
// Makes the folder of a stored folder text when missing (one level; a
// failure is not reported: the write that follows reports it).
void CriaPasta(const QString &pastaArmazenada);

// The temporary copy of a key: the program's private folder for the user
// inside the temporary folder (sys::PrivateTempFolder, made when missing;
// the copy holds a patient's page, so no other user may reach it),
// "Receita_"/"Documento_", the key digits, "_1.jpg". Throws
// sys::EInOutError when that folder cannot be had.
QString CaminhoTemporario(const Familia &f, const QString &digitos);

// Reads a stored path back into key digits and sequence: one- and
// two-digit sequences only; false (nothing read) otherwise.
bool LeCaminho(const Familia &f, const QString &caminho, QString &digitos, QString &sequencia);

// Filter texts on the image table: the scanners' and dialogs' (blanks
// around "=") and the lists' (none).
QString FiltroChave(const QString &chave);
QString FiltroLista(const QString &chave);
// Closes, opens and filters the image table on a key; first row.
void FiltraImagens(db::TTable *t, const QString &filtro);

// The clock of the archive (month folders); tests replace it.
QDateTime Agora();
void SetRelogio(std::function<QDateTime()> relogio);

} // namespace imagens
