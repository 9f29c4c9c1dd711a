// Text helpers that read outside input (archive values, property lists of
// any format, property-list texts, web folder listings, file names) on
// arbitrary bytes.
#include "Utils/CollectionCategories.h"
#include "Utils/FilePath.h"
#include "Utils/StringConversions.h"
#include "Utils/StringUtil.h"
#include "Utils/TextEncodings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    patchedXMLData(bytes);
    asUTF8String(bytes);
    convertFromXML<NSDictionary>(bytes);
    convertFromXML<NSArray>(bytes);
    convertFromBinaryXML<NSDictionary>(bytes);
    Ref<NSString> text = NSString::stringWithBytes(data, size, NSUTF8StringEncoding);
    if (!text) text = NSString::stringWithBytes(data, size, NSISOLatin1StringEncoding);
    if (!text) return 0;
    htmlEncodedString(text);
    uint64_t value = 0;
    stringToUnsignedLongLongInt(text, &value);
    longLongValue(text);
    doubleValue(text);
    unsignedIntValue(text);
    dataWithHexString(text);
    krh_stringFromUCS2HexaString(text);
    hexValueInRange(text, NSMakeRange(0, text->length() < 8 ? text->length() : 8));
    taoStringByTrimmingWhitespace(text);
    removeIllegalIPTCCharacters(text);
    abbreviatedPathWithComponentCount(text, 2);
    unescapedUnicodeString(text);
    NSRange range;
    StringUtil::getTrailingCount(text, "_"_ns, &range);
    StringUtil::incrementTrailingCount(text, "_"_ns, false);
    FilePath::removeTrailingCountOfPath(text);
    FilePath::commonPath(text, "/a/b/c"_ns);
    FilePath::uniqueSubPath("/a"_ns, text);
    FilePath::validFilename(text);
    return 0;
}
