/*
 * Radio buttons rebuilt from m_items into a grid, with m_itemIndex as the record of the choice.
 * Button ids equal item indices, so a click maps straight to the index, and Click is emitted only
 * when the index really changes. SetItems and SetColumns rebuild every button, checking the kept
 * index again.
 */
#include "platform/ui/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

namespace ui {

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent)
    , m_grid(new QGridLayout(this))
{
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicking the already checked button emits nothing.
        if (id == m_itemIndex)
            return;
        m_itemIndex = id;
        emit Click();
    });
}

void TRadioGroup::SetItems(const QStringList &items)
{
    m_items = items;
    // An index still in range is kept, even if the item at it is a different text now.
    if (m_itemIndex >= m_items.size())
        m_itemIndex = -1;
    rebuild();
}

void TRadioGroup::SetColumns(int columns)
{
    m_columns = qMax(1, columns);
    rebuild();
}

void TRadioGroup::SetItemIndex(int index)
{
    // Any index out of range means no choice.
    if (index < -1 || index >= m_items.size())
        index = -1;
    if (index == m_itemIndex)
        return;
    m_itemIndex = index;
    if (index < 0) {
        // An exclusive group never unchecks its last button by itself.
        m_group.setExclusive(false);
        for (auto *b : m_group.buttons())
            b->setChecked(false);
        m_group.setExclusive(true);
    } else if (auto *b = m_group.button(index)) {
        b->setChecked(true);
    }
    emit Click();
}

QRadioButton *TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group.button(index));
}

void TRadioGroup::rebuild()
{
    for (auto *b : m_group.buttons()) {
        m_group.removeButton(b);
        delete b;
    }
    // Items run down each column first, as the classic radio group lays
    // them out.
    const int n = int(m_items.size());
    // Rows round up so all items fit: 5 items in 2 columns give 3 rows, and item 3 goes to row 0
    // of column 1.
    const int rows = (n + m_columns - 1) / qMax(1, m_columns);
    for (int i = 0; i < n; ++i) {
        auto *b = new QRadioButton(m_items.at(i), this);
        // Each button is named after the group's object name and its index.
        b->setObjectName(QStringLiteral("%1_item%2").arg(objectName()).arg(i));
        m_group.addButton(b, i);
        m_grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
        // Checking in code does not emit idClicked, so a rebuild emits no Click.
        if (i == m_itemIndex)
            b->setChecked(true);
    }
}

} // namespace ui
