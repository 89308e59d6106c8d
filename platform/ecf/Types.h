#pragma once
// Models, states, lists and errors of the fiscal-printer component.
#include "platform/sys/Exception.h"

#include <QString>

namespace ecf {

// Printer models. The text model prints plain 48-column documents; the
// fiscal models name protocols that have no driver yet.
enum TACBrECFModelo {
    ecfNenhum,
    ecfNaoFiscal,
    ecfBematech,
    ecfSweda,
    ecfDaruma,
    ecfEpson,
    ecfFiscNET,
};

// The printer's state, in the order of the state-name table.
enum TACBrECFEstado {
    estNaoInicializada,
    estDesconhecido,
    estLivre,
    estVenda,
    estPagamento,
    estRelatorio,
    estBloqueada,
    estRequerZ,
    estRequerX,
    estNaoFiscal,
};

enum THandShake {
    hsNenhum,
    hsXON_XOFF,
    hsRTS_CTS,
    hsDTR_DSR,
};

// Display name of a model, for messages ("Bematech", "Não Fiscal", ...).
QString NomeModelo(TACBrECFModelo modelo);

// One payment-form slot of the printer; an empty description is a slot
// not in use.
struct TFormaPagamento
{
    QString Indice; // two digits, "01"
    QString Descricao;
    bool PermiteVinculado = false;
};

// One managerial-report slot.
struct TRelatorioGerencial
{
    QString Indice; // two digits, "01"
    QString Descricao;
};

// How bar codes are printed: the code's digits under the bars, the width
// of the narrowest bar, the height and the left margin, in the printer's
// units (0: the printer's own default).
struct TConfigBarras
{
    bool MostrarCodigo = true;
    int LarguraLinha = 0;
    int Altura = 0;
    int Margem = 0;
};

// What the coupon's footer tells about the taxes in the sale.
struct TInfoRodapeCupomImposto
{
    // One short line instead of the detailed federal, state and municipal
    // shares.
    bool ModoCompacto = true;
};

struct TInfoRodapeCupom
{
    TInfoRodapeCupomImposto Imposto;
};

// Every failure of the component.
class EECFError : public sys::Exception
{
public:
    using sys::Exception::Exception;
};

// The port does not exist, cannot be opened or is held by another program.
class EECFPorta : public EECFError
{
public:
    using EECFError::EECFError;
};

// The printer did not take a command within the device's time-out.
class EECFTimeOut : public EECFError
{
public:
    using EECFError::EECFError;
};

// The command is not allowed in the printer's current state (or the
// component is not active).
class EECFEstado : public EECFError
{
public:
    using EECFError::EECFError;
};

// A value given to a command is refused (unknown payment form, empty
// description, no free slot, ...).
class EECFParametro : public EECFError
{
public:
    using EECFError::EECFError;
};

// The model has no driver in this program.
class EECFModeloNaoSuportado : public EECFError
{
public:
    using EECFError::EECFError;
};

} // namespace ecf
