// Whether the editor has a theme to make a print project on: any book,
// calendar, card or cut-sheet theme counts; themed slideshows alone do not.
#include "Book/Editor/KRBookController.h"
#include "ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using booktest::generated;

class EditorPrintThemesTest : public booktest::ThemeFoldersTest {};

TEST_F(EditorPrintThemesTest, AnyThemeButASlideshowsLetsAPrintProjectBeMade)
{
    const struct {
        std::vector<const char *> productTypes;  // one theme of each
        bool themes;
    } cases[] = {
        {{}, false},
        {{"Slideshow"}, false},
        {{"HardcoverBook"}, true},
        {{"SoftcoverBook"}, true},
        {{"WallCalendar"}, true},
        {{"Postcard"}, true},
        {{"SimpleSheet"}, true},
        {{"Slideshow", "DeskCalendar"}, true},
    };
    Ref<KRBookController> editor = makeRef<KRBookController>();
    for (const auto &k : cases) {
        booktest::home().clear();
        KRTemplate::_resetCatalogue();
        std::string kinds;
        int n = 0;
        for (const char *type : k.productTypes) {
            booktest::writeTheme(generated(), "Theme" + std::to_string(++n),
                                 std::string(R"({"ProductType": ")") + type + R"("})");
            kinds += std::string(kinds.empty() ? "" : " ") + type;
        }
        EXPECT_EQ(editor->hasPrintThemes(), k.themes) << (kinds.empty() ? "no theme" : kinds);
    }
}

}  // namespace
