// The four case- and diacritic-insensitive text tests of the face database.
#include "FaceDetection/FaceTextFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char *function;
    const char *text;  // null: SQL NULL
    const char *pattern;
    int expected;
};

// Expected values by hand: folded forms drop case and marks, an empty pattern never matches.
const TextCase kCases[] = {
    {"caseInsensitiveDiacriticalMatches", "caf\xC3\xA9", "CAFE", 1},
    {"caseInsensitiveDiacriticalMatches", "cafe\xCC\x81", "CAF\xC3\x89", 1},
    {"caseInsensitiveDiacriticalHasSuffix", "Zo\xC3\xAB", "OE", 1},
    {"caseInsensitiveDiacriticalHasPrefix", "Anna", "", 0},
    {"caseInsensitiveDiacriticalContains", nullptr, "a", 0},
    {"caseInsensitiveDiacriticalMatches", "", "", 0},
    {"caseInsensitiveDiacriticalHasPrefix", "\xC3\x89lodie Martin", "elo", 1},
    {"caseInsensitiveDiacriticalHasPrefix", "Noel", "oel", 0},
    {"caseInsensitiveDiacriticalHasSuffix", "Anna", "Annab", 0},
    {"caseInsensitiveDiacriticalMatches", "Anna", "Ann", 0},
    {"caseInsensitiveDiacriticalContains", "Fran\xC3\xA7ois", "ANCO", 1},
    {"caseInsensitiveDiacriticalContains", "Bob", "bobby", 0},
};

int runSQL(sqlite3 *db, const TextCase &c)
{
    std::string sql = std::string("select ") + c.function + "(?1, ?2);";
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    if (c.text)
        sqlite3_bind_text(stmt, 1, c.text, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, c.pattern, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    int result = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return result;
}

} // namespace

TEST(FaceTextFunctionsTest, SQLFunctionsCompareFoldedTexts)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(FaceRegisterTextFunctions(db), SQLITE_OK);
    for (const auto &c : kCases)
        EXPECT_EQ(runSQL(db, c), c.expected) << c.function << "(" << (c.text ? c.text : "NULL") << ", " << c.pattern << ")";
    // Exactly two arguments.
    EXPECT_NE(sqlite3_exec(db, "select caseInsensitiveDiacriticalMatches('a');", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(FaceTextFunctionsTest, EachHandlerIsTheTestOfItsName)
{
    const struct {
        const char *function;
        void (*handler)(sqlite3_context *, int, sqlite3_value **);
    } handlers[] = {{"caseInsensitiveDiacriticalHasPrefix", FaceDBHasPrefixFunction},
                    {"caseInsensitiveDiacriticalHasSuffix", FaceDBHasSuffixFunction},
                    {"caseInsensitiveDiacriticalMatches", FaceDBMatchesFunction},
                    {"caseInsensitiveDiacriticalContains", FaceDBContainsFunction}};
    for (const auto &h : handlers) {
        // The handler alone, under a name of the test's own.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_create_function_v2(db, "probe", 2, SQLITE_UTF8, nullptr, h.handler, nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (const auto &c : kCases) {
            if (std::string(c.function) != h.function)
                continue;
            EXPECT_EQ(runSQL(db, {"probe", c.text, c.pattern, 0}), c.expected) << h.function << " " << c.pattern;
        }
        // A number is no text: it counts as the empty string.
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "select probe(12, '12'), probe('12', 12);", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 0) << h.function;
        EXPECT_EQ(sqlite3_column_int(stmt, 1), 0) << h.function;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}
