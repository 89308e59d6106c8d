#pragma once
// The grid pack's locate dialog: a component a list window holds, pointed
// at a data source. Execute shows a modal dialog where the operator picks a
// field, types a value and finds the first or the next row holding it; the
// data set's current row moves to each row found, so the grid behind the
// dialog follows. Its texts are those of the localisation component in
// force (Intl.h).
#include "platform/ui/Form.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace db {
class TDataSet;
class TField;
} // namespace db

namespace ui {

class TDataSource;
class TRadioGroup;

// How a typed value matches a field's text. Fields that are not texts
// match their value exactly (a partial match compares with the text they
// show: dates as dd/mm/yyyy, money with a comma).
enum TwwMatchType {
    mtExactMatch,
    mtPartialMatchStart,
    mtPartialMatchAny,
};

// Order of the fields offered: as the data set holds them, or by the name
// shown.
enum TwwFieldSortType {
    fsSortByFieldNo,
    fsSortByFieldName,
};

enum TwwDefaultButton {
    dbFindFirst,
    dbFindNext,
};

// The fields of a data set in the order asked for.
QList<db::TField *> SortedFields(const db::TDataSet *dataSet, TwwFieldSortType sort);

// True when `field`'s value in the current row matches `value`; `typed` is
// the value already converted to the field's type for an exact match of a
// field that is not a text (see TwwLocateDialog).
bool FieldMatches(const db::TField *field, const QString &value, const QVariant &typed,
    TwwMatchType matchType, bool caseSensitive);

class TwwLocateDlg;
using TwwLocateInitEvent = std::function<void(TwwLocateDlg *dialog)>;

class TwwLocateDialog : public QObject
{
    Q_OBJECT
public:
    explicit TwwLocateDialog(QObject *owner = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }

    // The data set searched: the data source's, or one given directly.
    TDataSource *DataSource() const { return m_dataSource.data(); }
    void SetDataSource(TDataSource *dataSource) { m_dataSource = dataSource; }
    db::TDataSet *DataSet() const;
    void SetDataSet(db::TDataSet *dataSet) { m_dataSet = dataSet; }

    // What is searched; the dialog shows these and keeps what the operator
    // chose for the next time.
    QString SearchField() const { return m_searchField; }
    void SetSearchField(const QString &fieldName) { m_searchField = fieldName; }
    QString FieldValue() const { return m_fieldValue; }
    void SetFieldValue(const QString &value) { m_fieldValue = value; }
    TwwMatchType MatchType() const { return m_matchType; }
    void SetMatchType(TwwMatchType matchType) { m_matchType = matchType; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool on) { m_caseSensitive = on; }

    TwwFieldSortType SortFields() const { return m_sortFields; }
    void SetSortFields(TwwFieldSortType sort) { m_sortFields = sort; }
    // Button Enter presses in the dialog.
    TwwDefaultButton DefaultButton() const { return m_defaultButton; }
    void SetDefaultButton(TwwDefaultButton button) { m_defaultButton = button; }
    // The dialog tells when nothing (more) is found.
    bool ShowMessages() const { return m_showMessages; }
    void SetShowMessages(bool on) { m_showMessages = on; }

    // Runs when the dialog has just been shown (a window puts the focus on
    // the value edit here).
    TwwLocateInitEvent OnInitDialog;

    // Shows the dialog modally; true when a row was found while it was open.
    bool Execute();

    // Searches without the dialog, with the settings above. FindFirst looks
    // from the first row, FindNext from the row after the current one; the
    // row found becomes current, else the current row stays. The messages
    // ("no match" / "no more records") are shown when ShowMessages is on.
    // A value that a field which is not a text cannot hold raises the
    // invalid-characters error.
    bool FindFirst();
    bool FindNext();

private:
    bool find(bool fromFirst);

    QString m_caption;
    QPointer<TDataSource> m_dataSource;
    QPointer<db::TDataSet> m_dataSet;
    QString m_searchField;
    QString m_fieldValue;
    TwwMatchType m_matchType = mtPartialMatchStart;
    bool m_caseSensitive = false;
    TwwFieldSortType m_sortFields = fsSortByFieldName;
    TwwDefaultButton m_defaultButton = dbFindNext;
    bool m_showMessages = true;
};

// The dialog window of TwwLocateDialog (modal hooks name this class).
class TwwLocateDlg : public TForm
{
    Q_OBJECT
public:
    explicit TwwLocateDlg(TwwLocateDialog *owner, QWidget *parent = nullptr);

    TwwLocateDialog *LocateDialog() const { return m_owner; }

    QGroupBox *FieldValueGroup = nullptr;
    QLineEdit *SearchValue = nullptr;
    QGroupBox *FieldsGroup = nullptr;
    QComboBox *FieldNameComboBox = nullptr;
    TRadioGroup *SearchTypeGroup = nullptr;
    QCheckBox *CaseSensitiveCheckBox = nullptr;
    QPushButton *FirstButton = nullptr;
    QPushButton *NextButton = nullptr;
    QPushButton *CancelButton = nullptr;

    // A row was found since the dialog opened (the cancel button reads
    // "close" from then on).
    bool FoundAny() const { return m_foundAny; }

    void FirstButtonClick();
    void NextButtonClick();
    void CancelButtonClick();

protected:
    void FormShow() override;

private:
    void takeSettings();
    void found(bool ok);

    TwwLocateDialog *m_owner;
    bool m_foundAny = false;
};

} // namespace ui
