// The theme's text styles: names from its settings, definitions from its
// strings, the styles offered to the user, the stored form a project keeps
// and the return to the theme's own definitions; pages of a project find
// their boxes' styles in the project's theme.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSLog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using booktest::generated;
using booktest::home;

Ref<NSString> ns(const char *s) { return s ? NSString::stringWithUTF8String(s) : nullptr; }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
std::vector<std::string> strings(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    if (list)
        for (const id &o : *list) out.push_back(str(kr_cast<NSString>(o)));
    return out;
}

const char *kStrings = "\"ThemeName\" = \"Styled Theme\";\n"
                       "\"Title\" = \"Title,Georgia,24,26,Black,Center,Top\";\n"
                       "\"Body\" = \"Body,Times-Roman,12,14,Black,Left,Top\";\n"
                       "\"Ghost\" = \"Ghost\";\n";

class TemplateTextStyles : public booktest::ThemeFoldersTest {
protected:
    Ref<KRTemplate> styled(const char *visible) {
        std::string settings = R"({"ProductType": "LargeSoftcoverBook", "EnableLeading": true,
                                   "TextStyles": ["Title", "Body", "Ghost"])";
        if (visible) settings += std::string(R"(, "VisibleTextStyles": )") + visible;
        const std::string path = booktest::writeTheme(generated(), "Styled", settings + "}");
        booktest::writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings", kStrings);
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Styled")));
    }
};

TEST_F(TemplateTextStyles, StylesOfTheDefinedNamesAndTheOnesOffered) {
    std::vector<std::string> logged;
    kr::setLogSink([&](const std::string &line) { logged.push_back(line); });
    auto theme = styled(R"([])");
    kr::setLogSink({});
    EXPECT_EQ(strings(theme->textStyleNames()), (std::vector<std::string>{"Title", "Body", "Ghost"}));
    EXPECT_EQ(strings(theme->visibleTextStyleNames()), (std::vector<std::string>{"Title", "Body", "Ghost"}));
    EXPECT_EQ(theme->textStyles()->count(), 2u);
    KRTextElementStyle *title = theme->textStyleWithName(ns("Title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(str(title->font()->fontName()), "Georgia");
    EXPECT_EQ(title->size(), 24);
    EXPECT_TRUE(title->leadingEnabled());
    EXPECT_EQ(theme->textStyleWithName(ns("Ghost")), nullptr);
    EXPECT_EQ(theme->textStyleWithName(ns("KRTextElementStyle-Default")), KRTextElementStyle::defaultStyle());
    const std::string message = "Error while loading book template. \"Ghost\" is not a valid text style name.";
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string &line) { return line.find(message) != std::string::npos; }),
              1);
    EXPECT_EQ(strings(styled(R"(["Body"])")->visibleTextStyleNames()), (std::vector<std::string>{"Body"}));
}

TEST_F(TemplateTextStyles, StoredStylesComeBackAndTheThemeDefinitionsReturn) {
    auto theme = styled(nullptr);
    auto stored = NSMutableDictionary::dictionary();
    theme->encodeTextStylesInDictionary(stored);
    ASSERT_EQ(stored->count(), 2u);
    auto body = kr_cast<NSString>(stored->objectForKey(ns("Body")));
    ASSERT_TRUE(body);
    EXPECT_EQ(str(body).substr(0, 16), "Body,Times-Roman");

    auto changed = NSMutableDictionary::dictionary();
    changed->setObject(ns("Body,Courier,30,32,Black,Right,Bottom"), ns("Body"));
    changed->setObject(ns("Note,Helvetica,9,11,Black,Left,Top"), ns("Note"));
    theme->restoreTextStylesFromDictionary(changed);
    EXPECT_EQ(str(theme->textStyleWithName(ns("Body"))->font()->fontName()), "Courier");
    EXPECT_EQ(theme->textStyleWithName(ns("Body"))->size(), 30);
    ASSERT_TRUE(theme->textStyleWithName(ns("Note")));

    theme->revertTextStylesToTemplateDefaults();
    EXPECT_EQ(str(theme->textStyleWithName(ns("Body"))->font()->fontName()), "Times-Roman");
    EXPECT_EQ(theme->textStyleWithName(ns("Body"))->size(), 12);
    EXPECT_TRUE(theme->textStyleWithName(ns("Note"))) << "styles no longer listed stay";
}

TEST_F(TemplateTextStyles, ABoxOnAPageOfTheProjectTakesItsThemesStyle) {
    auto theme = styled(nullptr);
    auto book = KRBook::init();
    book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
    auto page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("KRTextElement"), ns("Class"));
    d->setObject(ns("Title"), ns("TextStyle"));
    auto box = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, page.get(), ns("Styled"), nullptr));
    page->addElement(box, false);
    EXPECT_EQ(box->textStyle(), theme->textStyleWithName(ns("Title")));
}

}  // namespace
