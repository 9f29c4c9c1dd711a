// URL building, quoting and server-safe names: the URL and string categories
// of the web-publishing set. Escaping follows RFC 2396's legal characters;
// each helper names what it escapes although legal and what it keeps.
#pragma once
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

// ---- Quoting
Ref<NSString> stringByURLQuoting(const Ref<NSString> &text);          // keeps "@?"; the text on failure
Ref<NSString> stringByEscapingPathForURL(const Ref<NSString> &text);  // keeps "@?"; nil on failure
Ref<NSString> stringByEncodingSlashes(const Ref<NSString> &text);     // also "/"; nil on failure
Ref<NSString> krh_stringByAddingPercentEscapesUsingEncoding(const Ref<NSString> &text, NSStringEncoding encoding,
                                                            const Ref<NSString> &legalURLCharactersToEscape);
Ref<NSString> stringByPercentEscapesForMailtoURL(const Ref<NSString> &text);     // also "=?&"
Ref<NSString> stringByPercentEscapingForGetArgument(const Ref<NSString> &text);  // also "&+?", blanks as "+"
Ref<NSString> stringByURLUnquoting(const Ref<NSString> &text);                   // the text on failure
Ref<NSString> stringByDecodingSlashes(const Ref<NSString> &text);                // nil on failure
Ref<NSString> krh_stringWithLegalURLCharactersThatShouldBeEscapedIfYouWantToEmbedThemInAURLSafely();

// ---- URLs from parts (queryParsingExtensions)
NSUInteger classicPortForScheme(const Ref<NSString> &scheme);  // http 80, https 443, ftp 21, else 0
// Trimmed, blanks as "%20"; nil when not a URL.
Ref<NSURL> URLWithDirtyString(const Ref<NSString> &text);
// The port is left out when 0 or the scheme's own; the URI is quoted.
Ref<NSURL> URLWithSchemeHostPortURI(const Ref<NSString> &scheme, const Ref<NSString> &host, NSUInteger port,
                                    const Ref<NSString> &uri);
// As above with the path as URI and no explicit port, whatever port is given.
Ref<NSURL> URLWithSchemeHostPortPath(const Ref<NSString> &scheme, const Ref<NSString> &host, NSUInteger port,
                                     const Ref<NSString> &path);
// The port always written (unless 0); raises NSInvalidArgumentException for a
// relative path; nil when a part cannot be escaped.
Ref<NSURL> initWithSchemeHostPortPath(const Ref<NSString> &scheme, const Ref<NSString> &host, NSUInteger port,
                                      const Ref<NSString> &path);
Ref<NSString> uri(const Ref<NSURL> &url);
Ref<NSDictionary> queryParameters(const Ref<NSURL> &url);  // keys and values stay escaped
Ref<NSURL> URLWithUsername(const Ref<NSURL> &url, const Ref<NSString> &user);
Ref<NSURL> URLWithUsername(const Ref<NSURL> &url, const Ref<NSString> &user, const Ref<NSString> &password);
Ref<NSURL> URLWithoutUsername(const Ref<NSURL> &url);
Ref<NSURL> URLWithoutPassword(const Ref<NSURL> &url);
Ref<NSURL> URLWithBase(const Ref<NSURL> &base, const Ref<NSString> &filename);
Ref<NSURL> URLByRemovingLastPathComponent(const Ref<NSURL> &url);

// ---- Server file names
Ref<NSString> davCompatibleFilenameForFilename(const Ref<NSString> &name);  // "a b.jpg" -> "a20b.jpg"
Ref<NSString> publicNimboAccessFilename(const Ref<NSString> &name);          // high bytes as ":XX"
Ref<NSURL> publicNimboAccessURLWithBase(const Ref<NSURL> &base, const Ref<NSString> &name);
Ref<NSString> StowbinSmallNameCompatibleNameForFilename(const Ref<NSString> &name);  // under 31 characters

// ---- KRHExtensions
Ref<NSURL> URLWithURL(const Ref<NSURL> &url, const Ref<NSString> &user);

// ---- Server-safe names
Ref<NSString> krh_stringByCleaningForServer(const Ref<NSString> &text);
Ref<NSString> _stringWithSpecialConversionForNameOnServer(const Ref<NSString> &text);
