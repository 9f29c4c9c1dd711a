// Text with attributes over ranges (UTF-16 indexes, as in NSString), and
// the drawing and measuring of strings and attributed strings.
//
// Attributes read when drawing: NSFontAttributeName (NSFont; Helvetica 12
// when absent), NSForegroundColorAttributeName (NSColor; black),
// NSParagraphStyleAttributeName (NSParagraphStyle; of the first character),
// NSKernAttributeName (NSNumber, points), NSShadowAttributeName (NSShadow; of
// the first character), NSBackgroundColorAttributeName (NSColor),
// NSUnderlineStyleAttributeName (NSNumber, non-zero underlines).
// Drawing goes to the current graphics context and follows its orientation:
// at a point, the point is the lower-left corner of the text in an unflipped
// context and its top-left corner in a flipped one.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRText.h"

#include <functional>
#include <vector>

inline constexpr NSStringConstant NSFontAttributeName{"NSFont"};
inline constexpr NSStringConstant NSForegroundColorAttributeName{"NSColor"};
inline constexpr NSStringConstant NSParagraphStyleAttributeName{"NSParagraphStyle"};
inline constexpr NSStringConstant NSKernAttributeName{"NSKern"};
inline constexpr NSStringConstant NSShadowAttributeName{"NSShadow"};
inline constexpr NSStringConstant NSBackgroundColorAttributeName{"NSBackgroundColor"};
inline constexpr NSStringConstant NSUnderlineStyleAttributeName{"NSUnderline"};
// Not read when drawing: the link target (NSURL) and the cursor over the text.
inline constexpr NSStringConstant NSLinkAttributeName{"NSLink"};
inline constexpr NSStringConstant NSCursorAttributeName{"NSCursor"};

enum : unsigned {
    NSStringDrawingUsesLineFragmentOrigin = 1u << 0,
    NSStringDrawingUsesFontLeading = 1u << 1,
};

class NSAttributedString : public NSObject {
    KR_DECLARE_CLASS(NSAttributedString, NSObject)
public:
    NSAttributedString() = default;
    static Ref<NSAttributedString> attributedStringWithString(const Ref<NSString>& string,
                                                              const Ref<NSDictionary>& attributes = nullptr);

    Ref<NSString> string() const { return mString; }
    NSUInteger length() const { return mString->length(); }
    // The attributes at an index (an empty dictionary past the end) and the
    // range over which they hold.
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const;
    id attributeAtIndex(const Ref<NSString>& name, NSUInteger index, NSRange* effectiveRange) const;
    Ref<NSAttributedString> attributedSubstringFromRange(NSRange range) const;

    // Drawing and measuring (see the file comment).
    NSSize size() const;
    void drawAtPoint(NSPoint point) const;
    void drawInRect(NSRect rect) const;
    // The box of the text laid out in `size` (its width wraps); with
    // NSStringDrawingUsesLineFragmentOrigin the origin is the top-left corner
    // (0, 0), otherwise the first baseline's origin.
    NSRect boundingRectWithSize(NSSize size, unsigned options) const;

    // RTF (NSAttributedStringRTF.cpp). Reading takes font and colour tables,
    // \f \fs \b \i \ul \cf, paragraph alignment (\ql \qr \qc \qj) and line
    // height (\sl), \'hh in code page 1252 and \uN with \ucN; other groups and
    // destinations are skipped. nil for data that is not RTF or cannot be read
    // safely: groups nested deeper than 100, control words over 32 letters or
    // parameters over 10 digits, \bin past the end. A bad \u reads U+FFFD.
    static Ref<NSAttributedString> attributedStringWithRTF(const Ref<NSData>& data);
    // The RTF of a range, in the form the reader takes (code page 1252).
    Ref<NSData> RTFFromRange(NSRange range) const;

    bool isEqual(const id& other) const override;
    NSUInteger hash() const override { return mString->hash(); }
    Ref<NSString> description() const override { return mString; }
    id copyWithZone(void* zone) const override;
    id mutableCopyWithZone(void* zone) const override;

protected:
    struct Run {
        NSRange range;
        Ref<NSDictionary> attributes;
    };
    void normalise();

    Ref<NSString> mString = NSString::string();
    std::vector<Run> mRuns;  // cover the string in order, no gaps
};

class NSMutableAttributedString : public NSAttributedString {
    KR_DECLARE_CLASS(NSMutableAttributedString, NSAttributedString)
public:
    NSMutableAttributedString() = default;
    static Ref<NSMutableAttributedString> attributedStringWithString(const Ref<NSString>& string,
                                                                     const Ref<NSDictionary>& attributes = nullptr);
    void appendAttributedString(const Ref<NSAttributedString>& other);
    // Range past the end raises NSRangeException.
    void setAttributes(const Ref<NSDictionary>& attributes, NSRange range);
    void addAttribute(const Ref<NSString>& name, const id& value, NSRange range);
    void addAttributes(const Ref<NSDictionary>& attributes, NSRange range);
    void removeAttribute(const Ref<NSString>& name, NSRange range);
    void replaceCharactersInRange(NSRange range, const Ref<NSString>& string);
    // The characters of a range replaced by styled text, which keeps its own
    // attributes (nil: the characters are deleted).
    void replaceCharactersInRange(NSRange range, const Ref<NSAttributedString>& text);
    void setAttributedString(const Ref<NSAttributedString>& text);

private:
    void editAttributes(NSRange range, const std::function<Ref<NSDictionary>(const Ref<NSDictionary>&)>& edit);
};

// Styled text from a source that begins with "{\rtf": its bytes read as RTF;
// any other source, or RTF that cannot be read, is plain text with
// `plainAttributes`.
Ref<NSAttributedString> KRAttributedStringFromRTFSource(const Ref<NSString>& source,
                                                        const Ref<NSDictionary>& plainAttributes);

// The text layer's run of text in the style of a set of attributes (see the
// file comment for the attributes read).
KRTextRun KRTextRunForAttributes(const std::string& utf8, const Ref<NSDictionary>& attributes);

// The string drawing of the view level (plain strings with one attribute set).
NSSize KRStringSizeWithAttributes(const Ref<NSString>& string, const Ref<NSDictionary>& attributes);
void KRStringDrawAtPoint(const Ref<NSString>& string, NSPoint point, const Ref<NSDictionary>& attributes);
void KRStringDrawInRect(const Ref<NSString>& string, NSRect rect, const Ref<NSDictionary>& attributes);

// A plain string laid out once in one attribute set and drawn again as often
// as asked, as KRStringDrawInRect draws it, without being laid out anew
// (while the width of the rectangle stays). For text that is drawn frame
// after frame; not thread-safe itself.
class KRStringLayout {
public:
    KRStringLayout(const Ref<NSString>& string, const Ref<NSDictionary>& attributes);
    ~KRStringLayout();
    KRStringLayout(const KRStringLayout&) = delete;
    KRStringLayout& operator=(const KRStringLayout&) = delete;

    // YES for the same characters in the same attributes (the same set or an
    // equal one).
    bool matches(const Ref<NSString>& string, const Ref<NSDictionary>& attributes) const;
    const Ref<NSString>& string() const { return mString; }
    void drawInRect(NSRect rect);

private:
    Ref<NSString> mString;
    Ref<NSDictionary> mAttributes;
    std::unique_ptr<KRTextLayout> mLayout;  // none for the empty string
};
