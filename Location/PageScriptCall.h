// PageScriptCall: one statement a native page is given, "name(arguments);"
// with string literals ('...' or "..." with backslash escapes) and plain
// numbers as arguments. The strings and the numbers are kept apart, each in
// the order given.
#pragma once

#include <string>
#include <vector>

struct PageScriptCall {
    std::string name;
    std::vector<std::string> strings;
    std::vector<double> numbers;

    // False for any other statement (unclosed literal, unknown token, text after the ";").
    static bool parse(const std::string &script, PageScriptCall &call);
};
