#pragma once
// Titled group of mutually exclusive choices laid out in columns.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QGridLayout;
class QRadioButton;

namespace ui {

class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QString Caption() const { return title(); }
    void SetCaption(const QString &caption) { setTitle(caption); }

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList &items);

    int Columns() const { return m_columns; }
    void SetColumns(int columns);

    // The chosen item (-1: none).
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);

    QRadioButton *Button(int index) const;

signals:
    // The choice changed, by the operator or by SetItemIndex.
    void Click();

private:
    void rebuild();

    QStringList m_items;
    int m_columns = 1;
    int m_itemIndex = -1;
    QButtonGroup m_group;
    QGridLayout *m_grid;
};

} // namespace ui
