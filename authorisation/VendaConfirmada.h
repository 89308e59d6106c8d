#pragma once
// The sales the counter confirms and could not store: their texts, where
// they are kept, and the records a stopped program left behind.
#include "authorisation/RegistrosVenda.h"

#include <QDateTime>
#include <QString>

// The sale as the operator and the support read it, for the record of a
// sale that could not be stored: one the programme confirmed (with its
// receipt text), or one it may have confirmed (`confirmada` false).
QString TextoVendaNaoGravada(const RegistroVenda &registro, const QDateTime &quando,
    const QString &motivo, const QString &cupomVinculado, bool confirmada = true);

// Keeps that text in a file of its own where it can (the program folder,
// then the user's data folder, then the program's private temporary
// folder), each file for the user alone, and writes in the log one line:
// `resumo` and where the text went. Returns the file, or empty with the
// failures in `falhas`.
QString GuardaTextoVendaNaoGravada(
    const QString &nuAutorizacao, const QString &resumo, const QString &texto, QString *falhas);

// Where a note whose outcome is unknown is told of.
enum class NotaDesconhecida {
    AoEnviar, // its send ended without the authority's result
    AoConsultar, // the sale's new confirmation asked for it, still in vain
    AoIniciar, // at start, a note of today: kept for the sale's next confirmation
    DeOutroDia, // at start, a note of an earlier day: no longer asked about
};

// What the operator reads of an NFC-e whose outcome is unknown: the note
// (of the sale to `paciente`, when given), whether it surely left, its key
// and receipt, what becomes of the sale, and `detalhe` (why it is unknown;
// empty: nothing).
QString MensagemNotaDesconhecida(NotaDesconhecida quando, const NotaEmAberto &nota,
    const QString &paciente = QString(), const QString &detalhe = QString());

// At start, with the tables open: each record left by a program that
// stopped is shown to the operator. A sale whose confirmation was sent and
// whose rows are not in the tables is kept with the sales that could not
// be stored; a note of today whose outcome is unknown stays for the sale's
// next confirmation, one of an earlier day is kept with the sales that
// could not be stored.
void MostraVendasPendentes();
