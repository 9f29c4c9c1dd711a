// The designs old books name, as the build draws them into the shipped
// themes and python's plistlib reads them back: each legacy hardcover has a
// design of every old layout under the name its old pages carry, with the
// layout's photo and text places, kept out of the design menus; no other
// theme (those sharing the Classic designs among them) carries any.
#include "tests/fixtures/CommandOutput.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(LegacyThemeDesignsTest, EachLegacyHardcoverHasAHiddenDesignForEveryOldLayoutAndNoOtherThemeHasOne) {
    std::vector<const oldlib::OldBookDesign *> designs;
    for (const oldlib::OldBookDesign &d : oldlib::oldBookDesigns()) designs.push_back(&d);
    std::sort(designs.begin(), designs.end(),
              [](auto *a, auto *b) { return std::string(a->theme) < std::string(b->theme); });
    std::string expected;
    for (const oldlib::OldBookDesign *d : designs)
        for (const oldlib::OldPageLayout &l : oldlib::oldPageLayouts())
            expected += std::string(d->theme) + ".KRBookTheme Page-" + d->pageStem + l.layout + " " +
                        std::to_string(l.photos) + " " + std::to_string(l.texts) + " hidden\n";
    EXPECT_EQ(krtest::commandOutput("LC_ALL=C.UTF-8 python3 '" KR_SOURCE_DIR "/tests/Book/legacy_designs.py' '" KR_BINARY_DIR
                                    "/resources-generated/Themes'"),
              expected);
}

}  // namespace
