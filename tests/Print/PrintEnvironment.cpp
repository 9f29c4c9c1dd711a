// Installs the print tests' environment for the whole run.
#include "tests/Print/PrintTestSupport.h"

namespace {
[[maybe_unused]] auto *const gEnvironment = ::testing::AddGlobalTestEnvironment(new print_test::PrintEnvironment);
}  // namespace
