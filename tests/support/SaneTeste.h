#pragma once
// SANE's own "test" device for the scanning tests.
namespace testing_support {

// Points SANE at a private configuration that loads only the "test"
// backend with its standard settings (once per process: the library reads
// its configuration at its first initialisation).
void ConfiguraSaneTeste();

} // namespace testing_support
