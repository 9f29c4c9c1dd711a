// The text of an old-format page carried into the text boxes of the page
// design that replaces it.
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>

namespace {
// The block shown in the font at the box's style size, aligned as the box is.
Ref<NSAttributedString> styledBlock(KRTextElement &box, const Ref<NSString> &block, const Ref<NSFont> &font) {
    auto paragraph = kr_cast<NSMutableParagraphStyle>(NSParagraphStyle::defaultParagraphStyle()->mutableCopy());
    paragraph->setAlignment(NSTextAlignment(box.textAlignment()));
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(font, NSFontAttributeName);
    attributes->setObject(paragraph, NSParagraphStyleAttributeName);
    return NSAttributedString::attributedStringWithString(block, attributes);
}

Ref<NSString> fontNameIn(const Ref<NSDictionary> &info, const char *key) {
    return kr_cast<NSString>(info->objectForKey(NSString::stringWithUTF8String(key)));
}
}  // namespace

void KRPage::copyLegacyBookInfo(const Ref<NSDictionary> &info, NSUInteger pageIndex) {
    if (!info) return;
    auto blocks = kr_cast<NSArray>(info->objectForKey(NSNumber::numberWithUnsignedLong(pageIndex)));
    if (!blocks || blocks->count() == 0) return;
    Elements boxes = textElements(false);
    if (boxes.empty()) return;
    Ref<NSString> bodyFont = fontNameIn(info, "text_font"), titleFont = fontNameIn(info, "title_font");
    NSUInteger pairs = std::min<NSUInteger>(blocks->count(), boxes.size());
    for (NSUInteger i = 0; i < pairs; ++i) {
        auto *box = kr_cast<KRTextElement>(boxes[i].get());
        auto block = kr_cast<NSString>(blocks->objectAtIndex(i));
        if (!box || !block) continue;
        bool isTitle = boxes.size() >= 2 && i == 0;
        Ref<NSString> fontName = isTitle ? titleFont : bodyFont;
        KRTextElementStyle *style = box->textStyle();
        Ref<NSFont> font = fontName && style ? NSFont::fontWithName(fontName, style->size()) : nullptr;
        if (font) box->setAttributedString(styledBlock(*box, block, font));
        // The kind first: taking the kind "Text" empties the raw text.
        box->setRawTextType("Text"_ns);
        box->setRawText(block);
        box->setRequiresUserEdit(false);
        // The shared default style of boxes without a style of their own stays as it is.
        if (font && style != KRTextElementStyle::defaultStyle()) style->setFont(font);
    }
}
