// Text comparison, naming and clean-up helpers: the string categories of the
// web-publishing set (KRH), the in-house utility set (SX) and the calendar
// set (CAL). Free functions over the receiver; a nil receiver answers nil,
// 0 or false.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

class NSURL;
class NSAttributedString;
class NSColor;
class NSFont;

// ---- KRHStringExtensions
// Every byte a of the UTF-8 form replaced by b, read back as UTF-8 (nil when
// the bytes are no longer UTF-8).
Ref<NSString> _stringByReplacingChar(const Ref<NSString> &text, char a, char b);
Ref<NSString> stringByConvertingToDottedName(const Ref<NSString> &text);      // "_" -> "."
Ref<NSString> stringByConvertingToUnderscoredName(const Ref<NSString> &text);  // "." -> "_"
NSComparisonResult krhNumericalCompare(const Ref<NSString> &text, const Ref<NSString> &other);
// ignoreCase true compares ignoring case; false compares exactly.
NSComparisonResult compareToString(const Ref<NSString> &text, const Ref<NSString> &other, bool ignoreCase);
// A name not among the used ones: "Album" with "Album" and "Album 2" used gives "Album 3".
Ref<NSString> guessedStringForDefaultString(const Ref<NSString> &defaultString, const Ref<NSArray> &usedStrings);
Ref<NSString> prettyPrint(const Ref<NSString> &text);
Ref<NSString> prettyPrintKeepCR(const Ref<NSString> &text, bool keepCR);
Ref<NSString> stringByReplacingMarkupEntities(const Ref<NSString> &text);
Ref<NSString> stringByAddingMarkupEntities(const Ref<NSString> &text);
Ref<NSString> stringByAddingAmpersandMarkupEntity(const Ref<NSString> &text);
// Tags removed, "</p>" with text behind it turned into a line feed.
Ref<NSString> krh_stringByRemovingHTMLTags(const Ref<NSString> &text);
NSUInteger krh_countOfCharactersFromSet(const Ref<NSString> &text, const Ref<NSCharacterSet> &set);
// Collation ignoring case, diacritics and width, digits as numbers,
// punctuation significant; a nil argument gives 0.
NSComparisonResult caseInsensitiveDiacriticalCompare(const Ref<NSString> &text, const Ref<NSString> &other);
bool isCaseInsensitiveDiacriticalEqualToString(const Ref<NSString> &text, const Ref<NSString> &other);
// The order of names in lists: blank names after the others.
NSComparisonResult SonviaCompare(const Ref<NSString> &text, const Ref<NSString> &other);
void deleteCharactersFromSet(const Ref<NSMutableString> &text, const Ref<NSCharacterSet> &set);

// ---- SXAdditions
Ref<NSString> stringByDeletingStartingSlash(const Ref<NSString> &text);
Ref<NSString> stringByDeletingTrailingSlash(const Ref<NSString> &text);
NSUInteger pTrailingIntegerSuffixLength(const Ref<NSString> &text);  // "Photo 12" -> 3
Ref<NSString> stringByDeletingTrailingInteger(const Ref<NSString> &text);
NSComparisonResult compareVersionString(const Ref<NSString> &text, const Ref<NSString> &other);
Ref<NSString> spaceSeparatedPrefix(const Ref<NSString> &text);
Ref<NSString> spaceSeparatedSuffix(const Ref<NSString> &text);
bool isEndedWithNewline(const Ref<NSString> &text);
bool isSyndicationScheme(const Ref<NSString> &text);
bool isSyndicationURLString(const Ref<NSString> &text);
Ref<NSString> dispositionTypeFromContentDispositionHeader(const Ref<NSString> &text);
Ref<NSString> domainFromHost(const Ref<NSString> &host);
// Addresses first; names label by label from the last one. Hosts of any
// length compare fully.
NSComparisonResult compareDomain(const Ref<NSString> &host, const Ref<NSString> &other);
Ref<NSString> stringBySubstitutingHTMLEntitiesForAmpersandAndAngleBrackets(const Ref<NSString> &text);
Ref<NSString> stringByStrippingLineEndings(const Ref<NSString> &text);
Ref<NSArray> possibleURLsForUserTypedString(const Ref<NSString> &text);  // of NSURL
Ref<NSURL> bestURLForUserTypedString(const Ref<NSString> &text);
Ref<NSString> bestURLStringForUserTypedString(const Ref<NSString> &text);
// Replaces every character of the set (nil replacement deletes); answers the count.
NSUInteger replaceOccurrencesOfCharactersInSet(const Ref<NSMutableString> &text, const Ref<NSCharacterSet> &set,
                                               const Ref<NSString> &replacement);
// The text as a link to the URL: system font of 11 points, blue, single
// underline, pointing-hand cursor.
Ref<NSAttributedString> attributedStringForURL(const Ref<NSString> &text, const Ref<NSURL> &url);
// +[NSAttributedString attributedString:font:fontColor:alignment:]: the text in
// the font and colour, with the default paragraph style aligned as asked.
Ref<NSAttributedString> attributedString(const Ref<NSString> &text, const Ref<NSFont> &font,
                                         const Ref<NSColor> &fontColor, int alignment);
// Where the engraved text is drawn: x is the rect's (centred: moved by half
// the width the text leaves free); y is rect y + height + the font's
// descender when flipped, rect y - the descender otherwise.
NSPoint doubledTextOrigin(NSRect rect, CGFloat textWidth, CGFloat descender, bool centered, bool flipped);
// Draws the text at that point in the bottom colour, then one point higher
// on screen in the top colour, into the current graphics context.
void drawDoubledInRect(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &topColor,
                       const Ref<NSColor> &bottomColor, const Ref<NSFont> &font, bool centered, bool flipped);
// The URL the platform makes of typed text, unsafe characters escaped; nil when none.
Ref<NSURL> URLWithUserTypedString(const Ref<NSString> &text);

// ---- Calendar set
Ref<NSString> ellipsisString();
bool isPathToZentaScript(const Ref<NSString> &path);
bool isPathToVCalData(const Ref<NSString> &path);
bool isPathToDatoraData(const Ref<NSString> &path);
bool isPathToBackupFile(const Ref<NSString> &path);
bool isPathToDatoraBookmark(const Ref<NSString> &path);
Ref<NSString> stringWithContentsOfFileUsingEncoding(const Ref<NSString> &path, NSStringEncoding encoding);
Ref<NSString> trimWhiteSpace(const Ref<NSString> &text);
Ref<NSString> trimFinalComma(const Ref<NSString> &text);
Ref<NSString> trimFirstComma(const Ref<NSString> &text);
Ref<NSString> trimCommas(const Ref<NSString> &text);
Ref<NSString> quote(const Ref<NSString> &text);
Ref<NSString> unquote(const Ref<NSString> &text);
Ref<NSString> safeFilename(const Ref<NSString> &text);
Ref<NSString> stringWithFileSystemRepresentation(const char *path);
Ref<NSString> searchAndReplaceString(const Ref<NSString> &text, const Ref<NSString> &target,
                                     const Ref<NSString> &replacement);
void searchAndReplaceInString(const Ref<NSMutableString> &text, const Ref<NSString> &target,
                              const Ref<NSString> &replacement);
void searchAndReplaceSet(const Ref<NSMutableString> &text, const Ref<NSCharacterSet> &set,
                         const Ref<NSString> &replacement);
void replaceOccurrencesOfString(const Ref<NSMutableString> &text, const Ref<NSString> &target,
                                const Ref<NSString> &replacement);
