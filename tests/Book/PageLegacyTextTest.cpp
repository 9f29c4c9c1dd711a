// The text of an old-format page carried into the text boxes of its new
// design: blocks paired with boxes in order, the title font for the first of
// several boxes, the body font otherwise, and the page's text box list.
#include "BookElementFakes.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <gtest/gtest.h>

namespace {

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class PageLegacyText : public ::testing::Test {
protected:
    // A box of the page with a style of its own (size 18, centred) unless plain.
    KRTextElement *box(const char *themeText, bool ownStyle = true, const char *colour = nullptr) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(ns("KRTextElement"), ns("Class"));
        d->setObject(NSNumber::numberWithInt(200), ns("Width"));
        d->setObject(NSNumber::numberWithInt(50), ns("Height"));
        d->setObject(ns(themeText), ns("Text"));
        d->setObject(NSNumber::numberWithBool(true), ns("RequiresUserEdit"));
        if (colour) d->setObject(ns(colour), ns("Color"));
        auto e = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, page.get(), ns("Theme"), nullptr));
        if (ownStyle) {
            auto style = KRTextElementStyle::styleWithString(ns("S,Helvetica,18,20,Black,Center,Top"), ns("S"), nullptr);
            e->setTextStyle(style.get());
        }
        page->addElement(e, false);
        return e.get();
    }
    Ref<NSDictionary> info(NSUInteger index, std::vector<const char *> blocks, const char *body, const char *title) {
        auto d = NSMutableDictionary::dictionary();
        auto list = NSMutableArray::array();
        for (const char *b : blocks) list->addObject(ns(b));
        d->setObject(list, NSNumber::numberWithUnsignedLong(index));
        if (body) d->setObject(ns(body), ns("text_font"));
        if (title) d->setObject(ns(title), ns("title_font"));
        d->setObject(ns("Courier"), ns("caption_font"));
        return d;
    }
    static std::string shownFont(KRTextElement *e) {
        auto shown = e->attributedString();
        auto font = shown ? kr_cast<NSFont>(shown->attributeAtIndex(NSFontAttributeName, 0, nullptr)) : nullptr;
        return font ? str(font->fontName()) + "@" + std::to_string(int(font->pointSize())) : "(none)";
    }

    Ref<KRBook> book = KRBook::init();
    Ref<KRPage> page = KRPage::initWithBook(book.get(), {});
};

TEST_F(PageLegacyText, ASingleBoxTakesTheFirstBlockInTheBodyFont) {
    KRTextElement *only = box("Theme text");
    page->copyLegacyBookInfo(info(3, {"Summer 1998", "dropped"}, "Times-Roman", "Georgia"), 3);
    EXPECT_EQ(shownFont(only), "Times-Roman@18");
    EXPECT_EQ(str(only->attributedString()->string()), "Summer 1998");
    EXPECT_EQ(str(only->rawText()), "Summer 1998");
    EXPECT_EQ(str(only->rawTextType()), "Text");
    EXPECT_FALSE(only->requiresUserEdit());
    EXPECT_EQ(str(only->textStyle()->font()->fontName()), "Times-Roman");
    auto paragraph = kr_cast<NSParagraphStyle>(
        only->attributedString()->attributeAtIndex(NSParagraphStyleAttributeName, 0, nullptr));
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->alignment(), NSCenterTextAlignment);
}

TEST_F(PageLegacyText, TheFirstOfSeveralBoxesIsTheTitleAndUnpairedBoxesKeepTheirThemeText) {
    KRTextElement *title = box("Title here");
    KRTextElement *body = box("Body here");
    KRTextElement *spare = box("Spare here");
    page->copyLegacyBookInfo(info(0, {"Our trip", "Three weeks by the sea"}, "Times-Roman", "Georgia"), 0);
    EXPECT_EQ(shownFont(title), "Georgia@18");
    EXPECT_EQ(shownFont(body), "Times-Roman@18");
    EXPECT_EQ(str(title->rawText()), "Our trip");
    EXPECT_EQ(str(body->rawText()), "Three weeks by the sea");
    EXPECT_EQ(str(spare->rawText()), "Spare here");
    EXPECT_TRUE(spare->requiresUserEdit());
    EXPECT_FALSE(body->requiresUserEdit());
}

TEST_F(PageLegacyText, WithoutAFontNameOnlyTheRawTextIsReplaced) {
    KRTextElement *title = box("Title here");
    KRTextElement *body = box("Body here");
    page->copyLegacyBookInfo(info(1, {"Heading", "Words"}, nullptr, "Georgia"), 1);
    EXPECT_EQ(shownFont(title), "Georgia@18");
    EXPECT_EQ(shownFont(body), "Helvetica@18");
    EXPECT_EQ(str(body->textStyle()->font()->fontName()), "Helvetica");
    EXPECT_EQ(str(body->rawText()), "Words");
    EXPECT_FALSE(body->requiresUserEdit());
}

TEST_F(PageLegacyText, NothingChangesWithoutBlocksForThePage) {
    KRTextElement *only = box("Theme text");
    struct Case {
        const char *what;
        Ref<NSDictionary> info;
        NSUInteger index;
    } cases[] = {{"no info", nullptr, 0},
                 {"other page", info(2, {"Elsewhere"}, "Times-Roman", nullptr), 1},
                 {"empty list", info(1, {}, "Times-Roman", nullptr), 1}};
    for (const auto &c : cases) {
        page->copyLegacyBookInfo(c.info, c.index);
        EXPECT_EQ(str(only->rawText()), "Theme text") << c.what;
        EXPECT_TRUE(only->requiresUserEdit()) << c.what;
    }
}

TEST_F(PageLegacyText, TheSharedDefaultStyleIsLeftAlone) {
    const std::string before = str(KRTextElementStyle::defaultStyle()->font()->fontName());
    KRTextElement *plain = box("Theme text", false);
    page->copyLegacyBookInfo(info(0, {"Hello"}, "Times-Roman", nullptr), 0);
    EXPECT_EQ(shownFont(plain), "Times-Roman@" + std::to_string(int(KRTextElementStyle::defaultStyle()->size())));
    EXPECT_EQ(str(KRTextElementStyle::defaultStyle()->font()->fontName()), before);
}

TEST_F(PageLegacyText, TextBoxesLeaveOutTransparentTextAndLinkedCopiesUnlessAsked) {
    KRTextElement *shown = box("Shown");
    box("Invisible", true, "10,20,30,0");
    KRTextElement *linked = box("Linked");
    linked->setSourceElement(shown);
    auto names = [](const KRPage::Elements &list) {
        std::vector<std::string> out;
        for (const auto &e : list) out.push_back(str(kr_cast<KRTextElement>(e.get())->rawText()));
        return out;
    };
    EXPECT_EQ(names(page->textElements(false)), (std::vector<std::string>{"Shown"}));
    EXPECT_EQ(names(page->textElements(true)), (std::vector<std::string>{"Shown", "Linked"}));
    // A converted page's blocks skip the linked copy.
    page->copyLegacyBookInfo(info(0, {"First", "Second"}, nullptr, nullptr), 0);
    EXPECT_EQ(str(shown->rawText()), "First");
    EXPECT_EQ(str(linked->rawText()), "Linked");
}

TEST_F(PageLegacyText, EditableBoxesOfTheKindAskedForLinkedCopiesOnlyWhenAsked) {
    KRTextElement *plain = box("Plain");
    KRTextElement *special = box("Special");
    KRTextElement *linked = box("Linked");
    linked->setSourceElement(plain);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("KRTextElement"), ns("Class"));
    d->setObject(NSNumber::numberWithBool(true), ns("IsSpecialPurpose"));
    d->setObject(ns("Special"), ns("Text"));
    page->removeElement(Ref<KRPageElement>(special), false);
    auto marked = kr_cast<KRTextElement>(KRPageElement::loadElementFromDict(d, page.get(), ns("Theme"), nullptr));
    page->addElement(marked, false);
    auto raw = [](const KRPage::Elements &list) {
        std::vector<std::string> out;
        for (const auto &e : list) out.push_back(str(kr_cast<KRTextElement>(e.get())->rawText()));
        return out;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(raw(page->editableTextElements(false, false)), (Texts{"Plain"}));
    EXPECT_EQ(raw(page->editableTextElements(false, true)), (Texts{"Special"}));
    EXPECT_EQ(raw(page->editableTextElements(true, false)), (Texts{"Plain", "Linked"}));
}

TEST_F(PageLegacyText, ProjectTextBoxesAndDefaultText) {
    book->addPage(page);
    KRTextElement *waiting = box("Theme text");
    auto number = kr_cast<KRTextElement>(waiting->copy());
    page->setPageNumberElements({number});
    EXPECT_EQ(book->allTextElements(false).size(), 1u);
    ASSERT_EQ(book->allTextElements(true).size(), 2u);
    EXPECT_EQ(book->allTextElements(true)[1].get(), number.get());
    EXPECT_TRUE(book->hasDefaultText());
    page->copyLegacyBookInfo(info(0, {"Edited"}, nullptr, nullptr), 0);
    EXPECT_FALSE(book->hasDefaultText());
}

}  // namespace
