/*
 * Wraps QListWidget with index-based calls and a ClickCheck signal for check marks the operator
 * changes. Insert and SetChecked raise m_settingCheck around their own setCheckState calls, so the
 * itemChanged connection made in the constructor ignores those changes. Other item changes reach
 * ClickCheck with the item's row. Calls given an index out of range do nothing, or return an empty
 * or false result.
 */
#include "platform/ui/CheckListBox.h"

namespace ui {

TCheckListBox::TCheckListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_settingCheck)
            emit ClickCheck(row(item));
    });
}

int TCheckListBox::Add(const QString &text)
{
    Insert(count(), text);
    return count() - 1;
}

void TCheckListBox::Insert(int index, const QString &text)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    m_settingCheck = true;
    item->setCheckState(Qt::Unchecked);
    // The index is clamped: -3 inserts at 0, and 99 on a four-entry list appends at 4.
    insertItem(qBound(0, index, count()), item);
    m_settingCheck = false;
}

void TCheckListBox::Delete(int index)
{
    // takeItem hands the item back without freeing it, so it is deleted here. An index out of
    // range is ignored.
    if (index >= 0 && index < count())
        delete takeItem(index);
}

QString TCheckListBox::Item(int index) const
{
    const QListWidgetItem *it = item(index);
    // item() is null for an index out of range, which gives an empty text.
    return it ? it->text() : QString();
}

QStringList TCheckListBox::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

bool TCheckListBox::Checked(int index) const
{
    const QListWidgetItem *it = item(index);
    return it && it->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked)
{
    QListWidgetItem *it = item(index);
    if (!it)
        return;
    // Keeps this programmatic change from being reported as the operator's click.
    m_settingCheck = true;
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_settingCheck = false;
}

int TCheckListBox::CheckedCount() const
{
    int n = 0;
    for (int i = 0; i < count(); ++i)
        n += Checked(i) ? 1 : 0;
    return n;
}

} // namespace ui
