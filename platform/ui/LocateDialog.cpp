/*
 * Finds a row of a data set whose chosen field matches a typed value, either directly through
 * FindFirst and FindNext or through a modal dialog that edits the same settings. The dialog loads
 * the component's settings into its controls when it is built, writes them back before each search
 * and remembers whether any search succeeded, so Execute can report it. find walks the rows with
 * FieldMatches while the data set's controls are disabled, and goes back to the starting bookmark
 * when nothing is found or an exception escapes. SortedFields supplies the list of fields offered.
 */
#include "platform/ui/LocateDialog.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/GridPack.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Intl.h"
#include "platform/ui/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

// ------------------------------------------------------------ shared parts

QList<db::TField *> SortedFields(const db::TDataSet *dataSet, TwwFieldSortType sort)
{
    QList<db::TField *> fields;
    if (!dataSet)
        return fields;
    fields = dataSet->Fields();
    // stable_sort keeps the data set's order among fields with equal labels; fsSortByFieldNo
    // returns that order unchanged.
    if (sort == fsSortByFieldName)
        std::stable_sort(fields.begin(), fields.end(), [](db::TField *a, db::TField *b) {
            return a->DisplayLabel().localeAwareCompare(b->DisplayLabel()) < 0;
        });
    return fields;
}

bool FieldMatches(const db::TField *field, const QString &value, const QVariant &typed,
    TwwMatchType matchType, bool caseSensitive)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Text fields compare their stored string, and the match type picks equality, prefix or
    // substring.
    if (gridpack::IsText(field)) {
        const QString s = field->AsString();
        switch (matchType) {
        case mtExactMatch:
            return s.compare(value, cs) == 0;
        case mtPartialMatchStart:
            return s.startsWith(value, cs);
        case mtPartialMatchAny:
            return s.contains(value, cs);
        }
        // Reached only with a match type outside the three enumerators.
        return false;
    }
    // An exact match on a field that is not a text compares the stored value with the value
    // already converted to the field's type, not with any text.
    if (matchType == mtExactMatch) {
        const QVariant v = field->Value();
        const bool null = !v.isValid() || v.isNull();
        // An empty typed value matches only a null field, and a non-empty one never matches a null
        // field.
        if (!typed.isValid() || typed.isNull())
            return null;
        if (null)
            return false;
        switch (field->DataType()) {
        case db::ftCurrency:
            return v.value<Currency>() == typed.value<Currency>();
        case db::ftDateTime:
            // A date alone matches any time of that day.
            return typed.typeId() == QMetaType::QDate ? v.toDateTime().date() == typed.toDate()
                                                      : v.toDateTime() == typed.toDateTime();
        default:
            return v == typed;
        }
    }
    // Partial matches on fields that are not texts compare with the displayed text, so the display
    // format decides what a prefix or substring can hit.
    const QString shown = field->DisplayText();
    return matchType == mtPartialMatchStart ? shown.startsWith(value, cs)
                                            : shown.contains(value, cs);
}

// ---------------------------------------------------------------- component

TwwLocateDialog::TwwLocateDialog(QObject *owner)
    : QObject(owner)
{ }

// When a data source is set, its data set is used even if a data set was also given directly.
db::TDataSet *TwwLocateDialog::DataSet() const
{
    if (m_dataSource)
        return m_dataSource->DataSet();
    return m_dataSet.data();
}

bool TwwLocateDialog::Execute()
{
    gridpack::RequireOpen(DataSet());
    // The dialog lives on the stack for the modal run only; the component keeps the settings it
    // wrote back.
    TwwLocateDlg dialog(this, gridpack::OwnerWindow(this));
    dialog.ShowModal();
    // True if any search succeeded while the dialog was open, even when a later one failed.
    return dialog.FoundAny();
}

bool TwwLocateDialog::FindFirst()
{
    return find(true);
}

bool TwwLocateDialog::FindNext()
{
    return find(false);
}

bool TwwLocateDialog::find(bool fromFirst)
{
    db::TDataSet *ds = DataSet();
    gridpack::RequireOpen(ds);
    db::TField *field = gridpack::RequireField(ds, m_searchField);
    // The conversion runs before any row moves, so if it throws, the current row is untouched; for
    // texts and partial matches typed stays invalid and is not read.
    const QVariant typed = !gridpack::IsText(field) && m_matchType == mtExactMatch
        ? gridpack::TypedValue(field, m_fieldValue)
        : QVariant();
    const auto matches
        = [&] { return FieldMatches(field, m_fieldValue, typed, m_matchType, m_caseSensitive); };

    bool found = false;
    bool anyElsewhere = false;
    // On an empty data set found stays false and anyElsewhere stays false, so the "no match"
    // message is shown.
    if (!ds->IsEmpty()) {
        // Walked with the controls still, so the grid does not repaint at
        // every row; the row comes back when nothing is found.
        const db::TBookmark start = ds->GetBookmark();
        gridpack::ControlsDisabled still(ds);
        try {
            // FindFirst tests the first row itself, while FindNext starts with Next and never
            // tests the current row: from row 3 of 5 it tests rows 4 and 5, then stops at Eof.
            if (fromFirst) {
                ds->First();
                found = matches();
            }
            while (!found) {
                ds->Next();
                if (ds->Eof())
                    break;
                found = matches();
            }
            // This second pass runs only when FindNext fails and messages are on. It scans from
            // the first row up to and including the start row, so a match at or before the start
            // gives "no more matches" rather than "no match".
            if (!found && !fromFirst && m_showMessages) {
                // Tell "nothing further" from "nothing at all".
                ds->First();
                for (;;) {
                    if (matches()) {
                        anyElsewhere = true;
                        break;
                    }
                    // The start bookmark bounds the scan, because rows after it were already
                    // tested by the first pass; the Eof check ends the loop if the start is never
                    // met.
                    if (ds->GetBookmark() == start)
                        break;
                    ds->Next();
                    if (ds->Eof())
                        break;
                }
            }
            if (!found)
                ds->GotoBookmark(start);
        } catch (...) {
            // After an exception the start row is restored only while its bookmark is still valid,
            // and the exception is then rethrown.
            if (!found && ds->BookmarkValid(start))
                ds->GotoBookmark(start);
            throw;
        }
    }
    // `still` has gone out of scope here, so the controls are enabled again before the message
    // appears.
    if (!found && m_showMessages)
        MessageDlg(
            anyElsewhere ? Intl().MsgNoMoreMatches : Intl().MsgNoMatch, Icon::Information, btOk);
    return found;
}

// ------------------------------------------------------------------- dialog

TwwLocateDlg::TwwLocateDlg(TwwLocateDialog *owner, QWidget *parent)
    : TForm(parent)
    , m_owner(owner)
{
    // Every control takes its starting value from the owner, so the dialog reopens with the
    // operator's last choices.
    const TwwLocateTexts &t = Intl().LocateDlg;
    setObjectName(QStringLiteral("wwLocateDlg"));
    SetCaption(owner->Caption());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    FieldValueGroup = new QGroupBox(t.FieldValueLabel, this);
    FieldValueGroup->setObjectName(QStringLiteral("FieldValueGroup"));
    FieldValueGroup->setToolTip(t.FieldValueHint);
    SearchValue = new QLineEdit(FieldValueGroup);
    SearchValue->setObjectName(QStringLiteral("SearchValue"));
    SearchValue->setToolTip(t.FieldValueHint);
    SearchValue->setText(owner->FieldValue());
    auto *valueLayout = new QVBoxLayout(FieldValueGroup);
    valueLayout->addWidget(SearchValue);

    SearchTypeGroup = new TRadioGroup(this);
    SearchTypeGroup->setObjectName(QStringLiteral("SearchTypeGroup"));
    SearchTypeGroup->SetCaption(t.SearchTypeLabel);
    SearchTypeGroup->SetItems({t.ExactMatch, t.PartialMatchStart, t.PartialMatchAny});
    SearchTypeGroup->Button(mtExactMatch)->setToolTip(t.ExactMatchHint);
    SearchTypeGroup->Button(mtPartialMatchStart)->setToolTip(t.PartialMatchStartHint);
    SearchTypeGroup->Button(mtPartialMatchAny)->setToolTip(t.PartialMatchAnyHint);
    SearchTypeGroup->SetItemIndex(owner->MatchType());

    FieldsGroup = new QGroupBox(t.FieldsLabel, this);
    FieldsGroup->setObjectName(QStringLiteral("FieldsGroup"));
    FieldsGroup->setToolTip(t.FieldsHint);
    FieldNameComboBox = new QComboBox(FieldsGroup);
    FieldNameComboBox->setObjectName(QStringLiteral("FieldNameComboBox"));
    FieldNameComboBox->setToolTip(t.FieldsHint);
    FieldNameComboBox->setMinimumContentsLength(18);
    // Each item shows the field's label and stores its field name, and takeSettings writes that
    // name back.
    for (db::TField *f : SortedFields(owner->DataSet(), owner->SortFields()))
        FieldNameComboBox->addItem(f->DisplayLabel(), f->FieldName());
    // The stored name is matched without regard to case; if several items match, the last one
    // wins, and with no match the first item is selected.
    int current = -1;
    for (int i = 0; i < FieldNameComboBox->count(); ++i)
        if (FieldNameComboBox->itemData(i).toString().compare(
                owner->SearchField(), Qt::CaseInsensitive)
            == 0)
            current = i;
    FieldNameComboBox->setCurrentIndex(current >= 0 ? current : 0);
    CaseSensitiveCheckBox = new QCheckBox(t.CaseSensitive, FieldsGroup);
    CaseSensitiveCheckBox->setObjectName(QStringLiteral("CaseSensitiveCheckBox"));
    CaseSensitiveCheckBox->setToolTip(t.CaseSensitiveHint);
    CaseSensitiveCheckBox->setChecked(owner->CaseSensitive());
    auto *fieldsLayout = new QVBoxLayout(FieldsGroup);
    fieldsLayout->addWidget(FieldNameComboBox);
    fieldsLayout->addStretch(1);
    fieldsLayout->addWidget(CaseSensitiveCheckBox);

    FirstButton = new QPushButton(t.BtnFirst, this);
    FirstButton->setObjectName(QStringLiteral("FirstButton"));
    FirstButton->setToolTip(t.BtnFirstHint);
    NextButton = new QPushButton(t.BtnNext, this);
    NextButton->setObjectName(QStringLiteral("NextButton"));
    NextButton->setToolTip(t.BtnNextHint);
    CancelButton = new QPushButton(t.BtnCancel, this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // With autoDefault off, a focused button does not take over Enter, so Enter presses only the
    // button chosen below.
    for (QPushButton *b : {FirstButton, NextButton, CancelButton}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    QPushButton *byDefault = owner->DefaultButton() == dbFindFirst ? FirstButton : NextButton;
    byDefault->setDefault(true);
    SetDefaultButton(byDefault);
    SetCancelButton(CancelButton);

    auto *grid = new QGridLayout;
    grid->addWidget(FieldValueGroup, 0, 0, 1, 2);
    grid->addWidget(SearchTypeGroup, 1, 0);
    grid->addWidget(FieldsGroup, 1, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(FirstButton);
    buttons->addWidget(NextButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    // Tab goes from the field list to the value and then into the match-type buttons.
    setTabOrder(FieldNameComboBox, SearchValue);
    setTabOrder(SearchValue, SearchTypeGroup->Button(0));

    On(FirstButton, &QPushButton::clicked, this, &TwwLocateDlg::FirstButtonClick);
    On(NextButton, &QPushButton::clicked, this, &TwwLocateDlg::NextButtonClick);
    On(CancelButton, &QPushButton::clicked, this, &TwwLocateDlg::CancelButtonClick);
}

// OnInitDialog runs after the focus and selection are set, so its handler can override them.
void TwwLocateDlg::FormShow()
{
    // The field list has the focus unless the window's handler moves it.
    SetActiveControl(FieldNameComboBox);
    SearchValue->selectAll();
    if (m_owner->OnInitDialog)
        m_owner->OnInitDialog(this);
}

void TwwLocateDlg::takeSettings()
{
    m_owner->SetSearchField(FieldNameComboBox->currentData().toString());
    m_owner->SetFieldValue(SearchValue->text());
    // qMax maps an index of -1 (no radio checked) to an exact match.
    m_owner->SetMatchType(TwwMatchType(qMax(0, SearchTypeGroup->ItemIndex())));
    m_owner->SetCaseSensitive(CaseSensitiveCheckBox->isChecked());
}

void TwwLocateDlg::found(bool ok)
{
    // A failed search changes nothing here, because any message was already shown by find.
    if (!ok)
        return;
    // The row moved: there is nothing left to cancel.
    m_foundAny = true;
    CancelButton->setText(Intl().LocateDlg.BtnClose);
}

void TwwLocateDlg::FirstButtonClick()
{
    takeSettings();
    found(m_owner->FindFirst());
}

void TwwLocateDlg::NextButtonClick()
{
    takeSettings();
    found(m_owner->FindNext());
}

void TwwLocateDlg::CancelButtonClick()
{
    // The dialog closes with mrOk once a row has been found, because the row has already moved.
    SetModalResult(m_foundAny ? mrOk : mrCancel);
}

} // namespace ui
