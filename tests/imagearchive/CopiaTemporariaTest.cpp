// The printed copy of a page not filed yet holds a patient's prescription or
// documents: it lies only in the program's private folder for the user, is
// the user's alone, goes with the window, and nothing of it is ever written
// into the temporary folder that every user shares.
#include "platform/report/Report.h"
#include "tests/imagearchive/ImagensFixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace imagens_teste;

namespace {

// Key digits that no other test, of this run or of another, uses at the
// same time: the process's number is in them.
QString digitosUnicos(int digitos, QChar primeiro)
{
    return primeiro
        + QStringLiteral("%1").arg(
            QCoreApplication::applicationPid(), digitos - 1, 10, QLatin1Char('0'));
}

QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(sem arquivo)");
    return f.readAll();
}

void Escreve(const QString &arquivo, const QByteArray &bytes)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(arquivo).constData(), 0666), 0);
}

// Every name under the folders whose last part holds `digitos`, links not
// followed, the folders in `fora` left out.
QStringList ComChave(const QStringList &raizes, const QString &digitos, const QStringList &fora)
{
    QStringList achados;
    for (const QString &raiz : raizes) {
        QDirIterator it(raiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString nome = it.next();
            const bool excluido = std::any_of(fora.begin(), fora.end(),
                [&](const QString &f) { return nome.startsWith(f + QLatin1Char('/')); });
            if (!excluido && it.fileName().contains(digitos))
                achados << nome;
        }
    }
    achados.removeDuplicates();
    achados.sort();
    return achados;
}

class CopiaTemporariaTest : public ImagensTest
{
protected:
    // Shows `s` to scan under `chave`; `enquanto` runs while it shows, then
    // the window is closed when still open.
    void Mostra(TScannerImagens *s, const QString &chave, ModalScript &modal,
        std::function<void(TScannerImagens &)> enquanto)
    {
        s->xPathImagemMontada.clear();
        s->edtCaminhoImagem->Clear();
        s->xPar1 = chave;
        s->xPar2 = 1;
        s->xPar3.clear();
        modal.When(QString::fromLatin1(s->metaObject()->className()), [enquanto](ui::TForm &f) {
            if (f.isVisible()) {
                enquanto(static_cast<TScannerImagens &>(f));
                if (f.isVisible())
                    f.Close();
            }
            return int(ui::mrNone);
        });
        s->ShowModal();
    }

    // A scanned page whose naming was cancelled: it waits in the view.
    static void Entrega(TScannerImagens &s)
    {
        QImage page(60, 80, QImage::Format_RGB888);
        page.fill(QColor(30, 120, 200));
        bool cancel = false;
        s.TwainAcquire(nullptr, 0, page, cancel);
    }

    static TScannerImagens *Janela(bool doc)
    {
        return doc ? static_cast<TScannerImagens *>(frmPrincipalScannerDoc) : frmPrincipalScanner;
    }

    static QString Pergunta(bool doc)
    {
        return doc ? QStringLiteral("Esta Imagem do Documento ainda \"Não foi Salva "
                                    "Oficialmente\", Deseja Salvá-la?")
                   : QStringLiteral("Esta Imagem da receita ainda \"Não foi Salva "
                                    "Oficialmente\", Deseja Salvá-la?");
    }
};

} // namespace

// Scan, print, and every way the window then closes: while it shows, the
// copy is in the private folder with mode 0600; once it has closed no file
// named after the patient's key is left anywhere under the temporary
// folders. A file another user left at the copy's name + ".novo" and a
// link at the copy's name in the shared temporary folder stay as they were.
TEST_F(CopiaTemporariaTest, ThePrintedCopyIsPrivateAndGoesWithTheWindow)
{
    enum class Fim { NaoESair, NaoCancelarEFechar, NaoArquivamentoCanceladoEsc, SimArquivada };
    struct Caso
    {
        const char *nome;
        bool doc;
        Fim fim;
    };
    const Caso casos[] = {
        {"prescription, No, Sair", false, Fim::NaoESair},
        {"document, No, Sair", true, Fim::NaoESair},
        {"prescription, No, Cancelar, closed", false, Fim::NaoCancelarEFechar},
        {"document, No, filing cancelled, Esc", true, Fim::NaoArquivamentoCanceladoEsc},
        {"prescription, Yes: filed", false, Fim::SimArquivada},
        {"document, Yes: filed", true, Fim::SimArquivada},
    };
    const QString digitosAut = digitosUnicos(15, QLatin1Char('9'));
    const QString digitosCpf = digitosUnicos(11, QLatin1Char('8'));
    const QString alheia = temporaria.filePath(QStringLiteral("alheia"));
    ASSERT_TRUE(QDir().mkpath(alheia));
    const QString alvo = QDir(alheia).filePath(QStringLiteral("alvo"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        const imagens::Familia &f = c.doc ? imagens::Documentos() : imagens::Receitas();
        const QString digitos = c.doc ? digitosCpf : digitosAut;
        const QString chave = imagens::ChaveDosDigitos(f, digitos);
        const QString nome = f.Prefixo + digitos + QStringLiteral("_1.jpg");
        // Left in the shared temporary folder by another user.
        const QString novo = temporaria.filePath(nome + QStringLiteral(".novo"));
        const QString link = temporaria.filePath(nome);
        QFile::remove(novo);
        QFile::remove(link);
        Escreve(novo, "de outro usuário");
        Escreve(alvo, "alvo");
        ASSERT_TRUE(QFile::link(alvo, link));

        DialogScript script;
        script.Answer(c.fim == Fim::SimArquivada ? ui::mrYes : ui::mrNo);
        ModalScript modal;
        modal.When(QStringLiteral("report::TppPrintPreview"),
            [](ui::TForm &) { return int(ui::mrClose); });
        HooksDeEscaneamento(modal, {}, [](TNomeImagemBase &d) {
            d.btnCancelar->click();
            return int(ui::mrNone);
        });
        const QString copia = QDir(Privada()).filePath(nome);
        QString copiaVista;
        bool privada = false;
        bool fechou = false;
        Mostra(Janela(c.doc), chave, modal, [&](TScannerImagens &j) {
            Entrega(j); // naming cancelled: the page waits in the view
            if (c.fim == Fim::SimArquivada)
                HooksDeEscaneamento(modal); // the answer Yes files it
            j.btnImprimir->click();
            copiaVista = j.edtCaminhoTemp;
            struct stat st = {};
            if (c.fim != Fim::SimArquivada)
                privada = ::lstat(QFile::encodeName(copia).constData(), &st) == 0
                    && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600
                    && st.st_uid == ::geteuid() && scan::LoadJpeg(copia).size() == QSize(60, 80);
            switch (c.fim) {
            case Fim::NaoESair:
                j.btnSair->click();
                break;
            case Fim::NaoCancelarEFechar:
                j.btnCancelar->click();
                j.Close();
                break;
            case Fim::NaoArquivamentoCanceladoEsc: {
                j.btnArquivar->click();
                QChar esc(27);
                j.DispatchKeyPreview(&j, esc);
                break;
            }
            case Fim::SimArquivada:
                j.Close();
                break;
            }
            fechou = Espera([&] { return !j.isVisible(); }, 2000);
        });

        EXPECT_TRUE(fechou);
        EXPECT_EQ(script.Texts(), QStringList {Pergunta(c.doc)});
        if (c.fim == Fim::SimArquivada) {
            EXPECT_EQ(Linhas().size(), 1);
        } else {
            EXPECT_EQ(copiaVista, copia);
            EXPECT_TRUE(privada) << "the copy, while the window shows, in " << copia.toStdString()
                                 << ", a plain file of the user's alone (0600)";
            EXPECT_TRUE(Linhas().isEmpty());
        }
        // Only what the other user left; the archive is the program
        // folder's.
        EXPECT_EQ(ComChave({temporaria.path(), QStringLiteral("/tmp")}, digitos, {pasta.Path()}),
            (QStringList {link, novo}));
        EXPECT_EQ(conteudo(novo), QByteArray("de outro usuário"));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), alvo);
        EXPECT_EQ(conteudo(alvo), QByteArray("alvo"));
        QFile::remove(novo);
        QFile::remove(link);
    }
}

// The private folder cannot be had (a link to another folder; another
// user's): the print of the scanned page is refused with the folder's
// message, nothing is written anywhere, and the page still waits in the
// view to be filed.
TEST_F(CopiaTemporariaTest, APrivateFolderThatCannotBeHadRefusesThePrint)
{
    struct Caso
    {
        const char *nome;
        bool doc;
        bool deOutroUsuario;
        QString motivo;
    };
    QList<Caso> casos {
        {"prescription, link", false, false, QStringLiteral("ela é um link simbólico")},
        {"document, link", true, false, QStringLiteral("ela é um link simbólico")},
    };
    if (::geteuid() == 0) // giving a folder to another user needs root
        casos += {
            {"prescription, another user's", false, true,
                QStringLiteral("ela pertence a outro usuário")},
            {"document, another user's", true, true,
                QStringLiteral("ela pertence a outro usuário")},
        };
    const QString alheia = temporaria.filePath(QStringLiteral("alheia"));
    const QString digitosAut = digitosUnicos(15, QLatin1Char('7'));
    const QString digitosCpf = digitosUnicos(11, QLatin1Char('6'));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        SoAutorizacao(kAut);
        QFile::remove(Privada());
        QDir(Privada()).removeRecursively();
        QDir(alheia).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(alheia));
        if (c.deOutroUsuario) {
            ASSERT_TRUE(QDir().mkpath(Privada()));
            ASSERT_EQ(::chmod(QFile::encodeName(Privada()).constData(), 0700), 0);
            ASSERT_EQ(::chown(QFile::encodeName(Privada()).constData(), 54321, 54321), 0);
        } else {
            ASSERT_TRUE(QFile::link(alheia, Privada()));
        }
        const imagens::Familia &f = c.doc ? imagens::Documentos() : imagens::Receitas();
        const QString digitos = c.doc ? digitosCpf : digitosAut;

        DialogScript script;
        script.Ok();
        ModalScript modal;
        modal.When(QStringLiteral("report::TppPrintPreview"), [](ui::TForm &) {
            ADD_FAILURE() << "printed without its private copy";
            return int(ui::mrClose);
        });
        HooksDeEscaneamento(modal, {}, [](TNomeImagemBase &d) {
            d.btnCancelar->click();
            return int(ui::mrNone);
        });
        bool esperando = false;
        Mostra(Janela(c.doc), imagens::ChaveDosDigitos(f, digitos), modal, [&](TScannerImagens &j) {
            Entrega(j);
            j.btnImprimir->click();
            esperando = j.PaginaEscaneada() && !j.imgHolder->Vazia() && j.edtCaminhoTemp.isEmpty()
                && j.btnArquivar->isEnabled();
        });

        EXPECT_EQ(script.Texts(),
            QStringList {QStringLiteral("A pasta temporária \"") + Privada()
                + QStringLiteral("\" não pode guardar dados do programa: ") + c.motivo
                + QLatin1Char('.')});
        EXPECT_TRUE(esperando);
        EXPECT_EQ(
            ComChave({temporaria.path(), QStringLiteral("/tmp")}, digitos, {}), QStringList());
        EXPECT_EQ(QDir(alheia).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }
    QFile::remove(Privada());
    QDir(Privada()).removeRecursively();
}
