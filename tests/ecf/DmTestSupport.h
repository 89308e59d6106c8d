#pragma once
// A data module in a temporary program folder, for the tests that set the
// printer up from the settings record.
#include "datastore/Dados.h"
#include "platform/db/Field.h"
#include "tests/support/Fixtures.h"

#include <QVariant>
#include <memory>

namespace ecf_test {

class DmFixture
{
public:
    DmFixture()
    {
        TDm::SetArguments({});
        dm = std::make_unique<TDm>();
    }
    ~DmFixture()
    {
        dm.reset();
        TDm::ResetArguments();
    }

    // Writes the printer settings into the one settings record. An invalid
    // baud leaves the field empty.
    void Config(const QString &modelo, const QString &porta, const QVariant &baud,
        const QString &formaPG = QStringLiteral("02"))
    {
        if (dm->TbConfig->IsEmpty())
            dm->TbConfig->Append();
        else
            dm->TbConfig->Edit();
        dm->TbConfigModelo_ECF->SetAsString(modelo);
        dm->TbConfigPorta_ECF->SetAsString(porta);
        if (baud.isValid())
            dm->TbConfigBaud_Rate_ECF->SetAsInteger(baud.toInt());
        else
            dm->TbConfigBaud_Rate_ECF->Clear();
        dm->TbConfigForma_PG_ECF->SetAsString(formaPG);
        dm->TbConfig->Post();
    }

    testing_support::TempProgramFolder pasta;
    std::unique_ptr<TDm> dm;
};

} // namespace ecf_test
