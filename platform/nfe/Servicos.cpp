/*
 * Maps a state, environment and layout to the web-service address and SOAP names of its NFC-e
 * authoriser, and to the state's QR-code and key-lookup addresses. Endpoint first picks the
 * authoriser name: the state itself when it appears in kOwn400 or kOwn310, otherwise SVRS. It then
 * finds that name's row in the authoriser or protocol-query table for the layout and takes the
 * homologation or production column via envIndex. From the operation and method names, with each
 * row's overrides applied, it builds the namespace and SOAP action. QR and key-lookup addresses
 * come instead from kStates, keyed by the state itself.
 */
#include "platform/nfe/Servicos.h"

#include <QUrl>

namespace nfe {

namespace {

// Addresses of one authoriser in one layout: homologation then production.
struct Authoriser
{
    // The authoriser name that Endpoint searches for: a state code or "SVRS".
    const char *name;
    // Index 0 is homologation and 1 is production, as envIndex returns; the same holds for the
    // next two arrays.
    const char *autorizacao[2];
    // The address for the RetAutorizacao service, in the same two columns.
    const char *retAutorizacao[2];
    // The address for the StatusServico service, in the same two columns.
    const char *statusServico[2];
    // WSDL operation names where the authoriser departs from the layout's
    // usual ones (empty: the usual).
    const char *opAutorizacao = "";
    // The op fields replace the operation name, which becomes the last segment of the SOAP
    // namespace. The fields are positional, so a row that overrides a later field must also list
    // the earlier ones, as GO in kAuth310 does with empty strings.
    const char *opRetAutorizacao = "";
    const char *opStatus = "";
    // The mt fields replace the method name, which is appended after a slash to the namespace to
    // form the SOAP action; an empty string keeps the layout's default.
    const char *mtAutorizacao = "";
    const char *mtRetAutorizacao = "";
    const char *mtStatus = "";
};

// Layout 4.00.
const Authoriser kAuth400[] = {
    {"AM",
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeAutorizacao4",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeAutorizacao4"},
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeRetAutorizacao4",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeRetAutorizacao4"},
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeStatusServico4",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeStatusServico4"}},
    {"GO",
        {"https://homolog.sefaz.go.gov.br/nfe/services/NFeAutorizacao4",
            "https://nfe.sefaz.go.gov.br/nfe/services/NFeAutorizacao4"},
        {"https://homolog.sefaz.go.gov.br/nfe/services/NFeRetAutorizacao4",
            "https://nfe.sefaz.go.gov.br/nfe/services/NFeRetAutorizacao4"},
        {"https://homolog.sefaz.go.gov.br/nfe/services/NFeStatusServico4",
            "https://nfe.sefaz.go.gov.br/nfe/services/NFeStatusServico4"}},
    {"MG",
        {"https://hnfce.fazenda.mg.gov.br/nfce/services/NFeAutorizacao4",
            "https://nfce.fazenda.mg.gov.br/nfce/services/NFeAutorizacao4"},
        {"https://hnfce.fazenda.mg.gov.br/nfce/services/NFeRetAutorizacao4",
            "https://nfce.fazenda.mg.gov.br/nfce/services/NFeRetAutorizacao4"},
        {"https://hnfce.fazenda.mg.gov.br/nfce/services/NFeStatusServico4",
            "https://nfce.fazenda.mg.gov.br/nfce/services/NFeStatusServico4"}},
    {"MS",
        {"https://hom.nfce.sefaz.ms.gov.br/ws/NFeAutorizacao4",
            "https://nfce.sefaz.ms.gov.br/ws/NFeAutorizacao4"},
        {"https://hom.nfce.sefaz.ms.gov.br/ws/NFeRetAutorizacao4",
            "https://nfce.sefaz.ms.gov.br/ws/NFeRetAutorizacao4"},
        {"https://hom.nfce.sefaz.ms.gov.br/ws/NFeStatusServico4",
            "https://nfce.sefaz.ms.gov.br/ws/NFeStatusServico4"}},
    {"MT",
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeAutorizacao4",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeAutorizacao4"},
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeRetAutorizacao4",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeRetAutorizacao4"},
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeStatusServico4",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeStatusServico4"}},
    {"PR",
        {"https://homologacao.nfce.sefa.pr.gov.br/nfce/NFeAutorizacao4",
            "https://nfce.sefa.pr.gov.br/nfce/NFeAutorizacao4"},
        {"https://homologacao.nfce.sefa.pr.gov.br/nfce/NFeRetAutorizacao4",
            "https://nfce.sefa.pr.gov.br/nfce/NFeRetAutorizacao4"},
        {"https://homologacao.nfce.sefa.pr.gov.br/nfce/NFeStatusServico4",
            "https://nfce.sefa.pr.gov.br/nfce/NFeStatusServico4"}},
    {"RS",
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx"},
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx"},
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx"}},
    {"SP",
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx"},
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeRetAutorizacao4.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/NFeRetAutorizacao4.asmx"},
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeStatusServico4.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/NFeStatusServico4.asmx"}},
    {"SVRS",
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx"},
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx"},
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx"}},
};

// Layout 3.10 (switched off by the authorities in 2018/2019; kept so a
// station still set to it gets a clear answer from the service).
const Authoriser kAuth310[] = {
    {"AM",
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeAutorizacao",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeAutorizacao"},
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeRetAutorizacao",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeRetAutorizacao"},
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeStatusServico2",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeStatusServico2"}},
    {"CE",
        {"https://nfceh.sefaz.ce.gov.br/nfce/services/NfeAutorizacao",
            "https://nfce.sefaz.ce.gov.br/nfce/services/NfeAutorizacao"},
        {"https://nfceh.sefaz.ce.gov.br/nfce/services/NfeRetAutorizacao",
            "https://nfce.sefaz.ce.gov.br/nfce/services/NfeRetAutorizacao"},
        {"https://nfceh.sefaz.ce.gov.br/nfce/services/NfeStatusServico2",
            "https://nfce.sefaz.ce.gov.br/nfce/services/NfeStatusServico2"}},
    // GO's production authorisation address is the production host (the
    // public table this was taken from repeats the homologation host there).
    {"GO",
        {"https://homolog.sefaz.go.gov.br/nfe/services/v2/NfeAutorizacao",
            "https://nfe.sefaz.go.gov.br/nfe/services/v2/NfeAutorizacao"},
        {"https://homolog.sefaz.go.gov.br/nfe/services/v2/NfeRetAutorizacao",
            "https://nfe.sefaz.go.gov.br/nfe/services/v2/NfeRetAutorizacao"},
        {"https://homolog.sefaz.go.gov.br/nfe/services/v2/NfeStatusServico2",
            "https://nfe.sefaz.go.gov.br/nfe/services/v2/NfeStatusServico2"},
        "", "", "NfeStatusServico", "nfeAutorizacao", "nfeRetAutorizacao", "nfeStatusServico2"},
    {"MT",
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeAutorizacao",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeAutorizacao"},
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeRetAutorizacao",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeRetAutorizacao"},
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeStatusServico2",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeStatusServico2"}},
    {"PR",
        {"https://homologacao.nfce.fazenda.pr.gov.br/nfce/NFeAutorizacao3",
            "https://nfce.fazenda.pr.gov.br/nfce/NFeAutorizacao3"},
        {"https://homologacao.nfce.fazenda.pr.gov.br/nfce/NFeRetAutorizacao3",
            "https://nfce.fazenda.pr.gov.br/nfce/NFeRetAutorizacao3"},
        {"https://homologacao.nfce.fazenda.pr.gov.br/nfce/NFeStatusServico3",
            "https://nfce.fazenda.pr.gov.br/nfce/NFeStatusServico3"},
        "NfeAutorizacao3", "NfeRetAutorizacao3", "NfeStatusServico3", "", "nfeRetAutorizacao",
        "nfeStatusServicoNF"},
    {"RS",
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeAutorizacao/NfeAutorizacao.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeAutorizacao/NfeAutorizacao.asmx"},
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeRetAutorizacao/NfeRetAutorizacao.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeRetAutorizacao/NfeRetAutorizacao.asmx"},
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico2.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico2.asmx"}},
    {"SP",
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/nfeautorizacao.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/nfeautorizacao.asmx"},
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/nferetautorizacao.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/nferetautorizacao.asmx"},
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/nfestatusservico2.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/nfestatusservico2.asmx"}},
    {"SVRS",
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeAutorizacao/NfeAutorizacao.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NfeAutorizacao.asmx"},
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeRetAutorizacao/NfeRetAutorizacao.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeRetAutorizacao/NfeRetAutorizacao.asmx"},
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico2.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico2.asmx"}},
};

// The protocol-query service ("NfeConsultaProtocolo") of each authoriser:
// homologation then production, and the WSDL operation and method.
struct Consulta
{
    // The authoriser name, matched the same way as Authoriser::name.
    const char *name;
    // Homologation then production, indexed by envIndex.
    const char *url[2];
    // Becomes the last segment of the SOAP namespace.
    const char *operation;
    // Appended to the namespace after a slash to form the SOAP action.
    const char *method;
};

const Consulta kConsulta400[] = {
    {"AM",
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta4",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta4"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"GO",
        {"https://homolog.sefaz.go.gov.br/nfe/services/NFeConsultaProtocolo4",
            "https://nfe.sefaz.go.gov.br/nfe/services/NFeConsultaProtocolo4"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"MG",
        {"https://hnfce.fazenda.mg.gov.br/nfce/services/NFeConsultaProtocolo4",
            "https://nfce.fazenda.mg.gov.br/nfce/services/NFeConsultaProtocolo4"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"MS",
        {"https://hom.nfce.sefaz.ms.gov.br/ws/NFeConsultaProtocolo4",
            "https://nfce.sefaz.ms.gov.br/ws/NFeConsultaProtocolo4"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"MT",
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeConsulta4",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeConsulta4"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"PR",
        {"https://homologacao.nfce.sefa.pr.gov.br/nfce/NFeConsultaProtocolo4",
            "https://nfce.sefa.pr.gov.br/nfce/NFeConsultaProtocolo4"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"RS",
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"SP",
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeConsultaProtocolo4.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/NFeConsultaProtocolo4.asmx"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
    {"SVRS",
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta4.asmx"},
        "NFeConsultaProtocolo4", "nfeConsultaNF"},
};

// Lists the same names as kAuth310. GO and PR depart from the common names: GO gives a namespace
// ending in NfeConsultaProtocolo and an action ending in nfeConsulta2.
const Consulta kConsulta310[] = {
    {"AM",
        {"https://homnfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta2",
            "https://nfce.sefaz.am.gov.br/nfce-services/services/NfeConsulta2"},
        "NfeConsulta2", "nfeConsultaNF2"},
    {"CE",
        {"https://nfceh.sefaz.ce.gov.br/nfce/services/NfeConsulta2",
            "https://nfce.sefaz.ce.gov.br/nfce/services/NfeConsulta2"},
        "NfeConsulta2", "nfeConsultaNF2"},
    {"GO",
        {"https://homolog.sefaz.go.gov.br/nfe/services/v2/NfeConsulta2",
            "https://nfe.sefaz.go.gov.br/nfe/services/v2/NfeConsulta2"},
        "NfeConsultaProtocolo", "nfeConsulta2"},
    {"MT",
        {"https://homologacao.sefaz.mt.gov.br/nfcews/services/NfeConsulta2",
            "https://nfce.sefaz.mt.gov.br/nfcews/services/NfeConsulta2"},
        "NfeConsulta2", "nfeConsultaNF2"},
    {"PR",
        {"https://homologacao.nfce.fazenda.pr.gov.br/nfce/NFeConsulta3",
            "https://nfce.fazenda.pr.gov.br/nfce/NFeConsulta3"},
        "NfeConsulta3", "nfeConsultaNF"},
    {"RS",
        {"https://nfce-homologacao.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx",
            "https://nfce.sefazrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx"},
        "NfeConsulta2", "nfeConsultaNF2"},
    {"SP",
        {"https://homologacao.nfce.fazenda.sp.gov.br/ws/nfeconsulta2.asmx",
            "https://nfce.fazenda.sp.gov.br/ws/nfeconsulta2.asmx"},
        "NfeConsulta2", "nfeConsultaNF2"},
    {"SVRS",
        {"https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx",
            "https://nfce.svrs.rs.gov.br/ws/NfeConsulta/NfeConsulta2.asmx"},
        "NfeConsulta2", "nfeConsultaNF2"},
};

// States that run their own NFC-e authoriser; every other state uses SVRS.
const char *const kOwn400[] = {"AM", "GO", "MG", "MS", "MT", "PR", "RS", "SP"};
// Differs from kOwn400: CE has its own authoriser only under 3.10, while MG and MS have theirs
// only under 4.00, so MG under layout 3.10 is sent to SVRS. Every name in both lists has a row in
// the matching authoriser and query tables.
const char *const kOwn310[] = {"AM", "CE", "GO", "MT", "PR", "RS", "SP"};

// One row per state, keyed by the state code rather than the authoriser, so states served by SVRS
// still get their own QR and lookup addresses.
struct StateUrls
{
    const char *uf;
    // Column 0 is homologation and 1 is production in all three arrays; an empty string marks an
    // address that is not listed.
    const char *qr400[2]; // homologation, production
    const char *qr310[2];
    // The key-lookup address; some entries have no scheme and are returned exactly as stored.
    const char *chave[2];
};

// QR-code addresses (layout 4.00 and 3.10) and the "consulta por chave de
// acesso" address of every state; empty where the state published none.
const StateUrls kStates[] = {
    {"AC",
        {"http://www.hml.sefaznet.ac.gov.br/nfce/qrcode",
            "http://www.sefaznet.ac.gov.br/nfce/qrcode"},
        {"http://hml.sefaznet.ac.gov.br/nfce/qrcode", "http://www.sefaznet.ac.gov.br/nfce/qrcode"},
        {"www.sefaznet.ac.gov.br/nfce/consulta", "www.sefaznet.ac.gov.br/nfce/consulta"}},
    {"AL",
        {"http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp",
            "http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp"},
        {"http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp",
            "http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp"},
        {"www.sefaz.al.gov.br/nfce/consulta", "www.sefaz.al.gov.br/nfce/consulta"}},
    {"AM",
        {"https://sistemas.sefaz.am.gov.br/nfceweb-hom/consultarNFCe.jsp",
            "https://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp"},
        {"http://homnfce.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp",
            "http://sistemas.sefaz.am.gov.br/nfceweb/consultarNFCe.jsp"},
        {"www.sefaz.am.gov.br/nfce/consulta", "www.sefaz.am.gov.br/nfce/consulta"}},
    {"AP",
        {"https://www.sefaz.ap.gov.br/nfcehml/nfce.php",
            "https://www.sefaz.ap.gov.br/nfce/nfcep.php"},
        {"https://www.sefaz.ap.gov.br/nfcehml/nfce.php",
            "https://www.sefaz.ap.gov.br/nfce/nfcep.php"},
        {"www.sefaz.ap.gov.br/nfce/consulta", "www.sefaz.ap.gov.br/nfce/consulta"}},
    {"BA",
        {"http://hnfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx",
            "http://nfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx"},
        {"http://hnfe.sefaz.ba.gov.br/servicos/nfce/modulos/geral/NFCEC_consulta_chave_acesso.aspx",
            "http://nfe.sefaz.ba.gov.br/servicos/nfce/modulos/geral/"
            "NFCEC_consulta_chave_acesso.aspx"},
        {"http://hinternet.sefaz.ba.gov.br/nfce/consulta",
            "http://www.sefaz.ba.gov.br/nfce/consulta"}},
    {"CE",
        {"http://nfceh.sefaz.ce.gov.br/pages/ShowNFCe.html",
            "http://nfce.sefaz.ce.gov.br/pages/ShowNFCe.html"},
        {"http://nfceh.sefaz.ce.gov.br/pages/ShowNFCe.html",
            "http://nfce.sefaz.ce.gov.br/pages/ShowNFCe.html"},
        {"www.sefaz.ce.gov.br/nfce/consulta", "www.sefaz.ce.gov.br/nfce/consulta"}},
    {"DF",
        {"http://dec.fazenda.df.gov.br/ConsultarNFCe.aspx",
            "http://www.fazenda.df.gov.br/nfce/qrcode"},
        {"http://dec.fazenda.df.gov.br/ConsultarNFCe.aspx",
            "http://dec.fazenda.df.gov.br/ConsultarNFCe.aspx"},
        {"www.fazenda.df.gov.br/nfce/consulta", "www.fazenda.df.gov.br/nfce/consulta"}},
    {"ES",
        {"http://homologacao.sefaz.es.gov.br/ConsultaNFCe/qrcode.aspx",
            "http://app.sefaz.es.gov.br/ConsultaNFCe/qrcode.aspx"},
        {"http://homologacao.sefaz.es.gov.br/ConsultaNFCe/qrcode.aspx",
            "http://app.sefaz.es.gov.br/ConsultaNFCe/qrcode.aspx"},
        {"www.sefaz.es.gov.br/nfce/consulta", "www.sefaz.es.gov.br/nfce/consulta"}},
    {"GO",
        {"https://nfewebhomolog.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe",
            "https://nfeweb.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe"},
        {"https://homolog.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe",
            "https://nfe.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe"},
        {"www.nfce.go.gov.br/post/ver/214413/consulta-nfc-e-homologacao",
            "www.sefaz.go.gov.br/nfce/consulta"}},
    {"MA",
        {"http://www.hom.nfce.sefaz.ma.gov.br/portal/consultarNFCe.jsp",
            "http://www.nfce.sefaz.ma.gov.br/portal/consultarNFCe.jsp"},
        {"http://www.hom.nfce.sefaz.ma.gov.br/portal/consultarNFCe.jsp",
            "http://www.nfce.sefaz.ma.gov.br/portal/consultarNFCe.jsp"},
        {"www.sefaz.ma.gov.br/nfce/consulta", "www.sefaz.ma.gov.br/nfce/consulta"}},
    {"MG",
        {"https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml",
            "https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml"},
        {"", ""},
        {"https://hportalsped.fazenda.mg.gov.br/portalnfce",
            "https://portalsped.fazenda.mg.gov.br/portalnfce"}},
    {"MS", {"http://www.dfe.ms.gov.br/nfce/qrcode", "http://www.dfe.ms.gov.br/nfce/qrcode"},
        {"", ""},
        {"http://www.dfe.ms.gov.br/nfce/consulta", "http://www.dfe.ms.gov.br/nfce/consulta"}},
    {"MT",
        {"http://homologacao.sefaz.mt.gov.br/nfce/consultanfce",
            "http://www.sefaz.mt.gov.br/nfce/consultanfce"},
        {"http://homologacao.sefaz.mt.gov.br/nfce/consultanfce",
            "http://www.sefaz.mt.gov.br/nfce/consultanfce"},
        {"http://homologacao.sefaz.mt.gov.br/nfce/consultanfce",
            "http://www.sefaz.mt.gov.br/nfce/consultanfce"}},
    {"PA",
        {"https://appnfc.sefa.pa.gov.br/portal-homologacao/view/consultas/nfce/nfceForm.seam",
            "https://appnfc.sefa.pa.gov.br/portal/view/consultas/nfce/nfceForm.seam"},
        {"https://appnfc.sefa.pa.gov.br/portal-homologacao/view/consultas/nfce/nfceForm.seam",
            "https://appnfc.sefa.pa.gov.br/portal/view/consultas/nfce/nfceForm.seam"},
        {"www.sefa.pa.gov.br/nfce/consulta", "www.sefa.pa.gov.br/nfce/consulta"}},
    {"PB", {"http://www.sefaz.pb.gov.br/nfcehom", "http://www.sefaz.pb.gov.br/nfce"},
        {"http://www.receita.pb.gov.br/nfcehom", "http://www.receita.pb.gov.br/nfce"},
        {"www.sefaz.pb.gov.br/nfcehom", "www.sefaz.pb.gov.br/nfce/consulta"}},
    {"PE",
        {"http://nfcehomolog.sefaz.pe.gov.br/nfce/consulta",
            "http://nfce.sefaz.pe.gov.br/nfce/consulta"},
        {"http://nfcehomolog.sefaz.pe.gov.br/nfce-web/consultarNFCe",
            "http://nfce.sefaz.pe.gov.br/nfce-web/consultarNFCe"},
        {"nfce.sefaz.pe.gov.br/nfce/consulta", "nfce.sefaz.pe.gov.br/nfce/consulta"}},
    {"PI", {"http://www.sefaz.pi.gov.br/nfce/qrcode", "http://www.sefaz.pi.gov.br/nfce/qrcode"},
        {"", ""}, {"www.sefaz.pi.gov.br/nfce/consulta", "www.sefaz.pi.gov.br/nfce/consulta"}},
    {"PR", {"http://www.fazenda.pr.gov.br/nfce/qrcode", "http://www.fazenda.pr.gov.br/nfce/qrcode"},
        {"http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe",
            "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe"},
        {"http://www.fazenda.pr.gov.br/nfce/consulta",
            "http://www.fazenda.pr.gov.br/nfce/consulta"}},
    {"RJ",
        {"http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode",
            "https://consultadfe.fazenda.rj.gov.br/consultaNFCe/QRCode"},
        {"http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode",
            "http://www4.fazenda.rj.gov.br/consultaNFCe/QRCode"},
        {"www.fazenda.rj.gov.br/nfce/consulta", "www.fazenda.rj.gov.br/nfce/consulta"}},
    {"RN",
        {"http://hom.nfce.set.rn.gov.br/consultarNFCe.aspx",
            "http://nfce.set.rn.gov.br/consultarNFCe.aspx"},
        {"http://hom.nfce.set.rn.gov.br/consultarNFCe.aspx",
            "http://nfce.set.rn.gov.br/consultarNFCe.aspx"},
        {"www.set.rn.gov.br/nfce/consulta", "www.set.rn.gov.br/nfce/consulta"}},
    {"RO",
        {"http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp",
            "http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp"},
        {"http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp",
            "http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp"},
        {"www.sefin.ro.gov.br/nfce/consulta", "www.sefin.ro.gov.br/nfce/consulta"}},
    {"RR",
        {"http://200.174.88.103:8080/nfce/servlet/qrcode",
            "https://www.sefaz.rr.gov.br/servlet/qrcode"},
        {"", ""}, {"www.sefaz.rr.gov.br/nfce/consulta", "www.sefaz.rr.gov.br/nfce/consulta"}},
    {"RS",
        {"https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx",
            "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx"},
        {"https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx",
            "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx"},
        {"www.sefaz.rs.gov.br/nfce/consulta", "www.sefaz.rs.gov.br/nfce/consulta"}},
    {"SC",
        {"https://hom.sat.sef.sc.gov.br/nfce/consulta", "https://sat.sef.sc.gov.br/nfce/consulta"},
        {"", ""},
        {"https://hom.sat.sef.sc.gov.br/nfce/consulta", "https://sat.sef.sc.gov.br/nfce/consulta"}},
    {"SE", {"http://www.hom.nfe.se.gov.br/nfce/qrcode", "http://www.nfce.se.gov.br/nfce/qrcode"},
        {"http://www.hom.nfe.se.gov.br/portal/consultarNFCe.jsp",
            "http://www.nfce.se.gov.br/portal/consultarNFCe.jsp"},
        {"http://www.hom.nfe.se.gov.br/nfce/consulta", "http://www.nfce.se.gov.br/nfce/consulta"}},
    {"SP",
        {"https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode",
            "https://www.nfce.fazenda.sp.gov.br/qrcode"},
        {"https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
         "ConsultaQRCode.aspx",
            "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/ConsultaQRCode.aspx"},
        {"https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica",
            "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"}},
    {"TO",
        {"http://homologacao.sefaz.to.gov.br/nfce/qrcode",
            "http://www.sefaz.to.gov.br/nfce/qrcode"},
        {"http://apps.sefaz.to.gov.br/portal-nfcehomologacao/qrcodeNFCe",
            "http://apps.sefaz.to.gov.br/portal-nfce/qrcodeNFCe"},
        {"http://homologacao.sefaz.to.gov.br/nfce/consulta.jsf",
            "www.sefaz.to.gov.br/nfce/consulta"}},
};

int envIndex(TpcnTipoAmbiente ambiente)
{
    // taProducao maps to column 1; every other value, homologation included, maps to column 0.
    return ambiente == taProducao ? 1 : 0;
}

// Returns the kStates row for uf, matched after trimming and upper-casing, so " sp " finds SP;
// returns null when nothing matches, and "SVRS" has no row.
const StateUrls *stateOf(const QString &uf)
{
    const QString key = uf.trimmed().toUpper();
    for (const auto &state : kStates)
        if (key == QLatin1String(state.uf))
            return &state;
    return nullptr;
}

// Returns address with its scheme, host and port taken from hostOverride, keeping the path and
// query; a blank override leaves the address untouched. With an override of scheme http, host h
// and port 8080, the service path stays the same but the request goes to h:8080 over http.
QString withHost(const QString &address, const QString &hostOverride)
{
    if (hostOverride.trimmed().isEmpty())
        return address;
    const QUrl base(hostOverride.trimmed());
    QUrl url(address);
    url.setScheme(base.scheme());
    url.setHost(base.host());
    // QUrl::port() is -1 when the override names no port, and setPort(-1) clears the address's own
    // port, so the scheme's default port applies.
    url.setPort(base.port());
    return url.toString();
}

} // namespace

TEndpoint Endpoint(const QString &uf, TpcnTipoAmbiente ambiente, TpcnVersaoDF versao,
    TServico servico, const QString &hostOverride)
{
    // Trimmed and upper-cased, so "go" and " GO " both match the GO rows below.
    const QString key = uf.trimmed().toUpper();
    // The state is checked through UFtoCUF; a negative code makes the call throw before any table
    // is read.
    if (UFtoCUF(key) < 0)
        throw ENFeException(
            QStringLiteral("UF \"%1\" inválida: não há serviço de NFC-e para ela.").arg(uf));

    // Any version other than ve400 uses the 3.10 tables.
    const bool v4 = versao == ve400;
    // SVRS is the default; the loop replaces it with the state code only when the state runs its
    // own authoriser. For example, GO keeps GO, while BA stays SVRS.
    QString name = QStringLiteral("SVRS");
    if (v4) {
        for (const char *own : kOwn400)
            if (key == QLatin1String(own))
                name = key;
    } else {
        // Under 3.10 the list checked is kOwn310, so CE keeps its own name here but falls to SVRS
        // under 4.00.
        for (const char *own : kOwn310)
            if (key == QLatin1String(own))
                name = key;
    }
    // The scan does not stop at a match; since names are unique in each table, the result is the
    // single matching row.
    const Authoriser *auth = nullptr;
    // The authoriser row comes from the table of the same layout as the list just checked, so the
    // chosen name has a row there.
    if (v4) {
        for (const auto &a : kAuth400)
            if (name == QLatin1String(a.name))
                auth = &a;
    } else {
        for (const auto &a : kAuth310)
            if (name == QLatin1String(a.name))
                auth = &a;
    }
    // Holds for every name the code can choose, since each own-list entry and SVRS have rows in
    // the matching table; Q_ASSERT is checked only in debug builds.
    Q_ASSERT(auth);

    // 0 for homologation and 1 for production; this selects the column of every address array
    // below.
    const int env = envIndex(ambiente);
    const char *address = nullptr;
    QString operation, method;
    switch (servico) {
    case TServico::Autorizacao:
        address = auth->autorizacao[env];
        // These are the layout defaults, which are replaced below by the row's override when that
        // override is non-empty.
        operation = v4 ? QStringLiteral("NFeAutorizacao4") : QStringLiteral("NfeAutorizacao");
        method = QStringLiteral("nfeAutorizacaoLote");
        // Testing the first character checks for a non-empty string; every override field defaults
        // to "", so the pointer itself is never null.
        if (*auth->opAutorizacao)
            operation = QLatin1String(auth->opAutorizacao);
        if (*auth->mtAutorizacao)
            method = QLatin1String(auth->mtAutorizacao);
        break;
    case TServico::RetAutorizacao:
        address = auth->retAutorizacao[env];
        // Follows the same default-then-override pattern as authorisation; under 3.10, PR ends up
        // with operation NfeRetAutorizacao3 and method nfeRetAutorizacao.
        operation = v4 ? QStringLiteral("NFeRetAutorizacao4") : QStringLiteral("NfeRetAutorizacao");
        method = QStringLiteral("nfeRetAutorizacaoLote");
        if (*auth->opRetAutorizacao)
            operation = QLatin1String(auth->opRetAutorizacao);
        if (*auth->mtRetAutorizacao)
            method = QLatin1String(auth->mtRetAutorizacao);
        break;
    case TServico::StatusServico:
        address = auth->statusServico[env];
        // Both status names depend on the layout. Traced for GO under 3.10: the defaults
        // NfeStatusServico2 and nfeStatusServicoNF2 are overridden to NfeStatusServico and
        // nfeStatusServico2.
        operation = v4 ? QStringLiteral("NFeStatusServico4") : QStringLiteral("NfeStatusServico2");
        method = v4 ? QStringLiteral("nfeStatusServicoNF") : QStringLiteral("nfeStatusServicoNF2");
        if (*auth->opStatus)
            operation = QLatin1String(auth->opStatus);
        if (*auth->mtStatus)
            method = QLatin1String(auth->mtStatus);
        break;
    // The protocol query has its own table, searched by the same authoriser name, and takes its
    // operation and method straight from the row with no layout default.
    case TServico::ConsultaProtocolo: {
        const Consulta *consulta = nullptr;
        if (v4) {
            for (const auto &c : kConsulta400)
                if (name == QLatin1String(c.name))
                    consulta = &c;
        } else {
            for (const auto &c : kConsulta310)
                if (name == QLatin1String(c.name))
                    consulta = &c;
        }
        // Holds for the same reason as the authoriser lookup: the query tables list every name the
        // own-lists and SVRS can produce.
        Q_ASSERT(consulta);
        // Uses the same environment column as the other services.
        address = consulta->url[env];
        operation = QLatin1String(consulta->operation);
        method = QLatin1String(consulta->method);
        break;
    }
    }
    TEndpoint endpoint;
    // autorizador is the name used for the lookups, so a state served by SVRS reports SVRS.
    endpoint.autorizador = name;
    // When an override is given, it changes only the scheme, host and port of the table address.
    endpoint.url = withHost(QLatin1String(address), hostOverride);
    // The namespace is the fixed WSDL prefix plus the operation, and the action joins namespace
    // and method with a slash. For PR under 3.10, authorisation gives operation NfeAutorizacao3
    // and the default method nfeAutorizacaoLote, since its mt override is empty.
    endpoint.ns = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/") + operation;
    endpoint.action = endpoint.ns + QLatin1Char('/') + method;
    return endpoint;
}

// Picks qr400 or qr310 by layout, with any version other than ve400 using qr310, and picks the
// column by environment.
QString UrlQRCode(const QString &uf, TpcnTipoAmbiente ambiente, TpcnVersaoDF versao)
{
    const StateUrls *state = stateOf(uf);
    const char *url = nullptr;
    if (state)
        url = versao == ve400 ? state->qr400[envIndex(ambiente)] : state->qr310[envIndex(ambiente)];
    // An unknown state or an empty entry throws. MG, MS, PI, RR and SC have no 3.10 QR address, so
    // asking for any of them under layout 3.10 fails here.
    if (!url || !*url)
        throw ENFeException(QStringLiteral(
            "Endereço de consulta do QR Code da NFC-e não cadastrado para a UF \"%1\".")
                                .arg(uf));
    // The address is returned as stored, with any trailing '?' left for QRCode's baseOf to remove.
    return QLatin1String(url);
}

// Only an unknown state throws here; the entry for the environment's column is returned as stored.
QString UrlConsultaChave(const QString &uf, TpcnTipoAmbiente ambiente)
{
    const StateUrls *state = stateOf(uf);
    if (!state)
        throw ENFeException(
            QStringLiteral("Endereço de consulta da NFC-e não cadastrado para a UF \"%1\".")
                .arg(uf));
    return QLatin1String(state->chave[envIndex(ambiente)]);
}

} // namespace nfe
