/*
 * Reads and writes the single record of the settings table held in Dm.
 */
#include "records/RegistroConfig.h"

#include "datastore/Dados.h"

QString TextoConfig(db::TField *field)
{
    return field->IsNull() ? QString() : field->AsString();
}

void GravaRegistroConfig(const std::function<void()> &atribui)
{
    db::TTable *config = Dm->TbConfig;
    // An empty table gets its record appended on the first save. Later saves edit the existing
    // one.
    if (config->IsEmpty())
        config->Append();
    else
        config->Edit();
    try {
        atribui();
        config->Post();
    } catch (...) {
        config->Cancel();
        throw;
    }
}
