#pragma once
// Navigator: a row of buttons that move through and edit the data set of
// a data source. Buttons enable themselves from the data set's state
// (first/prior off at the beginning, next/last off at the end, post and
// cancel only while editing).
#include "platform/ui/DbDataSource.h"

#include <QWidget>
#include <initializer_list>

class QToolButton;

namespace ui {

enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
};
constexpr int kNavigateButtonCount = nbRefresh + 1;

class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_link.data(); }
    void SetDataSource(TDataSource *dataSource);

    // Buttons shown, in the fixed order of TNavigateBtn (all by default).
    QList<TNavigateBtn> VisibleButtons() const;
    void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
    void SetVisibleButtons(const QList<TNavigateBtn> &buttons);

    // Asks "Excluir o registro?" before a delete (on by default).
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool on) { m_confirmDelete = on; }

    QToolButton *Button(TNavigateBtn button) const { return m_buttons[button]; }
    // What a click on the button does; errors go to the caller.
    void BtnClick(TNavigateBtn button);

signals:
    // After a button's action ran.
    void Click(ui::TNavigateBtn button);

private:
    void updateButtons();

    QPointer<TDataSource> m_link;
    QList<QMetaObject::Connection> m_connections;
    QToolButton *m_buttons[kNavigateButtonCount];
    bool m_confirmDelete = true;
};

} // namespace ui
