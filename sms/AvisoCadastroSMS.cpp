/*
 * Builds the notice text shown when no SMS gateway credentials exist, naming the registration site
 * from the installation settings.
 */
#include "sms/AvisoCadastroSMS.h"

#include "platform/sys/Installation.h"

QString TextoCadastroSMS()
{
    // The gateway's registration site is installation configuration.
    const QString site = sys::Installation().ReadString(QStringLiteral("SMS"), QStringLiteral("Site"));
    // With no Site setting, a generic phrase stands in the sentence. The lines end in CR LF, as
    // the program's other message texts do.
    return QStringLiteral("Para usar este Serviço, primeiramente você precisa Cadastrar-se\r\n")
        + QStringLiteral("no site %1 e obter um Usuário e uma Senha para que o sistema possa se "
                         "conectar.\r\n")
              .arg(site.isEmpty() ? QStringLiteral("do Serviço de SMS") : site)
        + QStringLiteral("Qualquer Dúvida, favor entrar em contato\r\n")
        + QStringLiteral("com o Suporte da Quorvel, obrigado!");
}
