// Enter as Tab on a real form: focus moves, buttons are pressed, check
// boxes only notify, and the form's own key handler still sees every key.
#include "shell/VekEnterTab.h"

#include "platform/sys/Exception.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Guard.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Pixels.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using testing_support::ProcessEvents;

// A form with two edits, a check box, a radio button, a third edit called Memo, a button and an
// edit that is not a tab stop. It is shown and activated in its constructor, so focus and keys
// work at once.
class EntryForm : public ui::TForm
{
public:
    EntryForm()
    {
        setObjectName("FrmTeste");
        auto *layout = new QVBoxLayout(this);
        // Each member is assigned as its widget is created inside the list, and the widgets join
        // the layout in that order.
        for (auto *w : std::initializer_list<QWidget *> {
                 Ed1 = new ui::TEdit(this), Ed2 = new ui::TEdit(this),
                Chk = new QCheckBox("Marca", this), Radio = new QRadioButton("Opção", this),
                Memo = new ui::TEdit(this), Btn = new QPushButton("OK", this)})
            layout->addWidget(w);
        // Skipped is added after Btn but left out of the setTabOrder chain below, and it is not a
        // tab stop.
        Skipped = new ui::TEdit(this);
        Skipped->SetTabStop(false);
        layout->addWidget(Skipped);
        setTabOrder(Ed1, Ed2);
        setTabOrder(Ed2, Chk);
        setTabOrder(Chk, Radio);
        setTabOrder(Radio, Memo);
        setTabOrder(Memo, Btn);
        // clicks counts the button's presses. The tests use it to tell a pressed button from one
        // that was only passed.
        ui::OnCall(Btn, &QPushButton::clicked, this, [this] { ++clicks; });
        show();
        activateWindow();
        ProcessEvents();
    }
    // Events are processed after setting the focus and again after the key. The focus change is
    // then complete before Return arrives, and its effect has happened when the caller checks.
    void enter(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        ProcessEvents();
        QTest::keyClick(w, Qt::Key_Return);
        ProcessEvents();
    }
    ui::TEdit *Ed1, *Ed2, *Memo, *Skipped;
    QCheckBox *Chk;
    QRadioButton *Radio;
    QPushButton *Btn;
    int clicks = 0;
};

// A plain widget, a plain object and null are each rejected with the same message. Afterwards the
// widget has no component left among its children.
TEST(VekEnterTabTest, OwnerMustBeAForm)
{
    QWidget notAForm;
    QObject plain;
    for (QObject *owner :
        {static_cast<QObject *>(&notAForm), &plain, static_cast<QObject *>(nullptr)}) {
        try {
            TVekEnterTab t(owner);
            ADD_FAILURE() << "a non-form owner was accepted";
        } catch (const sys::Exception &e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("\"Owner\" do componente VekEnterTab deve ser do tipo TForm"));
        }
    }
    EXPECT_TRUE(notAForm.findChildren<TVekEnterTab *>().isEmpty());
}

// A new component starts with EnterAsTab off and AllowDefault on, and it leaves the form's
// KeyPreview off.
TEST(VekEnterTabTest, StartsOffWithDefaultsAndSavesTheFormsSettings)
{
    EntryForm form;
    auto *t = new TVekEnterTab(&form);
    EXPECT_FALSE(t->EnterAsTab());
    EXPECT_TRUE(t->AllowDefault());
    EXPECT_FALSE(form.KeyPreview());
    form.enter(form.Ed1);
    EXPECT_EQ(form.focusWidget(), form.Ed1) << "off: Enter does not move";
}

// Btn is last in the tab chain. With AllowDefault off, Enter on it is handled like Tab: the button
// is not pressed, and the focus goes back to Ed1.
TEST(VekEnterTabTest, EnterMovesAlongTheTabStopsAndWrapsAround)
{
    EntryForm form;
    auto *t = new TVekEnterTab(&form);
    t->SetEnterAsTab(true);
    EXPECT_TRUE(form.KeyPreview());
    form.enter(form.Ed1);
    EXPECT_EQ(form.focusWidget(), form.Ed2);
    form.enter(form.Memo);
    EXPECT_EQ(form.focusWidget(), form.Btn) << "the non-tab-stop edit is skipped";
    t->SetAllowDefault(false);
    form.enter(form.Btn);
    EXPECT_EQ(form.clicks, 0) << "AllowDefault off: a button is passed, not pressed";
    EXPECT_EQ(form.focusWidget(), form.Ed1) << "after the last control comes the first";
}

// AllowDefault is on by default, so Enter presses the button once and the focus stays on it.
TEST(VekEnterTabTest, EnterOnAButtonPressesItAndTheFocusStays)
{
    EntryForm form;
    (new TVekEnterTab(&form))->SetEnterAsTab(true);
    form.enter(form.Btn);
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.focusWidget(), form.Btn);
}

// Enter emits clicked on a check box or radio button but changes no mark, whether the box started
// unchecked or checked. The focus stays where it was.
TEST(VekEnterTabTest, EnterOnACheckBoxOnlyRaisesItsClickNotification)
{
    EntryForm form;
    (new TVekEnterTab(&form))->SetEnterAsTab(true);
    QSignalSpy chkClicks(form.Chk, &QCheckBox::clicked);
    QSignalSpy radioClicks(form.Radio, &QRadioButton::clicked);
    form.enter(form.Chk);
    EXPECT_EQ(chkClicks.count(), 1);
    EXPECT_FALSE(form.Chk->isChecked()) << "the mark stays";
    EXPECT_EQ(form.focusWidget(), form.Chk);
    form.Chk->setChecked(true);
    form.enter(form.Chk);
    EXPECT_TRUE(form.Chk->isChecked());
    EXPECT_EQ(chkClicks.count(), 2);
    form.enter(form.Radio);
    EXPECT_EQ(radioClicks.count(), 1);
    EXPECT_FALSE(form.Radio->isChecked());
    EXPECT_EQ(form.focusWidget(), form.Radio);
}

// The form's handler gets 'a', 'b' and then Return as character 13, each exactly once, even though
// the component was switched on twice. The letters still reach Ed1, and Return moves the focus to
// Ed2.
TEST(VekEnterTabTest, TheFormsOwnHandlerSeesEveryKeyAndEnterIsThenCleared)
{
    EntryForm form;
    QString seen;
    form.SetOnKeyPress([&](QObject *sender, QChar &key) {
        EXPECT_EQ(sender, &form);
        seen += key == QChar(13) ? QStringLiteral("<CR>") : QString(key);
    });
    auto *t = new TVekEnterTab(&form);
    t->SetEnterAsTab(true);
    t->SetEnterAsTab(true); // a second switch on installs nothing more
    form.Ed1->setFocus();
    ProcessEvents();
    QTest::keyClicks(form.Ed1, "ab");
    QTest::keyClick(form.Ed1, Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(seen, "ab<CR>");
    EXPECT_EQ(form.Ed1->Text(), "ab") << "letters reach the edit";
    EXPECT_EQ(form.focusWidget(), form.Ed2);
}

// The picture of `control` as its window shows it now.
QImage Picture(EntryForm &form, QWidget *control)
{
    ProcessEvents();
    const QImage window = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return window.copy(testing_support::PlaceIn(&form, control, control->rect()));
}

// Pixels that differ between two pictures of one size.
int Differing(const QImage &a, const QImage &b)
{
    // Pictures of different sizes return one more than the first picture's pixel count, so they
    // never count as equal. For example, 10 x 10 against 10 x 11 gives 101.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += !testing_support::SameColour(a.pixel(x, y), b.pixel(x, y), 0);
    return n;
}

// Each key is pressed in a fresh form. The picture before the Enter must differ from the picture
// after Tab, and the picture after Enter must equal the one after Tab.
TEST(VekEnterTabTest, AControlReachedByEnterShowsTheFocusFrameOfTab)
{
    // Each in a window of its own: a window once moved through by Tab shows
    // the focus frame from then on.
    const struct
    {
        const char *what;
        // The control the key is typed in and the one it reaches.
        std::pair<QWidget *, QWidget *> (*pick)(EntryForm &);
    } cases[] = {
        {"push button",
            [](EntryForm &f) { return std::pair<QWidget *, QWidget *>(f.Memo, f.Btn); }},
        {"check box", [](EntryForm &f) { return std::pair<QWidget *, QWidget *>(f.Ed2, f.Chk); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto reach = [&](Qt::Key key, QImage *before) {
            EntryForm form;
            (new TVekEnterTab(&form))->SetEnterAsTab(true);
            // A dialog's default button is drawn outlined anyway: this one
            // is outlined only for the focus.
            form.Btn->setAutoDefault(false);
            form.Btn->setDefault(false);
            const auto [from, to] = c.pick(form);
            from->setFocus(Qt::OtherFocusReason);
            if (before)
                *before = Picture(form, to);
            QTest::keyClick(from, key);
            ProcessEvents();
            EXPECT_EQ(form.focusWidget(), to);
            // Reaching the button from Memo, by either key, must not press it.
            EXPECT_EQ(form.clicks, 0);
            return Picture(form, to);
        };
        QImage unfocused;
        const QImage byEnter = reach(Qt::Key_Return, &unfocused);
        const QImage byTab = reach(Qt::Key_Tab, nullptr);
        ASSERT_FALSE(byTab.isNull());

        EXPECT_GT(Differing(byTab, unfocused), 0) << "Tab shows where the focus is";
        EXPECT_EQ(Differing(byEnter, byTab), 0) << "Enter shows it as Tab does";
    }
}

// Switching off restores KeyPreview and the previous handler. Turning KeyPreview on by hand then
// shows that the old handler gets the Enter (oldCalls 1) and that the focus no longer moves.
// Deleting a switched-on component restores them too.
TEST(VekEnterTabTest, SwitchingOffGivesTheFormItsSettingsBack)
{
    EntryForm form;
    int oldCalls = 0;
    form.SetOnKeyPress([&](QObject *, QChar &) { ++oldCalls; });
    auto *t = new TVekEnterTab(&form);
    t->SetEnterAsTab(true);
    t->SetEnterAsTab(false);
    EXPECT_FALSE(form.KeyPreview());
    form.SetKeyPreview(true); // to see which handler is installed now
    form.enter(form.Ed1);
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(form.focusWidget(), form.Ed1);
    form.SetKeyPreview(false);

    // Destroying the component also restores them.
    t->SetEnterAsTab(true);
    delete t;
    EXPECT_FALSE(form.KeyPreview());
}

// The script answers one message with OK. The old handler's exception is shown once, as "falhou",
// and the focus still moves to Ed2. The Enter itself is not passed to the edit.
TEST(VekEnterTabTest, AFailingOldHandlerStillLetsEnterMoveAndIsShownOnce)
{
    testing_support::DialogScript script;
    script.Ok();
    EntryForm form;
    form.SetOnKeyPress([](QObject *, QChar &) { throw sys::Exception("falhou"); });
    (new TVekEnterTab(&form))->SetEnterAsTab(true);
    form.enter(form.Ed1);
    EXPECT_EQ(script.Texts(), QStringList({"falhou"}));
    EXPECT_EQ(form.focusWidget(), form.Ed2);
    EXPECT_EQ(form.Ed1->Text(), "") << "the Enter never reached the edit";
}

TEST(VekEnterTabTest, TheFormCanBeDestroyedWithTheComponentOn)
{
    // The form's own key handler holds a token: every copy of the handler
    // is freed with the form and the component, unless the component writes
    // it back into the half-destroyed form, where it is never freed.
    auto token = std::make_shared<int>(0);
    auto *form = new EntryForm;
    form->SetOnKeyPress([token](QObject *, QChar &) {});
    QPointer<TVekEnterTab> component = new TVekEnterTab(form);
    component->SetEnterAsTab(true);
    delete form;
    EXPECT_TRUE(component.isNull()) << "the component outlived its form";
    // A use count of 1 means every copy of the handler holding the token was freed with the form
    // and the component.
    EXPECT_EQ(token.use_count(), 1) << "the old handler was written into the destroyed form";
}

} // namespace
