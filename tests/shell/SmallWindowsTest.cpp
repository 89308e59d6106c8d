// The splash, wait, about, terms-of-use and alert windows: their look,
// texts and contracts, and PNG pictures of each for review.
#include "authorisation/FarmaciaPopular.h"
#include "imagearchive/ConsImg.h"
#include "imagearchive/ConsImgDoc.h"
#include "datastore/Dados.h"
#include "records/CadFarmacia.h"
#include "records/CadMedicamentos.h"
#include "records/CadMedicos.h"
#include "records/CadPacientes.h"
#include "records/CadVendedores.h"
#include "records/Config.h"
#include "records/MntMedicamentos.h"
#include "records/MntMedicos.h"
#include "records/MntPacientes.h"
#include "records/MntVendedores.h"
#include "shell/Aguarde.h"
#include "shell/Startup.h"
#include "shell/Alerta.h"
#include "shell/Sobre.h"
#include "shell/Splash.h"
#include "shell/ImagemProduto.h"
#include "shell/TermosUso.h"

#include "platform/sys/Exception.h"
#include "platform/ui/Memo.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Pixels.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using testing_support::ProcessEvents;

// Creates the wait window's global for one test.
struct AguardeGlobal
{
    // The constructor puts a freshly built wait window in the program-wide FrmAguarde pointer, so
    // each test that holds one of these starts from the window's initial texts and hidden state.
    AguardeGlobal() { FrmAguarde = new TFrmAguarde; }
    ~AguardeGlobal()
    {
        // Deleting and then nulling the global keeps later tests from seeing a dangling pointer;
        // the test that asserts FrmAguarde is null before making its own relies on this reset.
        delete FrmAguarde;
        FrmAguarde = nullptr;
    }
};

// The first entry of the font's family list, or an empty string when the list is empty, because
// QList::value returns a default value for an index out of range.
QString family(const QFont &f)
{
    return f.families().value(0);
}

TEST(SmallWindowsTest, SplashLook)
{
    TFrmSplash splash;
    splash.ShowAndPaint();
    EXPECT_TRUE(splash.isVisible());
    // The picture at 8,8 sized 476 x 603 has its bottom edge at y 610 (QRect::bottom is y + height
    // - 1), so the label below must start past that row.
    EXPECT_EQ(splash.size(), QSize(486, 636));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Image1->geometry(), QRect(8, 8, 476, 603));
    EXPECT_FALSE(splash.Image1->pixmap().isNull());
    EXPECT_EQ(splash.Label1->text(), QStringLiteral("Aguarde.. Iniciando Programa.."));
    EXPECT_GT(splash.Label1->y(), splash.Image1->geometry().bottom());
    // The panel's geometry equalling the window's rect means it fills the frameless window with no
    // margin.
    EXPECT_EQ(splash.Panel1->geometry(), splash.rect());
}

TEST(SmallWindowsTest, WaitWindowLook)
{
    AguardeGlobal g;
    EXPECT_EQ(FrmAguarde->size(), QSize(456, 74));
    EXPECT_TRUE(FrmAguarde->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(FrmAguarde->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(FrmAguarde->palette().color(QPalette::Window), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(FrmAguarde->Label1->objectName(), "Label1");
    EXPECT_EQ(FrmAguarde->Label1->text(), "Processando...");
    EXPECT_EQ(FrmAguarde->Label1->geometry(), QRect(0, 0, 456, 74));
    EXPECT_EQ(FrmAguarde->Label1->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(FrmAguarde->Label1->wordWrap());
    // QFont::pixelSize reports -1 for a font whose size was set in points, so this also proves the
    // size was given in pixels.
    EXPECT_EQ(FrmAguarde->Label1->font().pixelSize(), 19);
    EXPECT_TRUE(FrmAguarde->Label1->font().bold());
    EXPECT_EQ(family(FrmAguarde->Label1->font()), "Tahoma");
    // Checked right after construction, before any Mostra call, so the window must still be
    // hidden.
    EXPECT_FALSE(FrmAguarde->isVisible());
}

TEST(SmallWindowsTest, LongWaitTextWrapsInsideTheWindow)
{
    AguardeGlobal g;
    FrmAguarde->Mostra(QStringLiteral(
        "Comunicando com DataSus - Farmácia Popular... aguarde a resposta do serviço"));
    EXPECT_TRUE(FrmAguarde->isVisible());
    const int oneLine = FrmAguarde->Label1->fontMetrics().height();
    // heightForWidth(456) asks the word-wrapped label how tall it would be at the window's full
    // width; more than one line height means the text wrapped, and at most 74 means the wrapped
    // lines still fit the window's fixed height.
    EXPECT_GT(FrmAguarde->Label1->heightForWidth(456), oneLine) << "two lines";
    EXPECT_LE(FrmAguarde->Label1->heightForWidth(456), 74);
    FrmAguarde->Esconde();
    EXPECT_FALSE(FrmAguarde->isVisible());
    // Esconde only hides the window; the label keeps the last text shown.
    EXPECT_TRUE(FrmAguarde->Label1->text().startsWith("Comunicando"))
        << "the text stays for the next caller";
}

TEST(SmallWindowsTest, WaitScopeHidesTheWindowOnEveryWayOut)
{
    AguardeGlobal g;
    bool seenVisible = false;
    try {
        // The scope shows the window with its text when built; the exception leaves the block
        // through the scope's destructor, and the window must be hidden once unwinding has run it.
        TAguardeScope aguarde(QStringLiteral("Efetuando Backup..."));
        seenVisible
            = FrmAguarde->isVisible() && FrmAguarde->Label1->text() == "Efetuando Backup...";
        throw sys::Exception("falha no meio do trabalho");
    } catch (const sys::Exception &) { }
    EXPECT_TRUE(seenVisible);
    EXPECT_FALSE(FrmAguarde->isVisible());

    {
        // Nested scopes: the inner one sets its own text, leaving it brings back the outer text
        // with the window still up, and only the outermost scope's end hides it.
        TAguardeScope outer(QStringLiteral("Externo..."));
        {
            TAguardeScope inner(QStringLiteral("Interno..."));
            EXPECT_EQ(FrmAguarde->Label1->text(), "Interno...");
        }
        EXPECT_TRUE(FrmAguarde->isVisible()) << "an inner scope leaves the outer one's window up";
        EXPECT_EQ(FrmAguarde->Label1->text(), "Externo...");
    }
    EXPECT_FALSE(FrmAguarde->isVisible());
}

TEST(SmallWindowsTest, WaitScopeWithoutTheWindowDoesNothing)
{
    // No AguardeGlobal exists at this point, so FrmAguarde must be null here, which depends on
    // each earlier AguardeGlobal destructor having reset it.
    ASSERT_EQ(FrmAguarde, nullptr);
    // Counting top-level widgets before and after shows the scope created no window of its own.
    const int janelas = QApplication::topLevelWidgets().size();
    TAguardeScope semJanela(QStringLiteral("x"));
    EXPECT_EQ(FrmAguarde, nullptr) << "the scope made a wait window of its own";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), janelas);

    // Nor does it count as an outer scope once the window exists: the next
    // scope hides the window when it ends.
    AguardeGlobal g;
    {
        // The scope made while no window existed is still alive here, yet this one acts as the
        // outermost and hides the window when it ends.
        TAguardeScope aguarde(QStringLiteral("Trabalhando..."));
        EXPECT_TRUE(FrmAguarde->isVisible());
    }
    EXPECT_FALSE(FrmAguarde->isVisible());
}

TEST(SmallWindowsTest, AboutWindowClosesByItsButtonAndNotByEsc)
{
    TFrmSobre sobre;
    EXPECT_EQ(sobre.Caption(), QStringLiteral("Sobre o Tramela"));
    EXPECT_EQ(sobre.size(), QSize(492, 264));
    EXPECT_EQ(sobre.BitBtn1->text(), "OK");
    EXPECT_EQ(sobre.Image1->size(), QSize(193, 248));
    EXPECT_TRUE(sobre.Image1->hasScaledContents());
    EXPECT_TRUE(sobre.Memo1->isReadOnly());
    EXPECT_FALSE(sobre.Memo1->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(sobre.Memo1->Text().contains(QStringLiteral("Quorvel Informática")));
    EXPECT_TRUE(sobre.Memo1->Text().contains(QStringLiteral("Lei")));

    // As used here, the handler registered with When for a class name runs against that form while
    // its ShowModal is in progress, and the checks after ShowModal see the outcome.
    testing_support::ModalScript modal;
    bool visibleAfterEsc = false;
    modal.When("TFrmSobre", [&](ui::TForm &f) {
        // Esc is sent first and visibility read straight after, so a form that closed on Esc would
        // already be hidden; clicking OK then ends the modal loop.
        QTest::keyClick(&f, Qt::Key_Escape);
        visibleAfterEsc = f.isVisible();
        auto *form = static_cast<TFrmSobre *>(&f);
        form->BitBtn1->click();
        return int(ui::mrNone);
    });
    sobre.ShowModal();
    EXPECT_TRUE(visibleAfterEsc) << "Esc does nothing";
    EXPECT_FALSE(sobre.isVisible());

    // A second script closes the form through close(), as the title bar's close box does, and
    // ShowModal must then return mrCancel.
    modal.When("TFrmSobre", [](ui::TForm &f) {
        f.close(); // the close box
        return int(ui::mrNone);
    });
    EXPECT_EQ(sobre.ShowModal(), ui::mrCancel);
    EXPECT_FALSE(sobre.isVisible());
}

TEST(SmallWindowsTest, TermsWindowClosesByItsButtonAndNotByEsc)
{
    TFrmTermosUso termos;
    EXPECT_EQ(termos.Caption(), QStringLiteral("Termos e Condições de Uso do Programa Tramela"));
    EXPECT_EQ(termos.size(), QSize(765, 498));
    EXPECT_EQ(termos.Memo1->size(), QSize(745, 441));
    EXPECT_TRUE(termos.Memo1->isReadOnly());
    EXPECT_FALSE(termos.Memo1->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(termos.BtnFechar->text(), "Fechar");
    EXPECT_TRUE(termos.Memo1->Text().startsWith(QStringLiteral("TERMOS E CONDIÇÕES DE USO")));

    testing_support::ModalScript modal;
    bool visibleAfterEsc = false;
    modal.When("TFrmTermosUso", [&](ui::TForm &f) {
        QTest::keyClick(&f, Qt::Key_Escape);
        visibleAfterEsc = f.isVisible();
        // Same sequence as for the about window: Esc must leave it visible, then Fechar ends the
        // modal loop.
        static_cast<TFrmTermosUso &>(f).BtnFechar->click();
        return int(ui::mrNone);
    });
    termos.ShowModal();
    EXPECT_TRUE(visibleAfterEsc);
    EXPECT_FALSE(termos.isVisible());
}

TEST(SmallWindowsTest, AlertLookAndText)
{
    // The alert global starts null; this test sets it only while its own window is shown and
    // clears it afterwards.
    EXPECT_EQ(frmAlerta, nullptr) << "no alert until a caller makes one";
    auto alerta = std::make_unique<TfrmAlerta>();
    // The caption is compared exactly: 30 spaces, then the spaced-out letters with a trailing
    // space.
    EXPECT_EQ(alerta->Caption(), QString(30, ' ') + "A l e r t a ");
    EXPECT_EQ(alerta->size(), QSize(231, 41));
    EXPECT_TRUE(alerta->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(alerta->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(alerta->mMsgm->geometry(), QRect(0, 0, 231, 41));
    EXPECT_EQ(alerta->mMsgm->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(alerta->mMsgm->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(alerta->mMsgm->font().pixelSize(), 12);
    EXPECT_TRUE(alerta->mMsgm->font().bold());
    alerta->mMsgm->AddLine(QStringLiteral("Receita : 123.456.789.012.345"));
    // The global points at this window only while it is shown and is cleared after close, so it
    // never outlives the unique_ptr that owns and later deletes the window.
    frmAlerta = alerta.get();
    alerta->show();
    ProcessEvents();
    EXPECT_EQ(alerta->mMsgm->Lines(), QStringList({"Receita : 123.456.789.012.345"}));
    // Masking with AlignHCenter checks only the horizontal part of the alignment, whatever
    // vertical flag is combined with it.
    EXPECT_EQ(alerta->mMsgm->document()->defaultTextOption().alignment() & Qt::AlignHCenter,
        Qt::AlignHCenter);
    alerta->close();
    frmAlerta = nullptr;
}

// Pictures for review (`ctest -R Png` writes them), read back: the product
// picture where the layout puts it, each text drawn centred in its place, in
// its colour, on the window's own background.
class SmallWindowsPng : public ::testing::Test
{
protected:
    // Shows the widget, lets pending events run so it lays out and paints, saves a PNG under the
    // given name and reads that file back; the image must match the widget's size, which every
    // pixel coordinate used later assumes.
    static QImage picture(QWidget *w, const QString &name)
    {
        w->show();
        ProcessEvents();
        const QString path = testing_support::SaveWindowPng(w, name);
        const QImage image = testing_support::ReadPicture(path);
        EXPECT_EQ(image.size(), w->size()) << path.toStdString();
        return image;
    }

    // Text drawn in `area`: its box, checked centred there within `slack`.
    static QRect centredText(const QImage &image, const QRect &area, const QColor &background,
                             int slack = 4)
    {
        // As used here, InkBox gives the bounding box of pixels in the area that differ from the
        // background colour; an empty box means nothing was drawn there.
        const QRect ink = testing_support::InkBox(image, area, background);
        EXPECT_FALSE(ink.isEmpty()) << "no text drawn in the area";
        const QPoint off = testing_support::OffCentre(ink, area);
        EXPECT_LE(std::abs(off.x()), slack) << "text off centre by " << off.x();
        // The vertical slack is two pixels wider than the horizontal one: with the default 4, text
        // may sit 4 pixels off centre across and 6 up or down.
        EXPECT_LE(std::abs(off.y()), slack + 2) << "text off centre by " << off.y() << " vertically";
        return ink;
    }
};

TEST_F(SmallWindowsPng, Splash)
{
    TFrmSplash w;
    const QImage image = picture(&w, "FrmSplash");
    ASSERT_EQ(image.size(), QSize(486, 636));
    // Likeness compares the window's pixels in that rectangle with the product picture rendered at
    // the same 476 x 603 size; more than 0.97 is required.
    EXPECT_GT(testing_support::Likeness(image, QRect(8, 8, 476, 603), ImagemProduto(QSize(476, 603)).toImage()),
              0.97)
        << "the product picture fills 476 x 603 from 8, 8";
    // The label under the picture: one line, centred, as wide as its text.
    const QColor panel = image.pixel(20, 622);
    // The label band starts at y 611, one row under the picture's bottom edge at 610, and its
    // colour is sampled at 20,622, inside the band and left of the centred text.
    const QRect ink = centredText(image, QRect(8, 611, 470, 22), panel);
    const QFontMetrics fm(w.Label1->font());
    // The ink width must be within 4 pixels of the font's advance for the whole caption, so the
    // text is neither clipped nor wrapped.
    EXPECT_NEAR(ink.width(), fm.horizontalAdvance(QStringLiteral("Aguarde.. Iniciando Programa..")), 4);
    EXPECT_LE(ink.height(), fm.height());
}

TEST_F(SmallWindowsPng, Aguarde)
{
    AguardeGlobal g;
    FrmAguarde->Label1->setText(QStringLiteral("Comunicando com DataSus - Farmácia Popular..."));
    const QImage image = picture(FrmAguarde, "FrmAguarde");
    ASSERT_EQ(image.size(), QSize(456, 74));
    const QColor verde(0xC0, 0xDC, 0xC0);
    // Corners sampled one pixel in from each edge (a 456-wide image gives x 1 and 454, a 74-high
    // one y 1 and 72) must all be the window's green background.
    for (const QPoint &canto : {QPoint(1, 1), QPoint(454, 1), QPoint(1, 72), QPoint(454, 72)})
        EXPECT_EQ(QColor(image.pixel(canto)), verde) << canto.x() << "," << canto.y();
    // The whole window is the search area, so the wrapped block must be centred both ways, within
    // 4 pixels across and 6 vertically.
    const QRect ink = centredText(image, image.rect(), verde);
    // Bold 19-pixel text that wraps: its two lines stand inside the window.
    const QFontMetrics fm(FrmAguarde->Label1->font());
    EXPECT_GT(ink.height(), fm.height()) << "two lines";
    EXPECT_GT(ink.width(), 300);
    EXPECT_GE(ink.left(), 0);
    // 455 is the last column of a 456-pixel-wide picture, so the ink stays inside the window.
    EXPECT_LE(ink.right(), 455);
}

TEST_F(SmallWindowsPng, Sobre)
{
    TFrmSobre w;
    const QImage image = picture(&w, "FrmSobre");
    ASSERT_EQ(image.size(), QSize(492, 264));
    EXPECT_GT(testing_support::Likeness(image, QRect(8, 8, 193, 248), ImagemProduto(QSize(193, 248)).toImage()),
              0.97)
        << "the product picture on the left, 193 x 248";
    // The credits start at the memo's top left, on its own background.
    const QRect memo(209, 8, 275, 209);
    // The memo background is sampled 3 pixels in from its bottom right corner, where the credits
    // are not expected to reach.
    const QColor fundo = image.pixel(memo.right() - 3, memo.bottom() - 3);
    // Inset by 3 pixels on every side so the memo's frame does not count as ink.
    const QRect credits = testing_support::InkBox(image, memo.adjusted(3, 3, -3, -3), fundo);
    ASSERT_FALSE(credits.isEmpty());
    EXPECT_LE(credits.top(), memo.top() + 12);
    EXPECT_LE(credits.left(), memo.left() + 12);
    // "OK" centred on its button at 384, 225.
    const QRect botao(384, 225, 100, 31);
    // The button face colour is read 8 pixels in from its left edge at mid-height, and the caption
    // is sought in the button shrunk by 6 pixels per side, keeping its border out of the ink.
    centredText(image, botao.adjusted(6, 6, -6, -6), image.pixel(botao.left() + 8, botao.center().y()));
}

TEST_F(SmallWindowsPng, TermosUso)
{
    TFrmTermosUso w;
    const QImage image = picture(&w, "FrmTermosUso");
    ASSERT_EQ(image.size(), QSize(765, 498));
    const QRect memo(10, 8, 745, 441);
    // Here both the sample and the search area stop 30 pixels short of the memo's right edge,
    // keeping that strip out of the background and of the ink.
    const QColor fundo = image.pixel(memo.right() - 30, memo.bottom() - 3);
    const QRect termos = testing_support::InkBox(image, memo.adjusted(3, 3, -30, -3), fundo);
    ASSERT_FALSE(termos.isEmpty());
    EXPECT_LE(termos.top(), memo.top() + 12) << "the terms start at the top of the memo";
    // More than 300 pixels of ink height in a memo 441 high shows the terms fill most of it.
    EXPECT_GT(termos.height(), 300) << "the memo is full of text";
    const QRect botao(655, 459, 100, 31);
    const QRect fechar = centredText(image, botao.adjusted(6, 6, -6, -6),
                                     image.pixel(botao.left() + 8, botao.center().y()));
    EXPECT_NEAR(fechar.width(), QFontMetrics(w.BtnFechar->font()).horizontalAdvance(QStringLiteral("Fechar")), 4);
}

TEST_F(SmallWindowsPng, Alerta)
{
    TfrmAlerta w;
    w.mMsgm->AddLine(QStringLiteral("Receita : 123.456.789.012.345"));
    const QImage image = picture(&w, "frmAlerta");
    ASSERT_EQ(image.size(), QSize(231, 41));
    const QColor amarelo(0xFF, 0xFF, 0xE1);
    // The bottom corners, one pixel in, must be the pale yellow base, so the memo covers the whole
    // window.
    EXPECT_EQ(QColor(image.pixel(1, 39)), amarelo);
    EXPECT_EQ(QColor(image.pixel(229, 39)), amarelo);
    const QRect ink = testing_support::InkBox(image, image.rect(), amarelo);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(std::abs(testing_support::OffCentre(ink, image.rect()).x()), 4) << "centred across";
    EXPECT_LE(ink.top(), 8) << "on the first line";
    // CountColour is called with a tolerance of 60; more than 40 near-blue pixels and none near
    // black mean the text takes the palette's blue.
    EXPECT_GT(testing_support::CountColour(image, ink, QColor(0, 0, 255), 60), 40) << "blue text";
    EXPECT_EQ(testing_support::CountColour(image, ink, QColor(0, 0, 0), 60), 0) << "no black text";
}

} // namespace

namespace {

// A window with a fixed border: a window manager draws no resize handle
// under it and offers no maximise box, and a resize asked of it leaves it
// as it is.
void ExpectFixedBorder(ui::TForm *w)
{
    const std::string name = w->metaObject()->className();
    const QSize size = w->size();
    // Equal minimum and maximum sizes are what fix the window; the size-hint checks that follow
    // show the fixed size is not smaller than the layout asks for.
    EXPECT_EQ(w->minimumSize(), size) << name;
    EXPECT_EQ(w->maximumSize(), size) << name;
    EXPECT_FALSE(w->isSizeGripEnabled()) << name;
    EXPECT_GE(w->height(), w->sizeHint().height()) << name << ": the content fits";
    EXPECT_GE(w->width(), w->sizeHint().width()) << name << ": the content fits";
    // winId makes Qt create the native window so windowHandle is no longer null, without showing
    // the form.
    w->winId(); // the native window, without running the show handler
    // What the window manager is told: no size but this one, no maximise box.
    ASSERT_NE(w->windowHandle(), nullptr) << name;
    EXPECT_EQ(w->windowHandle()->minimumSize(), size) << name;
    EXPECT_EQ(w->windowHandle()->maximumSize(), size) << name;
    EXPECT_FALSE(w->windowHandle()->flags() & Qt::WindowMaximizeButtonHint) << name;
    // Dragging a border: larger and smaller, the window keeps its size.
    for (const QSize &asked : {size + QSize(120, 90), size - QSize(60, 40)}) {
        w->resize(asked);
        // The widget and its QWindow are both asked, the latter standing for a resize from the
        // window manager; one event pass lets either take effect. A 400 x 300 form asked for 520 x
        // 390 and then 340 x 260 must stay 400 x 300.
        w->windowHandle()->resize(asked);
        ProcessEvents(1);
        EXPECT_EQ(w->size(), size) << name << " asked " << asked.width() << "x" << asked.height();
    }
}

} // namespace

TEST(FixedBorder, DataEntryFormsCannotBeResized)
{
    // The temporary folder and empty argument list give CriaJanelas a setting of their own;
    // DestroiJanelas and ResetArguments undo them in reverse order at the end.
    testing_support::TempProgramFolder folder;
    TDm::SetArguments({});
    CriaJanelas();
    for (ui::TForm *w : std::initializer_list<ui::TForm *>{FrmConfig, FrmCadFarmacia, FrmFarmaciaPopular,
             FrmCadPacientes, FrmCadMedicos, FrmCadMedicamentos, FrmCadVendedores})
        ExpectFixedBorder(w);
    DestroiJanelas();
    TDm::ResetArguments();
}

// The register and image lists keep the size they were laid out for too.
TEST(FixedBorder, ListWindowsCannotBeResized)
{
    testing_support::TempProgramFolder folder;
    TDm::SetArguments({});
    CriaJanelas();
    for (ui::TForm *w : std::initializer_list<ui::TForm *>{FrmMntPacientes, FrmMntMedicos,
             FrmMntMedicamentos, FrmMntVendedores, FrmConsImg, FrmConsImgDoc}) {
        ExpectFixedBorder(w);
        // Shown, the style sizes the buttons anew: the window must still hold
        // them all at its one size.
        w->show();
        // One event pass after show lets the style lay the buttons out again before the sizes are
        // compared.
        ProcessEvents(1);
        const std::string name = w->metaObject()->className();
        EXPECT_GE(w->width(), w->sizeHint().width()) << name << ": the shown content fits";
        EXPECT_GE(w->height(), w->sizeHint().height()) << name << ": the shown content fits";
        EXPECT_EQ(w->minimumSize(), w->size()) << name;
        EXPECT_EQ(w->maximumSize(), w->size()) << name;
        // Each list window is closed before the next is shown, so only one is up at a time.
        w->close();
    }
    DestroiJanelas();
    TDm::ResetArguments();
}

