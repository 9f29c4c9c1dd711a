// The people tests never read the user's settings (the grid's tile size is
// one of them), and parallel runs do not share theirs.
#include "tests/fixtures/PrivateHome.h"

namespace {
[[maybe_unused]] auto *const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new kr_test::PrivateHomeEnvironment("people"));
}  // namespace
