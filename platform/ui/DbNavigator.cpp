/*
 * Builds a row of flat tool buttons, one per TNavigateBtn value, and routes each click through
 * Guard into BtnClick, which runs the matching move or edit on the linked data source's data set.
 * SetDataSource replaces the signal connections kept in m_connections so that data, scroll, state
 * and destruction notices of the source all call updateButtons. updateButtons recomputes every
 * button's enabled state from the data set's state and its Bof/Eof flags. BtnClick also calls
 * updateButtons itself before emitting Click.
 */
#include "platform/ui/DbNavigator.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace ui {

namespace {

// One button's object name, text and tooltip.
struct ButtonLook
{
    const char *name;
    const char16_t *glyph;
    const char16_t *hint;
};

// Indexed by TNavigateBtn in the constructor, so it needs exactly one row per enum value, in the
// enum's order.
constexpr ButtonLook kLooks[kNavigateButtonCount] = {
    {"nbFirst", u"|\u25C0", u"Primeiro registro"},
    {"nbPrior", u"\u25C0", u"Registro anterior"},
    {"nbNext", u"\u25B6", u"Próximo registro"},
    {"nbLast", u"\u25B6|", u"Último registro"},
    {"nbInsert", u"+", u"Incluir registro"},
    {"nbDelete", u"\u2212", u"Excluir registro"},
    {"nbEdit", u"\u270E", u"Alterar registro"},
    {"nbPost", u"\u2714", u"Gravar alterações"},
    {"nbCancel", u"\u2716", u"Cancelar alterações"},
    {"nbRefresh", u"\u21BB", u"Atualizar dados"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Button i serves TNavigateBtn(i); m_buttons and kLooks share that indexing.
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kLooks[i].name));
        b->setText(QString::fromUtf16(kLooks[i].glyph));
        b->setToolTip(QString::fromUtf16(kLooks[i].hint));
        // NoFocus keeps a click on a button from taking keyboard focus from the widget that holds
        // it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(26, 24);
        layout->addWidget(b);
        m_buttons[i] = b;
        const auto which = TNavigateBtn(i);
        // The enum value is captured by copy, so each button reports its own kind; Guard receives
        // whatever BtnClick throws instead of letting it leave the slot.
        connect(b, &QToolButton::clicked, this, [this, which] { Guard([&] { BtnClick(which); }); });
    }
    // With no data source yet, ds is null, Bof and Eof count as true, and every button starts
    // disabled.
    updateButtons();
}

void TDBNavigator::SetDataSource(TDataSource *dataSource)
{
    // The previous source's connections are dropped first, so a replaced source no longer
    // refreshes this navigator.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // m_link is a QPointer, which reads null once the source is destroyed; the destroyed
    // connection then lets the buttons be recomputed.
    m_link = dataSource;
    if (dataSource) {
        m_connections
            << connect(dataSource, &TDataSource::DataChanged, this, &TDBNavigator::updateButtons)
            << connect(dataSource, &TDataSource::Scrolled, this, &TDBNavigator::updateButtons)
            << connect(dataSource, &TDataSource::StateChanged, this, &TDBNavigator::updateButtons)
            << connect(dataSource, &QObject::destroyed, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

// isHidden rather than isVisible, so the answer reflects only SetVisibleButtons and not whether
// the navigator itself is on screen.
QList<TNavigateBtn> TDBNavigator::VisibleButtons() const
{
    QList<TNavigateBtn> shown;
    for (int i = 0; i < kNavigateButtonCount; ++i)
        if (!m_buttons[i]->isHidden())
            shown.append(TNavigateBtn(i));
    return shown;
}

void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons)
{
    SetVisibleButtons(QList<TNavigateBtn>(buttons));
}

// Each button is shown only if listed; duplicates do no harm and an empty list hides every button.
void TDBNavigator::SetVisibleButtons(const QList<TNavigateBtn> &buttons)
{
    for (int i = 0; i < kNavigateButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(TNavigateBtn(i)));
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    // A click does nothing without a source, with an inactive source, or when the source has no
    // data set.
    db::TDataSet *ds = m_link && m_link->IsActive() ? m_link->DataSet() : nullptr;
    if (!ds)
        return;
    switch (button) {
    case nbFirst:
        ds->First();
        break;
    case nbPrior:
        ds->Prior();
        break;
    case nbNext:
        ds->Next();
        break;
    case nbLast:
        ds->Last();
        break;
    case nbInsert:
        ds->Insert();
        break;
    case nbDelete:
        // With m_confirmDelete off the delete runs at once; otherwise only a Yes in the
        // confirmation box deletes.
        if (!m_confirmDelete || Confirm(QStringLiteral("Excluir o registro?")))
            ds->Delete();
        break;
    case nbEdit:
        ds->Edit();
        break;
    case nbPost:
        ds->Post();
        break;
    case nbCancel:
        ds->Cancel();
        break;
    case nbRefresh:
        ds->Refresh();
        break;
    }
    // The data set's signals may be held back (controls disabled).
    updateButtons();
    // Emitted only after the action returned; if the action threw, neither the refresh nor this
    // signal happens.
    emit Click(button);
}

void TDBNavigator::updateButtons()
{
    // Example: an open, empty data set in browse mode has Bof and Eof both true, so the four
    // moves, Delete and Edit are off, Post and Cancel are off as it is not editing, and Insert and
    // Refresh stay on.
    db::TDataSet *ds = m_link && m_link->IsActive() ? m_link->DataSet() : nullptr;
    const bool browsing = ds && ds->State() == db::dsBrowse;
    const bool editing = ds && (ds->State() == db::dsEdit || ds->State() == db::dsInsert);
    const bool bof = !ds || ds->Bof();
    const bool eof = !ds || ds->Eof();
    m_buttons[nbFirst]->setEnabled(ds && !bof);
    m_buttons[nbPrior]->setEnabled(ds && !bof);
    m_buttons[nbNext]->setEnabled(ds && !eof);
    m_buttons[nbLast]->setEnabled(ds && !eof);
    m_buttons[nbInsert]->setEnabled(browsing);
    m_buttons[nbDelete]->setEnabled(browsing && !(bof && eof));
    m_buttons[nbEdit]->setEnabled(browsing && !(bof && eof));
    m_buttons[nbPost]->setEnabled(editing);
    m_buttons[nbCancel]->setEnabled(editing);
    m_buttons[nbRefresh]->setEnabled(browsing);
}

} // namespace ui
