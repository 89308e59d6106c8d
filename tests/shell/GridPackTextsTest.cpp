// The main window carries the grid pack's localisation component: while it
// exists the locate and filter dialogs and the date pickers speak
// Portuguese.
#include "platform/ui/Intl.h"
#include "shell/Principal.h"

#include <gtest/gtest.h>

TEST(GridPackTexts, MainWindowPutsThePortugueseTextsInForce)
{
    const QString packNext = ui::TwwIntlTexts().LocateDlg.BtnNext;
    EXPECT_EQ(ui::Intl().LocateDlg.BtnNext, packNext);
    {
        TFrmPrincipal window;
        ASSERT_NE(window.wwIntl1, nullptr);
        EXPECT_EQ(window.wwIntl1->objectName(), QStringLiteral("wwIntl1"));
        EXPECT_TRUE(window.wwIntl1->Connected());
        const ui::TwwIntlTexts &t = ui::Intl();
        EXPECT_EQ(t.LocateDlg.BtnNext, QStringLiteral("Próximo"));
        EXPECT_EQ(t.FilterDlg.SearchTypeLabel, QStringLiteral("TIpo de Seleção"));
        EXPECT_EQ(t.FilterDlg.CaseSensitive, QStringLiteral("Mainúsculas/minúsculas"));
        EXPECT_EQ(t.MsgNoMoreMatches, QStringLiteral("Não há mais registros"));
        EXPECT_EQ(t.BtnOK, QStringLiteral("&OK"));
        EXPECT_EQ(t.BtnCancel, QStringLiteral("Cancelar"));
        EXPECT_EQ(t.YearPrompt, QStringLiteral("Digite um ano válido"));
    }
    EXPECT_EQ(ui::Intl().LocateDlg.BtnNext, packNext);
}
