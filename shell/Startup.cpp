/*
 * Creates each long-lived window and the data module through cria. For each object, cria records a
 * deleter in a function-local list and passes the new object to the optional observer.
 * DestroiJanelas runs those deleters from last to first. The observer pointer refers to the
 * caller's function only while CriaJanelas runs.
 */
#include "shell/Startup.h"

#include "authorisation/ConsAut.h"
#include "authorisation/EstornoAut.h"
#include "authorisation/EstornoAutManual.h"
#include "authorisation/FarmaciaPopular.h"
#include "authorisation/RelAutorizacoes.h"
#include "datastore/Dados.h"
#include "imagearchive/ConsImg.h"
#include "imagearchive/ConsImgDoc.h"
#include "imagearchive/NomeImagem.h"
#include "imagearchive/NomeImagemDoc.h"
#include "imagearchive/PrincipalScanner.h"
#include "imagearchive/PrincipalScannerDoc.h"
#include "records/CadFarmacia.h"
#include "records/CadMedicamentos.h"
#include "records/CadMedicos.h"
#include "records/CadPacientes.h"
#include "records/CadVendedores.h"
#include "records/Config.h"
#include "records/ConsFormaPgtoECF.h"
#include "records/LocalizarMedicamentos.h"
#include "records/LocalizarMedico.h"
#include "records/LocalizarMunIBGE.h"
#include "records/LocalizarPaciente.h"
#include "records/LocalizarVendedor.h"
#include "records/MntMedicamentos.h"
#include "records/MntMedicos.h"
#include "records/MntPacientes.h"
#include "records/MntVendedores.h"
#include "records/ProgFormaPG.h"
#include "shell/Aguarde.h"
#include "shell/Principal.h"
#include "shell/Sobre.h"
#include "shell/TermosUso.h"
#include "sms/PrincipalSMS.h"

#include <functional>
#include <vector>

namespace {

// What was made, for the reverse-order destruction.
std::vector<std::function<void()>> &destroyers()
{
    // A function-local static is built on first use, so the list exists before the first cria and
    // outlives every call to CriaJanelas.
    static std::vector<std::function<void()>> d;
    return d;
}

// Points at CriaJanelas' argument; it is null outside that call.
const std::function<void(QObject *)> *observador = nullptr;

template<class T>
void cria(T *&global)
{
    // If construction throws, no deleter is pushed for this object; the objects made before it
    // stay listed for DestroiJanelas, which main calls on failure.
    global = new T;
    // The lambda captures the global pointer itself, so the deleter deletes whatever the global
    // holds at destruction time and leaves it null for any code that tests it.
    destroyers().push_back([&global] {
        delete global;
        global = nullptr;
    });
    // Both tests are needed: the default argument is an empty std::function, which must not be
    // called.
    if (observador && *observador)
        (*observador)(global);
}

} // namespace

void CriaJanelas(const std::function<void(QObject *)> &aposCada)
{
    observador = &aposCada;
    struct Fim
    {
        // Runs on a normal return and when a cria throws, so the pointer to the caller's function
        // never outlives the call.
        ~Fim() { observador = nullptr; }
    } fim;
    // The order matters: the main window's creation touches no table, the
    // data module opens them all, and every later window finds them open.
    cria(FrmPrincipal);
    cria(Dm);
    cria(FrmMntPacientes);
    cria(FrmCadPacientes);
    cria(FrmMntMedicos);
    cria(FrmCadMedicos);
    cria(FrmMntMedicamentos);
    cria(FrmCadMedicamentos);
    cria(FrmLocalizarPaciente);
    cria(FrmLocalizarMedico);
    cria(FrmLocalizarMedicamentos);
    cria(FrmConfig);
    cria(FrmConsAut);
    cria(FrmEstornoAut);
    cria(FrmEstornoManual);
    cria(FrmAguarde);
    cria(FrmProgFormaPG);
    cria(FrmSobre);
    cria(FrmFarmaciaPopular);
    cria(FrmConsFormaPgtoECF);
    cria(frmNomeImagem);
    cria(frmPrincipalScanner);
    cria(FrmConsImgDoc);
    cria(FrmCadFarmacia);
    cria(FrmTermosUso);
    cria(frmPrincipalSMS);
    cria(FrmLocalizarMunIBGE);
    cria(FrmMntVendedores);
    cria(FrmCadVendedores);
    cria(FrmLocalizarVendedor);
    cria(FrmRelAutorizacoes);
    cria(frmPrincipalScannerDoc);
    cria(frmNomeImagemDoc);
    cria(FrmConsImg);
}

void DestroiJanelas()
{
    auto &d = destroyers();
    while (!d.empty()) {
        // The deleter is called before pop_back, so the std::function stays alive while it runs.
        d.back()();
        d.pop_back();
    }
}
