// Every text key the source list shows (the literals of its sources that
// name a text) has a text in the string tables.
#include "SourceListTestSupport.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

TEST(SourceListTexts, EveryKeyTheListShowsHasAText) {
    AlbumTestPinEnvironment();
    const std::regex named("AVLocalized\\(\"([A-Za-z_]+)\"");
    const std::regex tabled("\"((?:Command|Delete|SECTION_|ClearShelf_|Remove)[A-Za-z_]*)\"");
    std::set<std::string> keys;
    for (const auto &entry : std::filesystem::directory_iterator(KR_SOURCE_DIR "/Archive/sourcelist")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string source = text.str();
        for (const std::regex *pattern : {&named, &tabled})
            for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it)
                keys.insert((*it)[1]);
    }
    ASSERT_GT(keys.size(), 30u) << "the sources were read";
    // The keys the string tables define (a text may be its own key: "Delete").
    std::set<std::string> defined;
    const std::regex entryLine("^\"([A-Za-z_]+)\"\\s*=");
    for (const auto &entry : std::filesystem::directory_iterator(KR_SOURCE_DIR "/resources/en.lproj")) {
        if (entry.path().extension() != ".strings") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (std::smatch m; std::regex_search(line, m, entryLine)) defined.insert(m[1]);
    }
    // A missing text shows as its key or blank.
    auto hasText = [&defined](const std::string &key) {
        std::string text = AVLocalized(NSString::stringWithUTF8String(key))->UTF8String();
        if (text.find_first_not_of(" \t") == std::string::npos) return false;
        return text != key || defined.count(key) > 0;
    };
    ASSERT_FALSE(hasText("NoSuchSourceListKey"));
    for (const std::string &key : keys) EXPECT_TRUE(hasText(key)) << "no text for " << key;
}
