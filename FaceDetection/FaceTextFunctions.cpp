#include "FaceDetection/FaceTextFunctions.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

std::u16string toUTF16(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    std::u16string out(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length, nullptr, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    return U_SUCCESS(status) ? out : std::u16string();
}

std::u16string normalizeNFD(const std::u16string &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return text;
    int32_t length = unorm2_normalize(nfd, text.data(), int32_t(text.size()), nullptr, 0, &status);
    std::u16string out(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(nfd, text.data(), int32_t(text.size()), out.data(), length, &status);
    return U_SUCCESS(status) ? out : text;
}

std::u16string dropMarksAndFold(const std::u16string &text)
{
    std::u16string bare;
    bare.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        char16_t units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        bare.append(units, size_t(n));
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(nullptr, 0, bare.data(), int32_t(bare.size()), U_FOLD_CASE_DEFAULT, &status);
    std::u16string out(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(out.data(), length, bare.data(), int32_t(bare.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) ? out : bare;
}

std::string_view argumentText(sqlite3_value *value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return {};
    auto text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

template <FaceTextTest Test>
void sqlTextFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2) {
        sqlite3_result_error(context, "two arguments expected", -1);
        return;
    }
    sqlite3_result_int(context, FaceTextTestResult(Test, argumentText(argv[0]), argumentText(argv[1])));
}

struct FunctionEntry {
    const char *name;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
};

const FunctionEntry kFunctions[] = {
    {"caseInsensitiveDiacriticalHasPrefix", FaceDBHasPrefixFunction},
    {"caseInsensitiveDiacriticalHasSuffix", FaceDBHasSuffixFunction},
    {"caseInsensitiveDiacriticalMatches", FaceDBMatchesFunction},
    {"caseInsensitiveDiacriticalContains", FaceDBContainsFunction},
};

} // namespace

void FaceDBHasPrefixFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlTextFunction<FaceTextTest::HasPrefix>(context, argc, argv);
}

void FaceDBHasSuffixFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlTextFunction<FaceTextTest::HasSuffix>(context, argc, argv);
}

void FaceDBMatchesFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlTextFunction<FaceTextTest::Matches>(context, argc, argv);
}

void FaceDBContainsFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlTextFunction<FaceTextTest::Contains>(context, argc, argv);
}

std::u16string FaceFoldText(std::string_view utf8) { return dropMarksAndFold(normalizeNFD(toUTF16(utf8))); }

int FaceTextTestResult(FaceTextTest test, std::string_view text, std::string_view pattern)
{
    std::u16string p = FaceFoldText(pattern);
    if (p.empty())
        return 0;
    std::u16string t = FaceFoldText(text);
    switch (test) {
    case FaceTextTest::HasPrefix:
        return t.size() >= p.size() && t.compare(0, p.size(), p) == 0;
    case FaceTextTest::HasSuffix:
        return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
    case FaceTextTest::Matches:
        return t == p;
    case FaceTextTest::Contains:
        return t.find(p) != std::u16string::npos;
    }
    return 0;
}

int FaceRegisterTextFunctions(sqlite3 *db)
{
    int result = SQLITE_OK;
    for (const auto &f : kFunctions) {
        int rc = sqlite3_create_function_v2(db, f.name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.function,
                                            nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && result == SQLITE_OK)
            result = rc;
    }
    return result;
}
