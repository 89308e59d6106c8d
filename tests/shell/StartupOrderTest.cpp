// The start-up routine creates the program's windows and the data module
// once each, in a fixed order. The order is watched from outside: an
// application event filter sees each window's creation event and the data
// module's first child, so the routine under test records nothing itself.
#include "datastore/Dados.h"
#include "shell/Startup.h"

#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Creation
{
    QPointer<QObject> object;
    bool tablesOpen = false; // the data module existed with its tables open
};

// Records, in order, every parentless window made and every parentless
// plain object that receives its first child (the data module does while it
// is made). Objects destroyed meanwhile drop out, so an address used again
// is not mistaken for an earlier creation.
class CreationWatcher : public QObject
{
public:
    CreationWatcher() { qApp->installEventFilter(this); }
    ~CreationWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        const bool window = event->type() == QEvent::Create && receiver->isWidgetType() && !receiver->parent();
        const bool plain = event->type() == QEvent::ChildAdded && !receiver->isWidgetType() && !receiver->parent()
            && receiver != qApp;
        if ((window || plain) && !seen(receiver)) {
            Creation c;
            c.object = receiver;
            c.tablesOpen = Dm && Dm != receiver && Dm->TbConfig && Dm->TbConfig->Active()
                && Dm->TbAutorizacoes->Active() && Dm->TbPacientes->Active();
            created.push_back(c);
        }
        return false;
    }

    std::vector<Creation> created;

private:
    bool seen(QObject *o) const
    {
        for (const Creation &c : created)
            if (c.object == o)
                return true;
        return false;
    }
};

} // namespace

TEST(StartUp, WindowsAndTheDataModuleAreCreatedOnceInTheirFixedOrder)
{
    testing_support::TempProgramFolder folder;
    TDm::SetArguments({});
    std::vector<Creation> created;
    {
        CreationWatcher watcher;
        CriaJanelas();
        created = watcher.created;
    }
    std::vector<std::string> classes;
    std::vector<bool> tablesOpen;
    for (const Creation &c : created) {
        // Passing objects, gone before start-up ended, and controls made
        // without a parent and then put into a window are not windows.
        if (!c.object || c.object->parent())
            continue;
        if (c.object->isWidgetType() && !static_cast<QWidget *>(c.object.data())->isWindow())
            continue;
        classes.push_back(c.object->metaObject()->className());
        tablesOpen.push_back(c.tablesOpen);
    }
    DestroiJanelas();
    TDm::ResetArguments();

    const std::vector<std::string> expected{
        "TFrmPrincipal",        "TDm",                  "TFrmMntPacientes",        "TFrmCadPacientes",
        "TFrmMntMedicos",       "TFrmCadMedicos",       "TFrmMntMedicamentos",     "TFrmCadMedicamentos",
        "TFrmLocalizarPaciente", "TFrmLocalizarMedico", "TFrmLocalizarMedicamentos", "TFrmConfig",
        "TFrmConsAut",          "TFrmEstornoAut",       "TFrmEstornoManual",       "TFrmAguarde",
        "TFrmProgFormaPG",      "TFrmSobre",            "TFrmFarmaciaPopular",     "TFrmConsFormaPgtoECF",
        "TfrmNomeImagem",       "TfrmPrincipalScanner", "TFrmConsImgDoc",          "TFrmCadFarmacia",
        "TFrmTermosUso",        "TfrmPrincipalSMS",     "TFrmLocalizarMunIBGE",    "TFrmMntVendedores",
        "TFrmCadVendedores",    "TFrmLocalizarVendedor", "TFrmRelAutorizacoes",    "TfrmPrincipalScannerDoc",
        "TfrmNomeImagemDoc",    "TFrmConsImg",
    };
    ASSERT_EQ(expected.size(), 34);
    EXPECT_EQ(classes, expected);

    // The main window is made before the tables exist; every window after
    // the data module finds them open.
    ASSERT_EQ(tablesOpen.size(), classes.size());
    for (std::size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(tablesOpen[i], i >= 2) << classes[i];
}
