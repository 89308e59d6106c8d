/*
 * TwwFilterDialog keeps one TwwFieldCriteria per field, matched by name without regard to case,
 * and turns those that are not empty into a filter expression for the data set: each field's
 * condition in parentheses, or in not (...), joined by and. Text fields compare as strings with
 * equality or like; other fields through literals of their typed values. Execute first drops the
 * stored criteria when the data set's filter no longer equals the one last applied, then shows
 * TwwFilterDlg, which edits a copy of them in m_work and writes every control change back into
 * that copy. Only BtnOKClick moves m_work into the owner and calls ApplyFilter, restoring the
 * former criteria if that throws.
 */
#include "platform/ui/FilterDialog.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DbDataSource.h"
#include "platform/ui/GridPack.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Intl.h"
#include "platform/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// Names are compared without regard to case everywhere, so criteria stored under one spelling are
// found under another.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const TwwFieldCriteria *findIn(const QList<TwwFieldCriteria> &list, const QString &fieldName)
{
    for (const TwwFieldCriteria &c : list)
        if (sameName(c.FieldName, fieldName))
            return &c;
    return nullptr;
}

// Replaces the entry with the same name or appends one, so a list filled only through here holds
// at most one entry per name.
void storeIn(QList<TwwFieldCriteria> &list, const TwwFieldCriteria &criteria)
{
    for (TwwFieldCriteria &c : list)
        if (sameName(c.FieldName, criteria.FieldName)) {
            c = criteria;
            return;
        }
    list.append(criteria);
}

// ---- the filter language ----

bool isFilterWord(const QString &name)
{
    // Reserved words of the filter expression, compared in lower case; a field named like one of
    // them gets brackets.
    static const QStringList words = {QStringLiteral("and"), QStringLiteral("or"),
        QStringLiteral("not"), QStringLiteral("like"), QStringLiteral("is"), QStringLiteral("in"),
        QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"),
        QStringLiteral("upper"), QStringLiteral("lower")};
    return words.contains(name.toLower());
}

// A field name as the filter language reads it: bare when it is a plain
// name, in brackets otherwise.
QString fieldRef(const QString &name)
{
    // Example: Total stays bare, while Unit Price (a space) and Like (a reserved word) become
    // [Unit Price] and [Like].
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch() && !isFilterWord(name))
        return name;
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// A text in quotes, its own quotes doubled, so no value can end the
// literal early.
QString quoted(const QString &text)
{
    QString t = text;
    // Example: O'Brien becomes 'O''Brien'.
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// A typed value (already converted to the field's type) as a literal.
QString literal(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // Month first, as the data set's filter reads dates.
        return QStringLiteral("'%1/%2/%3'").arg(d.month()).arg(d.day()).arg(d.year());
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        // The hour has no leading zero and runs from 0 to 23, so midnight is written 0:00:00.
        return QStringLiteral("'%1/%2/%3 %4'")
            .arg(t.date().month())
            .arg(t.date().day())
            .arg(t.date().year())
            .arg(t.time().toString(QStringLiteral("H:mm:ss")));
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits let the literal read back as the same double.
        return QString::number(v.toDouble(), 'g', 17);
    default:
        break;
    }
    // Currency is tested after the switch because its type id is not one of the fixed QMetaType
    // cases.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().ToString(4);
    // Any other value is written as an integer.
    return QString::number(v.toLongLong());
}

QString textCondition(const db::TField *field, const TwwFieldCriteria &c)
{
    // Without case sensitivity both sides are upper-cased: the field through upper() in the
    // expression, the value here. Example: partial match at start for sil on Name gives
    // upper(Name) like 'SIL%'.
    const bool ci = !c.CaseSensitive;
    const QString name = fieldRef(field->FieldName());
    const QString lhs = ci ? QStringLiteral("upper(%1)").arg(name) : name;
    const auto value = [&](const QString &s) { return quoted(ci ? s.toUpper() : s); };
    if (!c.ByRange) {
        switch (c.MatchType) {
        case mtExactMatch:
            return lhs + QStringLiteral(" = ") + value(c.Value);
        case mtPartialMatchStart:
            return lhs + QStringLiteral(" like ") + value(c.Value + QLatin1Char('%'));
        case mtPartialMatchAny:
            return lhs + QStringLiteral(" like ")
                + value(QLatin1Char('%') + c.Value + QLatin1Char('%'));
        }
    }
    // Range ends of a text field are compared as strings, upper-cased too when case is ignored; an
    // empty end is left out, so a lone minimum gives one >= condition.
    QStringList parts;
    if (!c.MinValue.trimmed().isEmpty())
        parts << lhs + QStringLiteral(" >= ") + value(c.MinValue);
    if (!c.MaxValue.trimmed().isEmpty())
        parts << lhs + QStringLiteral(" <= ") + value(c.MaxValue);
    return parts.join(QStringLiteral(" and "));
}

QString otherCondition(const db::TField *field, const TwwFieldCriteria &c)
{
    const QString name = fieldRef(field->FieldName());
    if (!c.ByRange) {
        const QVariant v = gridpack::TypedValue(field, c.Value);
        // Example: a date-and-time field Stamp given a date D becomes Stamp >= 'D 0:00:00' and
        // Stamp < 'D+1 0:00:00', with the dates written month first.
        if (field->DataType() == db::ftDateTime && v.typeId() == QMetaType::QDate) {
            // A day of a date-and-time field: any time of that day.
            const QDate d = v.toDate();
            return QStringLiteral("%1 >= %2 and %1 < %3")
                .arg(name, literal(QDateTime(d, QTime(0, 0))),
                    literal(QDateTime(d.addDays(1), QTime(0, 0))));
        }
        return name + QStringLiteral(" = ") + literal(v);
    }
    QStringList parts;
    const QVariant lo = gridpack::TypedValue(field, c.MinValue);
    const QVariant hi = gridpack::TypedValue(field, c.MaxValue);
    // An end that converts to no value is left out of the range.
    if (lo.isValid())
        parts << name + QStringLiteral(" >= ") + literal(lo);
    if (hi.isValid()) {
        // A date as the upper end of a date-and-time range takes in the whole day, by comparing
        // strictly below midnight of the next day.
        if (field->DataType() == db::ftDateTime && hi.typeId() == QMetaType::QDate)
            parts << name + QStringLiteral(" < ")
                    + literal(QDateTime(hi.toDate().addDays(1), QTime(0, 0)));
        else
            parts << name + QStringLiteral(" <= ") + literal(hi);
    }
    return parts.join(QStringLiteral(" and "));
}

QString matchTypeText(TwwMatchType t)
{
    // Uses the same Intl texts as the dialog's match-type radio items.
    const TwwFilterTexts &x = Intl().FilterDlg;
    switch (t) {
    case mtExactMatch:
        return x.ExactMatch;
    case mtPartialMatchStart:
        return x.PartialMatchStart;
    case mtPartialMatchAny:
        return x.PartialMatchAny;
    }
    return {};
}

QString stripAmpersand(QString s)
{
    // Captions carry & mnemonic marks, which the summary would otherwise show.
    return s.remove(QLatin1Char('&'));
}

} // namespace

bool TwwFieldCriteria::IsEmpty() const
{
    // Whitespace-only values count as empty, so such criteria are never applied, summarized or
    // shown in bold.
    if (ByRange)
        return MinValue.trimmed().isEmpty() && MaxValue.trimmed().isEmpty();
    return Value.trimmed().isEmpty();
}

// ---------------------------------------------------------------- component

TwwFilterDialog::TwwFilterDialog(QObject *owner)
    : QObject(owner)
{ }

db::TDataSet *TwwFilterDialog::DataSet() const
{
    // A data source, when set, takes precedence over a data set set directly.
    if (m_dataSource)
        return m_dataSource->DataSet();
    return m_dataSet.data();
}

// Defaults for a field with no stored criteria. The name takes the data set's own spelling when
// the field exists, and smart filtering picks a range only for an existing field that IsText
// rejects and that is not boolean.
TwwFieldCriteria TwwFilterDialog::freshCriteria(const QString &fieldName) const
{
    TwwFieldCriteria c;
    c.FieldName = fieldName;
    c.MatchType = m_defaultMatchType;
    const db::TDataSet *ds = DataSet();
    const db::TField *field = ds ? ds->FindField(fieldName) : nullptr;
    if (field)
        c.FieldName = field->FieldName();
    switch (m_defaultFilterBy) {
    case fbByValue:
        c.ByRange = false;
        break;
    case fbByRange:
        c.ByRange = true;
        break;
    case fbSmartFilter:
        c.ByRange = field && !gridpack::IsText(field) && field->DataType() != db::ftBoolean;
        break;
    }
    return c;
}

TwwFieldCriteria TwwFilterDialog::Criteria(const QString &fieldName) const
{
    // Returns a copy; a change takes effect only through SetCriteria.
    if (const TwwFieldCriteria *c = findIn(m_criteria, fieldName))
        return *c;
    return freshCriteria(fieldName);
}

void TwwFilterDialog::SetCriteria(const TwwFieldCriteria &criteria)
{
    storeIn(m_criteria, criteria);
}

QList<TwwFieldCriteria> TwwFilterDialog::ActiveCriteria() const
{
    QList<TwwFieldCriteria> out;
    const db::TDataSet *ds = DataSet();
    if (!ds)
        return out;
    // Walks the data set's fields, so criteria for names not in the data set stay stored but are
    // never reported, and the order follows the fields.
    for (const db::TField *f : ds->Fields())
        if (const TwwFieldCriteria *c = findIn(m_criteria, f->FieldName()); c && !c->IsEmpty())
            out << *c;
    return out;
}

void TwwFilterDialog::ClearCriteria()
{
    m_criteria.clear();
}

QString TwwFilterDialog::FilterTextOf(
    const db::TDataSet *dataSet, const QList<TwwFieldCriteria> &list)
{
    QStringList parts;
    if (!dataSet)
        return {};
    // Example: Name with partial match at start for sil, and a non-matching Qty of 5, give
    // (upper(Name) like 'SIL%') and not (Qty = 5), in field order.
    for (const db::TField *field : dataSet->Fields()) {
        const TwwFieldCriteria *c = findIn(list, field->FieldName());
        if (!c || c->IsEmpty())
            continue;
        const QString cond
            = gridpack::IsText(field) ? textCondition(field, *c) : otherCondition(field, *c);
        // A range whose ends both convert to no value yields an empty condition, which is skipped
        // rather than written as ().
        if (cond.isEmpty())
            continue;
        parts << (c->NonMatching ? QStringLiteral("not (%1)") : QStringLiteral("(%1)")).arg(cond);
    }
    return parts.join(QStringLiteral(" and "));
}

QList<QStringList> TwwFilterDialog::SummaryOf(
    const db::TDataSet *dataSet, const QList<TwwFieldCriteria> &list)
{
    QList<QStringList> rows;
    if (!dataSet)
        return rows;
    // Each row has the display label, the kind of match and the value, matching the three summary
    // columns.
    const TwwFilterTexts &x = Intl().FilterDlg;
    for (const db::TField *field : dataSet->Fields()) {
        const TwwFieldCriteria *c = findIn(list, field->FieldName());
        if (!c || c->IsEmpty())
            continue;
        QString kind;
        QString value;
        if (c->ByRange) {
            kind = stripAmpersand(x.ByRange);
            const QString lo = c->MinValue.trimmed();
            const QString hi = c->MaxValue.trimmed();
            // Example: minimum 10 and maximum 20 give 10 - 20; a maximum of 20 alone gives <= 20.
            if (!lo.isEmpty() && !hi.isEmpty())
                value = lo + QStringLiteral(" - ") + hi;
            else if (!lo.isEmpty())
                value = QStringLiteral(">= ") + lo;
            else
                value = QStringLiteral("<= ") + hi;
        } else {
            // Non-text fields always read as exact match, since their match type plays no part in
            // the filter.
            kind = matchTypeText(gridpack::IsText(field) ? c->MatchType : mtExactMatch);
            value = c->Value;
        }
        if (c->NonMatching)
            kind = x.SummaryNot + QLatin1Char(' ') + kind;
        rows << QStringList {field->DisplayLabel(), kind, value};
    }
    return rows;
}

QString TwwFilterDialog::FilterText() const
{
    return FilterTextOf(DataSet(), m_criteria);
}

QList<QStringList> TwwFilterDialog::Summary() const
{
    return SummaryOf(DataSet(), m_criteria);
}

void TwwFilterDialog::ApplyFilter()
{
    db::TDataSet *ds = DataSet();
    // ds is used unchecked after this, so RequireOpen must stop the call when there is no open
    // data set.
    gridpack::RequireOpen(ds);
    const QString text = FilterText();
    // No criteria turns filtering off and clears the filter text.
    if (text.isEmpty()) {
        ds->SetFiltered(false);
        ds->SetFilter(QString());
    } else {
        // The former filter text and state are kept so a filter the data set rejects can be
        // undone.
        const QString former = ds->Filter();
        const bool wasFiltered = ds->Filtered();
        try {
            ds->SetFilter(text);
            ds->SetFiltered(true);
        } catch (...) {
            // The data set keeps what was in force.
            if (!wasFiltered) {
                ds->SetFiltered(false);
                ds->SetFilter(former);
            }
            throw;
        }
    }
    // Remembered so Execute can tell whether the filter was changed elsewhere since.
    m_appliedFilter = text;
}

bool TwwFilterDialog::Execute()
{
    db::TDataSet *ds = DataSet();
    gridpack::RequireOpen(ds);
    // The window removed the filter (or set another one): the criteria
    // shown must be those in force.
    const QString inForce = ds->Filtered() ? ds->Filter() : QString();
    // Example: the window cleared the filter, so inForce is empty while m_appliedFilter is not,
    // and the dialog opens with no criteria.
    if (inForce != m_appliedFilter) {
        ClearCriteria();
        m_appliedFilter.clear();
    }
    TwwFilterDlg dialog(this, gridpack::OwnerWindow(this));
    // The dialog works on its own copy of the criteria; only OK writes them back.
    return dialog.ShowModal() == mrOk;
}

// ------------------------------------------------------------------- dialog

TwwFilterDlg::TwwFilterDlg(TwwFilterDialog *owner, QWidget *parent)
    : TForm(parent)
    , m_owner(owner)
    , m_work(owner->m_criteria)
{
    // The controls are built and loaded first and the change handlers connected last, so the
    // initial loading stores nothing into m_work.
    const TwwIntlTexts &intl = Intl();
    const TwwFilterTexts &t = intl.FilterDlg;
    setObjectName(QStringLiteral("wwFilterDlg"));
    SetCaption(owner->Caption());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Fields, left.
    FieldsLabel = new QLabel(t.FieldsLabel, this);
    FieldsLabel->setObjectName(QStringLiteral("FieldsLabel"));
    FieldsListBox = new QListWidget(this);
    FieldsListBox->setObjectName(QStringLiteral("FieldsListBox"));
    FieldsListBox->setMinimumWidth(170);
    FieldsLabel->setBuddy(FieldsListBox);
    AllFieldsButton = new QRadioButton(t.AllFields, this);
    AllFieldsButton->setObjectName(QStringLiteral("AllFieldsButton"));
    AllFieldsButton->setChecked(true);
    SelectedFieldsButton = new QRadioButton(t.SelectedFields, this);
    SelectedFieldsButton->setObjectName(QStringLiteral("SelectedFieldsButton"));
    FieldOrderGroup = new TRadioGroup(this);
    FieldOrderGroup->setObjectName(QStringLiteral("FieldOrderGroup"));
    FieldOrderGroup->SetCaption(t.FieldOrderLabel);
    FieldOrderGroup->SetColumns(2);
    FieldOrderGroup->SetItems({t.OrderAlphabetic, t.OrderLogical});
    // Item 0 is alphabetical order and item 1 the field order, as fillFields reads them.
    FieldOrderGroup->SetItemIndex(owner->SortFields() == fsSortByFieldName ? 0 : 1);

    // Two pairs of choices side by side: each pair excludes only itself.
    auto *showGroup = new QButtonGroup(this);
    showGroup->addButton(AllFieldsButton);
    showGroup->addButton(SelectedFieldsButton);
    auto *showRow = new QHBoxLayout;
    showRow->addWidget(AllFieldsButton);
    showRow->addWidget(SelectedFieldsButton);
    showRow->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(FieldsLabel);
    left->addWidget(FieldsListBox, 1);
    left->addLayout(showRow);
    left->addWidget(FieldOrderGroup);

    // Criteria of the field, right.
    SearchTypeGroup = new TRadioGroup(this);
    SearchTypeGroup->setObjectName(QStringLiteral("SearchTypeGroup"));
    SearchTypeGroup->SetCaption(t.SearchTypeLabel);
    SearchTypeGroup->SetItems({t.ExactMatch, t.PartialMatchStart, t.PartialMatchAny});
    CaseSensitiveCheckBox = new QCheckBox(t.CaseSensitive, this);
    CaseSensitiveCheckBox->setObjectName(QStringLiteral("CaseSensitiveCheckBox"));
    NonMatchingCheckBox = new QCheckBox(t.NonMatching, this);
    NonMatchingCheckBox->setObjectName(QStringLiteral("NonMatchingCheckBox"));

    ByValueButton = new QRadioButton(t.ByValue, this);
    ByValueButton->setObjectName(QStringLiteral("ByValueButton"));
    ByRangeButton = new QRadioButton(t.ByRange, this);
    ByRangeButton->setObjectName(QStringLiteral("ByRangeButton"));
    auto *modeGroup = new QButtonGroup(this);
    modeGroup->addButton(ByValueButton);
    modeGroup->addButton(ByRangeButton);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(ByValueButton);
    modeRow->addWidget(ByRangeButton);
    modeRow->addStretch(1);

    // Builds a label on its own row spanning both columns, then the edit and its clear button
    // below it; clearing fires textChanged, so the working criteria update as for typing.
    const auto valueLine = [this](const QString &label, const QString &name, QLabel *&lbl,
                               QLineEdit *&edit, QPushButton *&clear, const QString &clearText,
                               const QString &clearName, QGridLayout *grid, int row) {
        lbl = new QLabel(label, this);
        lbl->setObjectName(name + QStringLiteral("Label"));
        edit = new QLineEdit(this);
        edit->setObjectName(name + QStringLiteral("Edit"));
        lbl->setBuddy(edit);
        clear = new QPushButton(clearText, this);
        clear->setObjectName(clearName);
        clear->setAutoDefault(false);
        grid->addWidget(lbl, row, 0, 1, 2);
        grid->addWidget(edit, row + 1, 0);
        grid->addWidget(clear, row + 1, 1);
        QLineEdit *target = edit;
        OnCall(clear, &QPushButton::clicked, this, [target] { target->clear(); });
    };
    auto *values = new QGridLayout;
    valueLine(t.FieldValue, QStringLiteral("FieldValue"), FieldValueLabel, FieldValueEdit,
        BtnClearValue, t.BtnClearValue, QStringLiteral("BtnClearValue"), values, 0);
    valueLine(t.RangeStart, QStringLiteral("MinValue"), MinValueLabel, MinValueEdit, BtnClearStart,
        t.BtnClearStart, QStringLiteral("BtnClearStart"), values, 2);
    valueLine(t.RangeEnd, QStringLiteral("MaxValue"), MaxValueLabel, MaxValueEdit, BtnClearEnd,
        t.BtnClearEnd, QStringLiteral("BtnClearEnd"), values, 4);
    values->setColumnStretch(0, 1);

    auto *criteriaPage = new QWidget(this);
    criteriaPage->setObjectName(QStringLiteral("CriteriaPage"));
    auto *criteria = new QVBoxLayout(criteriaPage);
    criteria->setContentsMargins(0, 0, 0, 0);
    criteria->addWidget(SearchTypeGroup);
    criteria->addWidget(CaseSensitiveCheckBox);
    criteria->addWidget(NonMatchingCheckBox);
    criteria->addLayout(modeRow);
    criteria->addLayout(values);
    criteria->addStretch(1);

    SummaryList = new QTreeWidget(this);
    SummaryList->setObjectName(QStringLiteral("SummaryList"));
    SummaryList->setRootIsDecorated(false);
    SummaryList->setColumnCount(3);
    SummaryList->setHeaderLabels({t.SummaryField, t.SummaryMatchType, t.SummaryValue});
    SummaryList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Page 0 holds the criteria controls and page 1 the summary list.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addWidget(criteriaPage);
    Pages->addWidget(SummaryList);
    Pages->setMinimumWidth(320);

    // Buttons, bottom.
    BtnSummary = new QPushButton(t.BtnSummary, this);
    BtnSummary->setObjectName(QStringLiteral("BtnSummary"));
    BtnNewSearch = new QPushButton(t.BtnNewSearch, this);
    BtnNewSearch->setObjectName(QStringLiteral("BtnNewSearch"));
    BtnOK = new QPushButton(intl.BtnOK, this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(intl.BtnCancel, this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    if (intl.ButtonGlyphs) {
        BtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    // autoDefault is off so a focused push button does not take Enter over from OK.
    for (QPushButton *b : {BtnSummary, BtnNewSearch, BtnOK, BtnCancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    BtnOK->setDefault(true);
    SetDefaultButton(BtnOK);
    SetCancelButton(BtnCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnSummary);
    buttons->addWidget(BtnNewSearch);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(Pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // m_current is still empty here, so fillFields already selects the first field and loads its
    // criteria; the default field, when found, replaces that choice.
    fillFields();
    if (!SelectField(owner->DefaultField()) && FieldsListBox->count() > 0)
        FieldsListBox->setCurrentRow(0);
    showCriteria();

    // Every change of the controls goes into the working criteria at once.
    const auto edited = [this] {
        if (!m_loading)
            storeCriteria();
    };
    // Choosing another field returns to the criteria page and loads that field's stored criteria,
    // or fresh defaults.
    connect(FieldsListBox, &QListWidget::currentRowChanged, this, [this] {
        Guard([this] {
            m_current = FieldsListBox->currentItem()
                ? FieldsListBox->currentItem()->data(Qt::UserRole).toString()
                : QString();
            Pages->setCurrentIndex(0);
            showCriteria();
        });
    });
    connect(SearchTypeGroup, &TRadioGroup::Click, this, edited);
    connect(CaseSensitiveCheckBox, &QCheckBox::toggled, this, edited);
    connect(NonMatchingCheckBox, &QCheckBox::toggled, this, edited);
    // Only ByValueButton is watched: both buttons share a group, so every switch between them
    // toggles it.
    connect(ByValueButton, &QRadioButton::toggled, this, edited);
    for (QLineEdit *e : {FieldValueEdit, MinValueEdit, MaxValueEdit})
        connect(e, &QLineEdit::textChanged, this, edited);
    // Changing the order or the all/selected choice rebuilds the list, keeping the current field
    // when it is still listed.
    OnCall(FieldOrderGroup, &TRadioGroup::Click, this, [this] { fillFields(); });
    OnCall(SelectedFieldsButton, &QRadioButton::toggled, this, [this] { fillFields(); });
    On(BtnSummary, &QPushButton::clicked, this, &TwwFilterDlg::BtnSummaryClick);
    On(BtnNewSearch, &QPushButton::clicked, this, &TwwFilterDlg::BtnNewSearchClick);
    On(BtnOK, &QPushButton::clicked, this, &TwwFilterDlg::BtnOKClick);
    On(BtnCancel, &QPushButton::clicked, this, &TwwFilterDlg::BtnCancelClick);
    resize(600, 400);
}

void TwwFilterDlg::fillFields()
{
    // The current field is remembered before the list is cleared; signals stay blocked to the end,
    // so clearing and refilling never run the row-change handler.
    const QString keep = m_current;
    const bool onlySelected = SelectedFieldsButton->isChecked();
    const TwwFieldSortType sort
        = FieldOrderGroup->ItemIndex() == 0 ? fsSortByFieldName : fsSortByFieldNo;
    const QSignalBlocker quiet(FieldsListBox);
    FieldsListBox->clear();
    for (db::TField *f : SortedFields(m_owner->DataSet(), sort)) {
        const TwwFieldCriteria *c = findIn(m_work, f->FieldName());
        // With the selected-fields choice, only fields with non-empty working criteria are listed.
        if (onlySelected && (!c || c->IsEmpty()))
            continue;
        auto *item = new QListWidgetItem(f->DisplayLabel(), FieldsListBox);
        item->setData(Qt::UserRole, f->FieldName());
    }
    markFields();
    if (!SelectField(keep)) {
        // The kept field is no longer listed, or none was kept: the first row, or none, becomes
        // current, and m_current is set by hand because signals are blocked.
        FieldsListBox->setCurrentRow(FieldsListBox->count() > 0 ? 0 : -1);
        m_current = FieldsListBox->currentItem()
            ? FieldsListBox->currentItem()->data(Qt::UserRole).toString()
            : QString();
        showCriteria();
    }
}

bool TwwFilterDlg::SelectField(const QString &fieldName)
{
    // An empty name never matches, so a dialog with no default field keeps the choice fillFields
    // made.
    if (fieldName.isEmpty())
        return false;
    for (int i = 0; i < FieldsListBox->count(); ++i)
        if (sameName(FieldsListBox->item(i)->data(Qt::UserRole).toString(), fieldName)) {
            // Signals are blocked so the row-change handler does not run too; the criteria are
            // loaded here and the shown page is left as it is.
            const QSignalBlocker quiet(FieldsListBox);
            FieldsListBox->setCurrentRow(i);
            m_current = FieldsListBox->item(i)->data(Qt::UserRole).toString();
            showCriteria();
            return true;
        }
    return false;
}

bool TwwFilterDlg::SummaryShown() const
{
    // Page 1 is the summary list.
    return Pages->currentIndex() == 1;
}

void TwwFilterDlg::markFields()
{
    // Fields holding criteria stand out in bold.
    for (int i = 0; i < FieldsListBox->count(); ++i) {
        QListWidgetItem *item = FieldsListBox->item(i);
        const TwwFieldCriteria *c = findIn(m_work, item->data(Qt::UserRole).toString());
        // Starts from the list's font each time, so a field whose criteria became empty loses its
        // bold.
        QFont font = FieldsListBox->font();
        font.setBold(c && !c->IsEmpty());
        item->setFont(font);
    }
}

void TwwFilterDlg::showCriteria()
{
    m_loading = true;
    const TwwFieldCriteria *stored = findIn(m_work, m_current);
    // Fresh defaults are only shown; they are stored once a control changes.
    const TwwFieldCriteria c = stored ? *stored : m_owner->freshCriteria(m_current);
    // The match type is used as the radio item index, which relies on the items being added in the
    // enum's order.
    SearchTypeGroup->SetItemIndex(c.MatchType);
    CaseSensitiveCheckBox->setChecked(c.CaseSensitive);
    NonMatchingCheckBox->setChecked(c.NonMatching);
    ByValueButton->setChecked(!c.ByRange);
    ByRangeButton->setChecked(c.ByRange);
    FieldValueEdit->setText(c.Value);
    MinValueEdit->setText(c.MinValue);
    MaxValueEdit->setText(c.MaxValue);
    m_loading = false;
    // Runs after m_loading is cleared, even when no control changed.
    enableControls();
}

void TwwFilterDlg::storeCriteria()
{
    // No field is selected, as in an empty list: nothing to store.
    if (m_current.isEmpty())
        return;
    // Starts from fresh defaults so the stored name has the data set's spelling; every other
    // member comes from the controls, disabled ones included.
    TwwFieldCriteria c = m_owner->freshCriteria(m_current);
    // qMax turns a radio group with no item selected (index -1) into match type 0.
    c.MatchType = TwwMatchType(qMax(0, SearchTypeGroup->ItemIndex()));
    c.CaseSensitive = CaseSensitiveCheckBox->isChecked();
    c.NonMatching = NonMatchingCheckBox->isChecked();
    c.ByRange = ByRangeButton->isChecked();
    c.Value = FieldValueEdit->text();
    c.MinValue = MinValueEdit->text();
    c.MaxValue = MaxValueEdit->text();
    storeIn(m_work, c);
    markFields();
    enableControls();
}

void TwwFilterDlg::enableControls()
{
    const db::TDataSet *ds = m_owner->DataSet();
    const db::TField *field = ds && !m_current.isEmpty() ? ds->FindField(m_current) : nullptr;
    const bool any = field != nullptr;
    const bool text = field && gridpack::IsText(field);
    const bool range = ByRangeButton->isChecked();
    // Match type and case speak of texts only.
    SearchTypeGroup->setEnabled(text && !range);
    // Case sensitivity stays available in range mode, as text ranges are also compared through
    // upper() when it is off.
    CaseSensitiveCheckBox->setEnabled(text);
    NonMatchingCheckBox->setEnabled(any);
    ByValueButton->setEnabled(any);
    ByRangeButton->setEnabled(any);
    // Value and range controls are enabled in turn; both sets are off when no field is selected or
    // its name is not in the data set.
    const QWidgetList valueControls = {FieldValueLabel, FieldValueEdit, BtnClearValue};
    for (QWidget *w : valueControls)
        w->setEnabled(any && !range);
    const QWidgetList rangeControls
        = {MinValueLabel, MinValueEdit, BtnClearStart, MaxValueLabel, MaxValueEdit, BtnClearEnd};
    for (QWidget *w : rangeControls)
        w->setEnabled(any && range);
}

void TwwFilterDlg::BtnSummaryClick()
{
    // The same button toggles back to the criteria page.
    if (SummaryShown()) {
        Pages->setCurrentIndex(0);
        return;
    }
    // The summary shows the working criteria, not those in force.
    const QList<QStringList> rows = TwwFilterDialog::SummaryOf(m_owner->DataSet(), m_work);
    if (rows.isEmpty()) {
        // With nothing to summarize, a message is shown and the page stays as it was.
        MessageDlg(Intl().MsgNoCriteria, Icon::Information, btOk);
        return;
    }
    SummaryList->clear();
    for (const QStringList &row : rows)
        new QTreeWidgetItem(SummaryList, row);
    Pages->setCurrentIndex(1);
}

void TwwFilterDlg::BtnNewSearchClick()
{
    // Only the working copy is cleared; the owner's criteria and the data set's filter change only
    // on OK.
    m_work.clear();
    Pages->setCurrentIndex(0);
    if (SelectedFieldsButton->isChecked())
        AllFieldsButton->setChecked(true); // refills the list
    // Needed also when the list was not refilled, so that no field stays bold.
    markFields();
    showCriteria();
}

void TwwFilterDlg::BtnOKClick()
{
    // The text is made (and every value checked) before anything changes,
    // so a bad value keeps the dialog open with the former filter in force.
    TwwFilterDialog::FilterTextOf(m_owner->DataSet(), m_work);
    // The owner's criteria are swapped in before ApplyFilter, which builds its text from them, and
    // swapped back if it throws, so the owner keeps matching the filter in force.
    const QList<TwwFieldCriteria> former = m_owner->m_criteria;
    m_owner->m_criteria = m_work;
    try {
        m_owner->ApplyFilter();
    } catch (...) {
        m_owner->m_criteria = former;
        throw;
    }
    // Execute returns true only for mrOk.
    SetModalResult(mrOk);
}

void TwwFilterDlg::BtnCancelClick()
{
    // Cancel drops m_work; the owner's criteria and the filter stay unchanged.
    SetModalResult(mrCancel);
}

} // namespace ui
