/*
 * Tests for the form base class and its message helpers, built around a sample form with two edits
 * and an OK button whose click handler refuses an empty first edit. The tests check four things. A
 * dialog script answers message dialogs in order and records them. Guard turns exceptions into
 * error messages. A modal hook drives ShowModal while the button's modal result decides what it
 * returns. Key preview and tab-stop navigation also behave as the tests expect.
 */
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "tests/support/DialogScript.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Sample form whose counters let the tests see how many clicks and shows the base class delivered.
class TFrmExemplo : public ui::TForm
{
    Q_OBJECT
public:
    TFrmExemplo()
    {
        auto *layout = new QVBoxLayout(this);
        Ed1 = new QLineEdit(this);
        Ed2 = new QLineEdit(this);
        BtnOK = new QPushButton(QStringLiteral("OK"), this);
        layout->addWidget(Ed1);
        layout->addWidget(Ed2);
        layout->addWidget(BtnOK);
        // The button carries mrOk, so a click that the handler does not reject ends the modal loop
        // with that result.
        SetButtonModalResult(BtnOK, ui::mrOk);
        ui::On(BtnOK, &QPushButton::clicked, this, &TFrmExemplo::BtnOKClick);
    }
    void BtnOKClick()
    {
        ++clicks;
        if (Ed1->text().isEmpty()) {
            // Resetting to mrNone undoes the mrOk the button set, so the window stays open; the
            // modal test expects the exception's text shown once as a message.
            SetModalResult(ui::mrNone);
            throw sys::Exception(QStringLiteral("Campo vazio"));
        }
    }
    QLineEdit *Ed1;
    QLineEdit *Ed2;
    QPushButton *BtnOK;
    int clicks = 0;
    int shows = 0;

protected:
    // Counted so the modal test can expect exactly one show per ShowModal.
    void FormShow() override { ++shows; }
};

} // namespace

// The answers are consumed in call order: Yes goes to Confirm, which then returns true, and Ok
// goes to ShowMessage.
TEST(DialogScript, RecordsAndAnswersInOrder)
{
    DialogScript script;
    script.Yes().Ok();
    EXPECT_TRUE(ui::Confirm(QStringLiteral("Continuar?")));
    ui::ShowMessage(QStringLiteral("Pronto"));
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].message.caption, QStringLiteral("Confirmação"));
    EXPECT_EQ(script.Shown()[0].message.icon, ui::Icon::Question);
    EXPECT_EQ(script.Shown()[0].message.buttons, unsigned(ui::btYes | ui::btNo));
    EXPECT_EQ(script.Shown()[1].message.caption, QStringLiteral("Tramela"));
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("Continuar?"), QStringLiteral("Pronto")}));
}

// Only two Ok answers are queued for three calls, because the test expects Abort to show nothing
// while the other two exceptions each show one error dialog.
TEST(Guard, ShowsMessageAloneAndSwallowsAbort)
{
    DialogScript script;
    script.Ok().Ok();
    ui::Guard([] { throw sys::Exception(QStringLiteral("Falhou a gravação")); });
    ui::Guard([] { sys::Abort(); });
    ui::Guard([] { throw std::runtime_error("boom"); });
    EXPECT_EQ(script.Texts(), (QStringList{QStringLiteral("Falhou a gravação"),
                                      QStringLiteral("falha inesperada (detalhe técnico: boom)")}));
    EXPECT_EQ(script.Last().icon, ui::Icon::Error);
    EXPECT_EQ(script.Last().caption, QStringLiteral("Tramela"));
}

TEST(Form, ModalHookDrivesWindowAndButtonResultHolds)
{
    TFrmExemplo form;
    DialogScript script;
    script.Ok();
    ModalScript modal;
    modal.When(QStringLiteral("TFrmExemplo"), [](ui::TForm &f) {
        auto &frm = static_cast<TFrmExemplo &>(f);
        frm.BtnOK->click(); // empty field: the handler keeps the window open
        EXPECT_EQ(frm.ModalResult(), ui::mrNone);
        frm.Ed1->setText(QStringLiteral("x"));
        frm.BtnOK->click();
        // The hook returns mrNone, yet ShowModal is expected to give mrOk, so the result comes
        // from the button's second click.
        return int(ui::mrNone);
    });
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    EXPECT_EQ(form.clicks, 2);
    EXPECT_EQ(form.shows, 1);
    // The window is expected hidden once the modal run ends.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Campo vazio")});
}

TEST(Form, KeyPreviewSeesKeysFirstAndCanSwallowThem)
{
    TFrmExemplo form;
    form.show();
    QStringList seen;
    form.SetKeyPreview(true);
    // Setting the key to a null QChar swallows it, so the edit receives only "a" and "b" while the
    // form still saw all three.
    form.SetOnKeyPress([&](QObject *, QChar &key) {
        seen << QString(key);
        if (key == QLatin1Char('x'))
            key = QChar();
    });
    form.Ed1->setFocus();
    QTest::keyClicks(form.Ed1, QStringLiteral("axb"));
    EXPECT_EQ(form.Ed1->text(), QStringLiteral("ab"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")}));
}

TEST(Form, SelectNextWrapsAroundTabStops)
{
    TFrmExemplo form;
    form.show();
    // With the button no longer a tab stop, Ed2 is the last stop, so SelectNext from it must wrap
    // to Ed1.
    form.BtnOK->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    form.Ed2->setFocus();
    form.SelectNext(form.Ed2);
    EXPECT_EQ(form.ActiveControl(), form.Ed1);
}

#include "FormTest.moc"
