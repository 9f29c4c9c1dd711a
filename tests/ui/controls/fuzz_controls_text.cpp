// Colour strings, dotted version numbers and the prefix test (texts read from
// stored print projects and preferences), and the completion and digits-only
// formatters with arbitrary edits.
#include "ui/controls/KestroExtensions.h"
#include "ui/controls/TextEntryHelpers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes choose the edit's ranges; the rest is the text.
    NSUInteger a = data[0], b = data[1], c = data[2], d = data[3];
    Ref<NSString> text = NSString::stringWithBytes(data + 4, size - 4, NSUTF8StringEncoding);
    if (!text) text = NSString::stringWithBytes(data + 4, size - 4, NSISOLatin1StringEncoding);
    if (!text) return 0;
    colorRepresentedByString(text);
    colorRepresentedByFloatString(text);
    versionNumberRepresentedByDottedString(text);
    NSUInteger half = text->length() / 2;
    caseInsensitiveDiacriticalHasPrefix(text, text->substringFromIndex(half));

    static Ref<AutoCompleteFormatter> completion = [] {
        auto f = makeRef<AutoCompleteFormatter>();
        f->useSampleWordList();
        return f;
    }();
    static Ref<IntegerOnlyFormatter> digits = makeRef<IntegerOnlyFormatter>();
    Ref<NSString> original = text->substringToIndex(half);
    for (NSFormatter *f : {static_cast<NSFormatter *>(completion.get()), static_cast<NSFormatter *>(digits.get())}) {
        Ref<NSString> partial = text, error;
        NSRange proposed = NSMakeRange(a, b);
        f->isPartialStringValid(&partial, &proposed, original, NSMakeRange(c, d), &error);
        Ref<NSString> replacement;
        f->isPartialStringValid(text, &replacement, &error);
        id value;
        f->getObjectValue(&value, text, &error);
    }
    return 0;
}
