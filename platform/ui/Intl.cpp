/*
 * Keeps the localisation components that are connected in a single process-wide list, in the order
 * they were connected, and answers Intl() from the last entry or, with none, from the English
 * defaults the text structs carry. PortugueseTexts builds the program's Portuguese set by
 * overwriting those defaults field by field, starting from a default-built TwwIntlTexts.
 * SetConnected and the destructor keep the list in step: connecting moves a component to the end,
 * and disconnecting or destroying it takes it out, so the previous one takes effect again.
 */
#include "platform/ui/Intl.h"

#include <QList>

namespace ui {

namespace {

QList<TwwIntl *> &connectedComponents()
{
    // A function-local static, so the list exists before any component is built, whatever the
    // order of static initialisation.
    static QList<TwwIntl *> list;
    return list;
}

} // namespace

TwwIntlTexts PortugueseTexts()
{
    TwwIntlTexts t;
    TwwLocateTexts &l = t.LocateDlg;
    l.FieldValueLabel = QStringLiteral("Conteúdo do Campo");
    l.FieldValueHint = QStringLiteral("Digite o valor a ser pesquisado");
    l.FieldsLabel = QStringLiteral("Campo");
    l.FieldsHint = QStringLiteral("Campo a ser pesquisado");
    l.SearchTypeLabel = QStringLiteral("Tipo de Pesquisa");
    l.ExactMatch = QStringLiteral("Pesquisa Exata");
    l.ExactMatchHint = QStringLiteral("Localiza valor exato do campo");
    l.PartialMatchStart = QStringLiteral("Pesquisa Parcial do Início");
    l.PartialMatchStartHint
        = QStringLiteral("Localiza valor em qualquer lugar do campo a partir do início do arquivo");
    l.PartialMatchAny = QStringLiteral("Pesquisa Parcial");
    l.PartialMatchAnyHint = QStringLiteral("Localiza valor em qualquer lugar do campo");
    l.CaseSensitive = QStringLiteral("Maiúsculas/minúsculas");
    l.CaseSensitiveHint = QStringLiteral("Diferenciar Maiúsculas de minúsculas");
    l.BtnFirst = QStringLiteral("Primeiro");
    l.BtnNext = QStringLiteral("Próximo");
    l.BtnCancel = QStringLiteral("Cancelar");
    l.BtnClose = QStringLiteral("Fechar");
    l.BtnFirstHint = QStringLiteral("Encontra primeiro registro");
    l.BtnNextHint = QStringLiteral("Encontra próximo registro");

    TwwFilterTexts &f = t.FilterDlg;
    f.FieldsLabel = QStringLiteral("Campos");
    f.FieldOrderLabel = QStringLiteral("Ordem ");
    f.OrderAlphabetic = QStringLiteral("Alfabético");
    f.OrderLogical = QStringLiteral("Lógico");
    f.AllFields = QStringLiteral("&Todos");
    f.SelectedFields = QStringLiteral("Selecionados");
    f.ByValue = QStringLiteral("Por valor");
    f.ByRange = QStringLiteral("Por faixa");
    f.FieldValue = QStringLiteral("Valor do campo");
    f.RangeStart = QStringLiteral("Valor Inicial");
    f.RangeEnd = QStringLiteral("Valor Final");
    f.SearchTypeLabel = QStringLiteral("TIpo de Seleção");
    f.ExactMatch = QStringLiteral("Pesquisa Exata");
    f.PartialMatchStart = QStringLiteral("Pesquisa Parcial do Início");
    f.PartialMatchAny = QStringLiteral("Pesquisa Parcial");
    f.CaseSensitive = QStringLiteral("Mainúsculas/minúsculas");
    f.NonMatching = QStringLiteral("Não Selecionados");
    f.BtnClearValue = QStringLiteral("Limpar");
    f.BtnClearStart = QStringLiteral("Limpar");
    f.BtnClearEnd = QStringLiteral("Limpar");
    f.BtnSummary = QStringLiteral("Sumário");
    f.BtnNewSearch = QStringLiteral("Nova seleção");
    f.SummaryField = QStringLiteral("Campo");
    f.SummaryMatchType = QStringLiteral("Tipo Seleção");
    f.SummaryValue = QStringLiteral("Valor");
    f.SummaryNot = QStringLiteral("NÃO");

    t.MsgNoMatch = QStringLiteral("Nenhuma ocorrência encontrada");
    t.MsgNoMoreMatches = QStringLiteral("Não há mais registros");
    t.MsgNoCriteria = QStringLiteral("Nenhum critério selecionado");
    t.MsgCancelChanges = QStringLiteral("Ignorar modificações?");
    t.MsgInvalidChars = QStringLiteral("Caracteres inválidos para o campo:");

    t.BtnOK = QStringLiteral("&OK");
    t.BtnCancel = QStringLiteral("Cancelar");
    t.ButtonGlyphs = true;

    t.YearLabel = QStringLiteral("Ano");
    t.YearPrompt = QStringLiteral("Digite um ano válido");
    return t;
}

TwwIntl::TwwIntl(QObject *owner)
    : QObject(owner)
{ }

TwwIntl::~TwwIntl()
{
    // Removed whether or not it was connected, so no dangling pointer is left for Intl() to read.
    connectedComponents().removeAll(this);
}

void TwwIntl::SetConnected(bool connected)
{
    // Setting the same state again changes nothing, so a component that is already connected keeps
    // its place instead of moving to the end.
    if (connected == m_connected)
        return;
    m_connected = connected;
    // Removed before it is appended, so a component is never in the list twice and a newly
    // connected one always goes to the end, where Intl() reads.
    connectedComponents().removeAll(this);
    if (connected)
        connectedComponents().append(this);
}

const TwwIntlTexts &Intl()
{
    static const TwwIntlTexts packDefaults;
    const QList<TwwIntl *> &list = connectedComponents();
    // The reference points into the component's Texts, so later edits to Texts show through, and
    // it is valid only as long as that component lives.
    return list.isEmpty() ? packDefaults : list.constLast()->Texts;
}

} // namespace ui
