// The import tests never read the user's settings: a private home and
// defaults folder, UTC and the C locale, for the whole run.
#include "tests/Import/ImportTestSupport.h"

namespace {
class PinnedEnvironment : public ::testing::Environment {
public:
    void SetUp() override { import_test::pinEnvironment(); }
};
[[maybe_unused]] auto *const gEnvironment = ::testing::AddGlobalTestEnvironment(new PinnedEnvironment);
}  // namespace
