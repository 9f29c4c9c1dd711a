// The store tests never read the user's settings.
#include "tests/fixtures/PrivateHome.h"

namespace {
[[maybe_unused]] auto *const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new kr_test::PrivateHomeEnvironment("db"));
}  // namespace
