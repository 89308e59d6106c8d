#pragma once
// The image archive on real tables in a temporary program folder: the
// scanner windows, the naming dialogs and the lists, the dialog script,
// SANE's own "test" device with a private configuration, a fixed clock
// and an alert that records itself instead of pausing.
#include "datastore/Dados.h"
#include "imagearchive/ArquivoImagens.h"
#include "imagearchive/ConsImg.h"
#include "imagearchive/ConsImgDoc.h"
#include "imagearchive/NomeImagem.h"
#include "imagearchive/NomeImagemDoc.h"
#include "imagearchive/PrincipalScanner.h"
#include "imagearchive/PrincipalScannerDoc.h"
#include "platform/db/Table.h"
#include "platform/scan/Jpeg.h"
#include "platform/scan/ScanDialogs.h"
#include "platform/sys/Pausa.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Memo.h"
#include "shell/Alerta.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SaneTeste.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <unistd.h>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace imagens_teste {

using namespace testing_support;

inline const QString kAut = QStringLiteral("123.456.789.012.345");
inline const QString kAutDigitos = QStringLiteral("123456789012345");
inline const QString kCpf = QStringLiteral("123.456.789-01");
inline const QString kChamar = QStringLiteral("Chamar_Dispositivos_Escaneamentos");

// Runs events until `pronto` holds; false after `ms`.
template <class F> bool Espera(F pronto, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ImagensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfiguraSaneTeste();
        inicial = QDir::currentPath();
        QDir::setCurrent(QDir::tempPath()); // never the program folder
        qputenv("TMPDIR", temporaria.path().toLocal8Bit());
        TDm::SetArguments({});
        dm = std::make_unique<TDm>();
        imagens::SetRelogio([this] { return agora; });
        sys::SetSleeper([this](int ms) {
            if (ms == 1300 && frmAlerta) {
                alertas << frmAlerta->mMsgm->Text();
                posicoes << frmAlerta->pos();
            } else if (frmAlerta) {
                ++passos;
                ultimaPosicao = frmAlerta->pos();
            }
        });
        Cria(frmPrincipalScanner);
        Cria(frmPrincipalScannerDoc);
        Cria(FrmConsImg);
        Cria(FrmConsImgDoc);
    }

    void TearDown() override
    {
        imagens::SetRelogio({});
        sys::SetSleeper({});
        for (auto it = janelas.rbegin(); it != janelas.rend(); ++it)
            it->reset();
        janelas.clear();
        frmPrincipalScanner = nullptr;
        frmPrincipalScannerDoc = nullptr;
        FrmConsImg = nullptr;
        FrmConsImgDoc = nullptr;
        dm.reset();
        TDm::ResetArguments();
        qunsetenv("TMPDIR");
        QDir::setCurrent(inicial);
    }

    // A review picture, in the review folder of the folder the tests
    // started in.
    QString Png(QWidget *janela, const QString &nome)
    {
        const QString agoraEm = QDir::currentPath();
        QDir::setCurrent(inicial);
        const QString arquivo = SaveWindowPng(janela, nome);
        QDir::setCurrent(agoraEm);
        return arquivo;
    }

    template <class T> T *Cria(T *&global)
    {
        auto janela = std::make_unique<T>();
        global = janela.get();
        janelas.push_back(std::move(janela));
        return global;
    }

    // Each case starts from an empty archive (the list's filter lifted).
    void SemImagens()
    {
        Dm->TbImagens->SetFiltered(false);
        Dm->TbImagens->EmptyTable();
    }

    // An empty archive and one authorisation, `numero`, alone.
    void SoAutorizacao(const QString &numero)
    {
        SemImagens();
        Dm->TbAutorizacoes->EmptyTable();
        Autorizacao(numero);
    }

    // One authorisation row (current afterwards).
    void Autorizacao(const QString &numero)
    {
        db::TTable *a = Dm->TbAutorizacoes;
        a->Append();
        Dm->TbAutorizacoesNro_Autorizacao->SetValue(numero);
        a->FieldByName(QStringLiteral("Tipo"))->SetValue(QStringLiteral("Autorização"));
        a->Post();
    }

    // One image row and, when `arquivo`, its file (a small grey page).
    QString Imagem(const QString &chave, int sequencia, bool arquivo = true,
        const QString &caminho = QString())
    {
        const imagens::Familia &f
            = chave.size() == 14 ? imagens::Documentos() : imagens::Receitas();
        const QString rel = caminho.isEmpty()
            ? imagens::CaminhoRelativo(f, agora.date(), chave, sequencia)
            : caminho;
        if (arquivo) {
            QDir().mkpath(QFileInfo(imagens::CaminhoLocal(rel)).absolutePath());
            QImage page(40, 60, QImage::Format_Grayscale8);
            page.fill(90 + sequencia);
            scan::SaveJpeg(page, imagens::CaminhoLocal(rel));
        }
        db::TTable *t = Dm->TbImagens;
        t->SetFiltered(false);
        t->Append();
        Dm->tbImagensNro_Autorizacao_Img->SetValue(chave);
        Dm->tbImagensSequencia_Img->SetValue(sequencia);
        Dm->tbImagensPath_Img->SetValue(rel);
        t->Post();
        return rel;
    }

    // Every image row as "key|sequence|path", in key order.
    QStringList Linhas()
    {
        db::TTable *t = Dm->TbImagens;
        const QString filtro = t->Filter();
        const bool filtrado = t->Filtered();
        t->SetFiltered(false);
        QStringList linhas;
        for (t->First(); !t->Eof(); t->Next())
            linhas << QStringLiteral("%1|%2|%3")
                          .arg(Dm->tbImagensNro_Autorizacao_Img->AsString(),
                              Dm->tbImagensSequencia_Img->AsString(),
                              Dm->tbImagensPath_Img->AsString());
        t->SetFilter(filtro);
        t->SetFiltered(filtrado);
        return linhas;
    }

    // Hooks of a whole scan on the SANE test device: the first source, the
    // device dialog's scan button (after `opcoes`), the naming dialog's
    // Salvar (or `nome`).
    void HooksDeEscaneamento(ModalScript &modal,
        std::function<void(scan::TSaneDeviceDialog &)> opcoes = {},
        std::function<int(TNomeImagemBase &)> nome = {})
    {
        modal.When(QStringLiteral("scan::TSaneSourceDialog"), [this](ui::TForm &f) {
            auto &d = static_cast<scan::TSaneSourceDialog &>(f);
            origens = d.Devices().size();
            if (d.Devices().isEmpty())
                return int(ui::mrCancel);
            d.SetSelected(0);
            d.btnSelecionar->click();
            return int(ui::mrNone);
        });
        modal.When(QStringLiteral("scan::TSaneDeviceDialog"), [this, opcoes](ui::TForm &f) {
            auto &d = static_cast<scan::TSaneDeviceDialog &>(f);
            ++dialogosDispositivo;
            if (opcoes)
                opcoes(d);
            d.btnEscanear->click();
            return int(ui::mrNone);
        });
        auto salvar = [this, nome](ui::TForm &f) {
            auto &d = static_cast<TNomeImagemBase &>(f);
            numerosNoDialogo << d.CampoNumero()->EditText();
            if (nome)
                return nome(d);
            d.btnSalvar->click();
            return int(ui::mrNone);
        };
        modal.When(QStringLiteral("TfrmNomeImagem"), salvar);
        modal.When(QStringLiteral("TfrmNomeImagemDoc"), salvar);
    }

    // The program's private folder for the user inside the test's
    // temporary folder, where the printed copies of pages go.
    QString Privada() const
    {
        return temporaria.filePath(QStringLiteral("tramela-%1").arg(::geteuid()));
    }

    QString inicial;
    TempProgramFolder pasta;
    QTemporaryDir temporaria;
    std::unique_ptr<TDm> dm;
    std::vector<std::unique_ptr<QWidget>> janelas;
    QDateTime agora {QDate(2024, 5, 17), QTime(10, 30)};
    QStringList alertas;
    QList<QPoint> posicoes;
    QPoint ultimaPosicao;
    int passos = 0;
    qsizetype origens = -1;
    int dialogosDispositivo = 0;
    QStringList numerosNoDialogo;
};

} // namespace imagens_teste
