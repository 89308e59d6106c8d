#pragma once
// List of entries, each with a check mark the operator can set (click on
// the box or Space).
#include <QListWidget>

namespace ui {

class TCheckListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TCheckListBox(QWidget *parent = nullptr);

    int Count() const { return count(); }
    // Adds an unchecked entry at the end; returns its index.
    int Add(const QString &text);
    void Insert(int index, const QString &text);
    void Delete(int index);
    void Clear() { clear(); }
    QString Item(int index) const;
    QStringList Items() const;

    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    int CheckedCount() const;

    // The selected entry (-1: none).
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }

signals:
    // The operator changed the mark of `index`.
    void ClickCheck(int index);

private:
    bool m_settingCheck = false;
};

} // namespace ui
