#pragma once
// The record of a sale kept outside the tables. Before the programme is
// asked to confirm a sale (and, in NFC-e mode, before its note is sent to
// the tax authority) the sale is written durably beside the tables: if the
// program stops before the sale's rows are stored, the next start finds
// the record, tells the operator, and keeps it with the sales that could
// not be stored; a note whose outcome was never learnt is asked about
// before the same sale is given another number.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

// The hold of the copy of the program whose sale a record is (a lock on a
// file beside it), so that another copy starting meanwhile leaves the
// record alone; the system lets go of it when that copy ends.
class TravaRegistro;

// One item of the sale, with the texts the item list shows.
struct ItemRegistrado
{
    QString ean;
    QString nome;
    QString qtdSolicitada;
    QString qtdDiaria;
    QString qtdAutorizada;
    QString valorApresentacao; // four decimals
    QString valorMS;
    QString valorPaciente;
};

// An NFC-e sent to the tax authority whose outcome is not known yet; what
// it takes to ask for it and, once authorised, to file and print it.
struct NotaEmAberto
{
    QString numero;
    QString chave;
    QDateTime emissao;
    int codigoNumerico = 0;
    QString versao; // of the layout, "4.00" or "3.10"
    QByteArray xmlAssinado; // the note as it was sent
    // The receipt of the batch the authority took for later processing
    // (empty: none was given): while that batch may still be processed, a
    // note unknown by its key may yet be authorised.
    QString recibo;
};

struct RegistroVenda
{
    QString nuAutorizacao;
    QString documento; // coupon or NFC-e number
    bool nfce = false;
    QString chave; // of an authorised NFC-e
    QString protocolo;
    QDateTime data;
    QString cpfPaciente;
    QString nomePaciente;
    QString crmMedico;
    QString ufMedico;
    QString nomeMedico;
    QDate dataReceita;
    QString cpfVendedor;
    QString nomeVendedor;
    QList<ItemRegistrado> itens;
    // The confirmation was asked of the programme: the sale may be
    // confirmed there.
    bool confirmacaoEnviada = false;
    bool temNota = false;
    NotaEmAberto nota;
    // Where the record is kept (empty before it is first written).
    QString arquivo;
    // Why the record found on disk could not be read (empty when it was).
    QString erroLeitura;
    // Held while this copy of the program works on the sale.
    std::shared_ptr<TravaRegistro> trava;
};

// Only what a file name may hold of a number the programme gave.
QString ParaNome(const QString &texto);

// The folder of the records, beside the tables in the program folder.
QString PastaVendasEmConfirmacao();

// Writes the record durably, for the user alone; a record without a file
// yet gets a new one, held by this copy of the program until the record
// (and its copies) is dropped. Throws sys::EInOutError with the cause.
void GravaRegistroVenda(RegistroVenda &registro);

// Removes the record's file; false when it could not be removed.
bool RemoveRegistroVenda(const RegistroVenda &registro);

// Every record of the folder that no running copy of the program holds,
// oldest first, each now held by this copy. Whatever stands under a
// record's name and cannot be read whole (not a file, too big for one, not
// a record of the program) gives a record holding only its `arquivo` and,
// in `erroLeitura`, why.
QList<RegistroVenda> RegistrosVenda();

// Whether the record keeps a note of unknown outcome issued today: only
// such a note is asked about again before its sale takes another number;
// one of an earlier day is no longer matched to any sale.
bool NotaEmAbertoDeHoje(const RegistroVenda &registro);

// The note of the sale of `cpf` with these items, when a record keeps one
// of today whose outcome is unknown: its record, or one without `arquivo`.
RegistroVenda RegistroComNotaDaVenda(const QString &cpf, const QList<ItemRegistrado> &itens);
