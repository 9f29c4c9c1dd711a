// The four text tests that the face database offers as SQL functions
// (caseInsensitiveDiacriticalHasPrefix, ...HasSuffix, ...Matches,
// ...Contains). Both texts are compared in a folded form: canonical
// decomposition, combining marks dropped, case folded; so "café", "CAFE" and
// "cafe" + U+0301 all compare equal. An empty pattern never matches.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

enum class FaceTextTest { HasPrefix, HasSuffix, Matches, Contains };

// The folded UTF-16 form of UTF-8 text (invalid bytes fold to U+FFFD).
std::u16string FaceFoldText(std::string_view utf8);
// 1 when `text` passes the test against `pattern`, else 0.
int FaceTextTestResult(FaceTextTest test, std::string_view text, std::string_view pattern);

// The handlers of the four SQL functions, in that order (value, pattern; a
// value that is not text counts as the empty string).
void FaceDBHasPrefixFunction(sqlite3_context *context, int argc, sqlite3_value **argv);
void FaceDBHasSuffixFunction(sqlite3_context *context, int argc, sqlite3_value **argv);
void FaceDBMatchesFunction(sqlite3_context *context, int argc, sqlite3_value **argv);
void FaceDBContainsFunction(sqlite3_context *context, int argc, sqlite3_value **argv);

// Registers the four functions on the connection (two UTF-8 arguments each);
// answers the first SQLite error, or SQLITE_OK.
int FaceRegisterTextFunctions(sqlite3 *db);
