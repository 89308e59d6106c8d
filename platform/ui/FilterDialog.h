#pragma once
// The grid pack's filter dialog: a component a list window holds, pointed
// at a data source. Execute shows a modal dialog where the operator gives
// criteria field by field (a value, or a range from a start to an end
// value), optionally asking for the rows that do NOT match; OK writes them
// as the data set's filter text (field names, comparisons, like with %,
// "and", "not", quoted texts with doubled quotes, dates month/day/year)
// and switches filtering on. The criteria stay with the component for the
// next time, as long as the filter they made is still the one in force.
#include "platform/ui/LocateDialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace ui {

// How a field without criteria starts: by value, by range, or chosen by
// its type (texts by value, numbers and dates by range).
enum TwwFilterBy {
    fbSmartFilter,
    fbByValue,
    fbByRange,
};

// What the operator gave for one field.
struct TwwFieldCriteria
{
    QString FieldName;
    bool ByRange = false;
    QString Value; // by value
    QString MinValue; // by range; either end may be empty
    QString MaxValue;
    TwwMatchType MatchType = mtPartialMatchStart; // texts by value
    bool CaseSensitive = false; // texts
    bool NonMatching = false; // rows that do not match

    // Nothing to filter on in the chosen mode.
    bool IsEmpty() const;
    bool operator==(const TwwFieldCriteria &) const = default;
};

class TwwFilterDialog : public QObject
{
    Q_OBJECT
public:
    explicit TwwFilterDialog(QObject *owner = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }

    TDataSource *DataSource() const { return m_dataSource.data(); }
    void SetDataSource(TDataSource *dataSource) { m_dataSource = dataSource; }
    db::TDataSet *DataSet() const;
    void SetDataSet(db::TDataSet *dataSet) { m_dataSet = dataSet; }

    // The field selected when the dialog opens.
    QString DefaultField() const { return m_defaultField; }
    void SetDefaultField(const QString &fieldName) { m_defaultField = fieldName; }
    TwwMatchType DefaultMatchType() const { return m_defaultMatchType; }
    void SetDefaultMatchType(TwwMatchType matchType) { m_defaultMatchType = matchType; }
    TwwFilterBy DefaultFilterBy() const { return m_defaultFilterBy; }
    void SetDefaultFilterBy(TwwFilterBy filterBy) { m_defaultFilterBy = filterBy; }
    TwwFieldSortType SortFields() const { return m_sortFields; }
    void SetSortFields(TwwFieldSortType sort) { m_sortFields = sort; }

    // ---- criteria ----
    // The criteria of a field: those given, else a fresh one with the
    // defaults above.
    TwwFieldCriteria Criteria(const QString &fieldName) const;
    void SetCriteria(const TwwFieldCriteria &criteria);
    // Criteria that filter, in the data set's field order.
    QList<TwwFieldCriteria> ActiveCriteria() const;
    void ClearCriteria();

    // The filter text of the criteria (empty when none filters). A value a
    // field which is not a text cannot hold raises the invalid-characters
    // error naming the field.
    QString FilterText() const;
    // Writes the filter text into the data set and switches filtering on
    // (off, with an empty text, when no criteria filter). A text the data
    // set refuses leaves its former filter in force.
    void ApplyFilter();

    // The summary's lines: field, kind of selection ("NÃO" first for the
    // non-matching rows), value.
    QList<QStringList> Summary() const;

    // Shows the dialog modally; true when the operator pressed OK.
    bool Execute();

    // Filter text and summary of any list of criteria on `dataSet`.
    static QString FilterTextOf(const db::TDataSet *dataSet, const QList<TwwFieldCriteria> &list);
    static QList<QStringList> SummaryOf(
        const db::TDataSet *dataSet, const QList<TwwFieldCriteria> &list);

private:
    friend class TwwFilterDlg;
    TwwFieldCriteria freshCriteria(const QString &fieldName) const;

    QString m_caption;
    QPointer<TDataSource> m_dataSource;
    QPointer<db::TDataSet> m_dataSet;
    QString m_defaultField;
    TwwMatchType m_defaultMatchType = mtPartialMatchStart;
    TwwFilterBy m_defaultFilterBy = fbSmartFilter;
    TwwFieldSortType m_sortFields = fsSortByFieldNo;
    QList<TwwFieldCriteria> m_criteria;
    QString m_appliedFilter; // the text ApplyFilter last wrote
};

// The dialog window of TwwFilterDialog (modal hooks name this class).
class TwwFilterDlg : public TForm
{
    Q_OBJECT
public:
    explicit TwwFilterDlg(TwwFilterDialog *owner, QWidget *parent = nullptr);

    TwwFilterDialog *FilterDialog() const { return m_owner; }

    QLabel *FieldsLabel = nullptr;
    QListWidget *FieldsListBox = nullptr;
    QRadioButton *AllFieldsButton = nullptr;
    QRadioButton *SelectedFieldsButton = nullptr;
    TRadioGroup *FieldOrderGroup = nullptr;
    TRadioGroup *SearchTypeGroup = nullptr;
    QCheckBox *CaseSensitiveCheckBox = nullptr;
    QCheckBox *NonMatchingCheckBox = nullptr;
    QRadioButton *ByValueButton = nullptr;
    QRadioButton *ByRangeButton = nullptr;
    QLabel *FieldValueLabel = nullptr;
    QLineEdit *FieldValueEdit = nullptr;
    QPushButton *BtnClearValue = nullptr;
    QLabel *MinValueLabel = nullptr;
    QLineEdit *MinValueEdit = nullptr;
    QPushButton *BtnClearStart = nullptr;
    QLabel *MaxValueLabel = nullptr;
    QLineEdit *MaxValueEdit = nullptr;
    QPushButton *BtnClearEnd = nullptr;
    QStackedWidget *Pages = nullptr; // criteria, summary
    QTreeWidget *SummaryList = nullptr;
    QPushButton *BtnSummary = nullptr;
    QPushButton *BtnNewSearch = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

    // Selects a field of the list by its name (false when it is not listed).
    bool SelectField(const QString &fieldName);
    // The field whose criteria the dialog shows.
    QString CurrentField() const { return m_current; }
    // The criteria as edited so far (not yet applied).
    const QList<TwwFieldCriteria> &Working() const { return m_work; }
    bool SummaryShown() const;

    void BtnSummaryClick();
    void BtnNewSearchClick();
    void BtnOKClick();
    void BtnCancelClick();

private:
    void fillFields();
    void showCriteria();
    void storeCriteria();
    void markFields();
    void enableControls();

    TwwFilterDialog *m_owner;
    QList<TwwFieldCriteria> m_work;
    QString m_current;
    bool m_loading = false;
};

} // namespace ui
