#pragma once
// The data module on real tables in a temporary program folder, with the
// windows of the records tests, the dialog script and helpers that type
// into fields and leave them the way an operator does.
#include "datastore/Dados.h"
#include "platform/sys/IniFile.h"
#include "records/CadFarmacia.h"
#include "records/Config.h"
#include "records/Encerramento.h"
#include "records/LocalizarMunIBGE.h"
#include "records/ProgFormaPG.h"
#include "shell/Aguarde.h"
#include "tests/remotedb/EmbeddedFirebird.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RegistroUnico.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace records_test {

using namespace testing_support;

// A CNPJ with the right check digits.
inline const QString kCnpj = QStringLiteral("11222333000181");

// A text of `n` characters, letters then digits over and over: whatever
// cuts it, letters and digits lie beyond the cut.
inline QString TextoLongo(int n)
{
    const QString alfabeto = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString t;
    while (t.size() < n)
        t += alfabeto;
    return t.left(n);
}

class RecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FirebirdLockFolder();
        TDm::SetArguments({});
        dm = std::make_unique<TDm>();
        ASSERT_EQ(Dm, dm.get());
        aguarde = std::make_unique<TFrmAguarde>();
        FrmAguarde = aguarde.get();
        SetEncerraAplicacao([this] { ++encerramentos; });
    }

    void TearDown() override
    {
        SetEncerraAplicacao({});
        for (auto it = janelas.rbegin(); it != janelas.rend(); ++it)
            (*it)->hide();
        janelas.clear();
        FrmConfig = nullptr;
        FrmCadFarmacia = nullptr;
        FrmLocalizarMunIBGE = nullptr;
        FrmProgFormaPG = nullptr;
        aguarde.reset();
        FrmAguarde = nullptr;
        dm.reset();
        TDm::ResetArguments();
    }

    // Creates a window owned by the test and points its global at it.
    template <class T> T *Cria(T *&global)
    {
        auto janela = std::make_unique<T>();
        global = janela.get();
        janelas.push_back(std::move(janela));
        return global;
    }

    // Shows a window as a caller would (its show handler runs) and makes it
    // active so the focus moves as for an operator.
    static void Ativa(QWidget *janela)
    {
        if (!janela->isVisible())
            janela->show();
        QApplication::setActiveWindow(janela);
        ProcessEvents();
    }

    // Puts the focus in the field, replaces its text by typing, and leaves
    // it with Tab (its exit handler runs).
    static void Digita(QWidget *campo, const QString &texto)
    {
        Entra(campo);
        if (auto *e = qobject_cast<QLineEdit *>(campo)) {
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            e->home(false);
        }
        Tecla(campo, texto);
        QTest::keyClick(campo, Qt::Key_Tab);
        ProcessEvents(1);
    }

    // Types a text key by key (accented letters too).
    static void Tecla(QWidget *campo, const QString &texto)
    {
        for (const QChar c : texto) {
            if (c.unicode() < 128)
                QTest::keyClick(campo, c.toLatin1());
            else
                QTest::sendKeyEvent(
                    QTest::Click, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    static void Entra(QWidget *campo)
    {
        campo->setFocus(Qt::MouseFocusReason);
        ProcessEvents(1);
    }

    // Writes fields of the one settings record (created when missing).
    void Config(const QList<QPair<QString, QVariant>> &valores)
    {
        db::TTable *t = Dm->TbConfig;
        testing_support::EditaRegistroUnico(t);
        for (const auto &[campo, valor] : valores)
            t->FieldByName(campo)->SetValue(valor);
        t->Post();
    }

    // A field of the settings record as stored ("" for null).
    QString Campo(const QString &nome)
    {
        Dm->TbConfig->First();
        db::TField *f = Dm->TbConfig->FieldByName(nome);
        return f->IsNull() ? QString() : f->AsString();
    }

    QString ArquivoEnv() const { return pasta.File(QStringLiteral("ENV.INI")); }

    TempProgramFolder pasta;
    std::unique_ptr<TDm> dm;
    std::unique_ptr<TFrmAguarde> aguarde;
    std::vector<std::unique_ptr<QWidget>> janelas;
    int encerramentos = 0;
};

} // namespace records_test
