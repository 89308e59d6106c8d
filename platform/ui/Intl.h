#pragma once
// Texts of the grid pack's dialogs (locate, filter) and of the date
// picker's calendar. The pack speaks English by itself; a connected
// localisation component (the main window carries one with the Portuguese
// texts) puts its texts in force for every dialog opened afterwards.
#include <QObject>
#include <QString>

namespace ui {

struct TwwLocateTexts
{
    QString FieldValueLabel = QStringLiteral("Field Value");
    QString FieldValueHint = QStringLiteral("Enter the value to search for");
    QString FieldsLabel = QStringLiteral("Fields");
    QString FieldsHint = QStringLiteral("Field to search");
    QString SearchTypeLabel = QStringLiteral("Search Type");
    QString ExactMatch = QStringLiteral("Exact match");
    QString ExactMatchHint = QStringLiteral("Finds the exact value of the field");
    QString PartialMatchStart = QStringLiteral("Partial match at start");
    QString PartialMatchStartHint = QStringLiteral("Finds the value at the start of the field");
    QString PartialMatchAny = QStringLiteral("Partial match anywhere");
    QString PartialMatchAnyHint = QStringLiteral("Finds the value anywhere in the field");
    QString CaseSensitive = QStringLiteral("Case sensitive");
    QString CaseSensitiveHint = QStringLiteral("Tells upper from lower case");
    QString BtnFirst = QStringLiteral("First");
    QString BtnNext = QStringLiteral("Next");
    QString BtnCancel = QStringLiteral("Cancel");
    QString BtnClose = QStringLiteral("Close");
    QString BtnFirstHint = QStringLiteral("Finds the first record");
    QString BtnNextHint = QStringLiteral("Finds the next record");
};

struct TwwFilterTexts
{
    QString FieldsLabel = QStringLiteral("Fields");
    QString FieldOrderLabel = QStringLiteral("Order");
    QString OrderAlphabetic = QStringLiteral("Alphabetic");
    QString OrderLogical = QStringLiteral("Logical");
    QString AllFields = QStringLiteral("&All");
    QString SelectedFields = QStringLiteral("Selected");
    QString ByValue = QStringLiteral("By value");
    QString ByRange = QStringLiteral("By range");
    QString FieldValue = QStringLiteral("Field value");
    QString RangeStart = QStringLiteral("Start value");
    QString RangeEnd = QStringLiteral("End value");
    QString SearchTypeLabel = QStringLiteral("Search Type");
    QString ExactMatch = QStringLiteral("Exact match");
    QString PartialMatchStart = QStringLiteral("Partial match at start");
    QString PartialMatchAny = QStringLiteral("Partial match anywhere");
    QString CaseSensitive = QStringLiteral("Case sensitive");
    QString NonMatching = QStringLiteral("Non-matching records");
    QString BtnClearValue = QStringLiteral("Clear");
    QString BtnClearStart = QStringLiteral("Clear");
    QString BtnClearEnd = QStringLiteral("Clear");
    QString BtnSummary = QStringLiteral("Summary");
    QString BtnNewSearch = QStringLiteral("New search");
    QString SummaryField = QStringLiteral("Field");
    QString SummaryMatchType = QStringLiteral("Search type");
    QString SummaryValue = QStringLiteral("Value");
    QString SummaryNot = QStringLiteral("NOT");
};

struct TwwIntlTexts
{
    TwwLocateTexts LocateDlg;
    TwwFilterTexts FilterDlg;

    // Messages of the dialogs and grids.
    QString MsgNoMatch = QStringLiteral("No match found");
    QString MsgNoMoreMatches = QStringLiteral("No more records");
    QString MsgNoCriteria = QStringLiteral("No criteria selected");
    QString MsgCancelChanges = QStringLiteral("Discard changes?");
    QString MsgInvalidChars = QStringLiteral("Invalid characters for the field:");

    // OK and Cancel buttons of the pack's dialogs; with pictures or not.
    QString BtnOK = QStringLiteral("&OK");
    QString BtnCancel = QStringLiteral("Cancel");
    bool ButtonGlyphs = true;

    // The date picker's calendar.
    QString YearLabel = QStringLiteral("Year");
    QString YearPrompt = QStringLiteral("Enter a valid year");
};

// The program's Portuguese texts (those the main window's component holds).
TwwIntlTexts PortugueseTexts();

// The localisation component. While connected, its texts are the ones in
// force; when several are connected the last one connected wins, and
// disconnecting (or destroying) it gives the previous one back.
class TwwIntl : public QObject
{
    Q_OBJECT
public:
    explicit TwwIntl(QObject *owner = nullptr);
    ~TwwIntl() override;

    // Changes take effect for dialogs opened afterwards.
    TwwIntlTexts Texts;

    bool Connected() const { return m_connected; }
    void SetConnected(bool connected);

private:
    bool m_connected = false;
};

// The texts in force: those of the last connected component, else the
// pack's own.
const TwwIntlTexts &Intl();

} // namespace ui
