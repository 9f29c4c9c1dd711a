// krtool dump-db FOLDER
//
// Prints every row of the library database pair in FOLDER ("KestroMain.db"
// with "KestroAux.db" attached), read with SQLite itself: tables by name,
// rows by key, each column by name. Values that change from run to run are
// masked: "uid" columns, unique ids in the program's form wherever else they
// stand (a web album's stored state names its photos and itself by them),
// and dates ("...Date" columns) later than one day before now, which the
// conversion took from the clock. Golden tests compare the output.
#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Seconds between 1970 and the reference date of the library's dates (2001).
constexpr double kReferenceDateOffset = 978307200.0;

std::string quotedIdentifier(const std::string &name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

bool endsWith(const std::string &s, const char *suffix)
{
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A unique id as the program makes them: 8-4-4-4-12 upper-case hexadecimal digits.
constexpr char kUniqueIdForm[] = "HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH";
constexpr int kUniqueIdLength = sizeof kUniqueIdForm - 1;
constexpr char kUniqueIdMask[] = "<uid>";

bool uniqueIdAt(const unsigned char *bytes, int n, int at)
{
    if (n - at < kUniqueIdLength)
        return false;
    for (int k = 0; k < kUniqueIdLength; ++k) {
        const unsigned char c = bytes[at + k];
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (kUniqueIdForm[k] == '-' ? c != '-' : !digit)
            return false;
    }
    return true;
}

// The bytes with every unique id replaced by the mask.
std::string withUniqueIdsMasked(const unsigned char *bytes, int n)
{
    std::string out;
    for (int k = 0; k < n;) {
        if (uniqueIdAt(bytes, n, k)) {
            out += kUniqueIdMask;
            k += kUniqueIdLength;
        } else {
            out += char(bytes[k++]);
        }
    }
    return out;
}

std::string valueText(sqlite3_stmt *stmt, int i, const std::string &column, double recent)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return "NULL";
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(stmt, i);
        if (endsWith(column, "Date") && v > recent)
            return "<clock>";
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    case SQLITE_TEXT: {
        if (column == "uid")
            return "<uid>";
        std::string out = "'";
        const std::string text = withUniqueIdsMasked(sqlite3_column_text(stmt, i), sqlite3_column_bytes(stmt, i));
        for (const char ch : text) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c == '\'')
                out += "''";
            else if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02x", c);
                out += esc;
            } else
                out += char(c);
        }
        return out + "'";
    }
    default: {
        // Blobs by length and FNV-1a hash: archived objects are long.
        const auto *b = static_cast<const unsigned char *>(sqlite3_column_blob(stmt, i));
        const int n = sqlite3_column_bytes(stmt, i);
        uint64_t hash = 1469598103934665603ull;
        for (const char c : withUniqueIdsMasked(b, n))
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char buf[64];
        std::snprintf(buf, sizeof buf, "<%d bytes %016llx>", n, static_cast<unsigned long long>(hash));
        return buf;
    }
    }
}

std::vector<std::pair<std::string, std::string>> tablesOf(sqlite3 *db)
{
    std::vector<std::pair<std::string, std::string>> tables;  // schema, name
    for (const char *schema : {"main", "Aux"}) {
        sqlite3_stmt *stmt = nullptr;
        const std::string sql = std::string("SELECT name FROM ") + schema +
                                ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables.emplace_back(schema, reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    return tables;
}

bool dumpTable(sqlite3 *db, const std::string &schema, const std::string &table, double recent)
{
    sqlite3_stmt *stmt = nullptr;
    const std::string from = quotedIdentifier(schema) + "." + quotedIdentifier(table);
    // Rows by key: the primary key when the table has one, else every column.
    std::string sql = "SELECT * FROM " + from + " ORDER BY primaryKey";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sql = "SELECT * FROM " + from + " ORDER BY 1, 2";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK &&
            sqlite3_prepare_v2(db, ("SELECT * FROM " + from + " ORDER BY 1").c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "krtool: cannot read %s: %s\n", table.c_str(), sqlite3_errmsg(db));
            return false;
        }
    }
    std::printf("[%s]\n", table.c_str());
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const std::string name = sqlite3_column_name(stmt, i);
            std::printf("%s%s=%s", i ? " " : "  ", name.c_str(), valueText(stmt, i, name, recent).c_str());
        }
        std::printf("\n");
    }
    sqlite3_finalize(stmt);
    return true;
}

}  // namespace

int krtoolDumpDb(const std::vector<std::string> &arguments)
{
    const std::string folder = arguments.at(0);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2((folder + "/KestroMain.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "krtool: cannot open %s/KestroMain.db\n", folder.c_str());
        sqlite3_close(db);
        return 1;
    }
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS Aux", -1, &attach, nullptr) == SQLITE_OK) {
        const std::string aux = folder + "/KestroAux.db";
        sqlite3_bind_text(attach, 1, aux.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(attach);
    }
    sqlite3_finalize(attach);
    const double recent = double(std::time(nullptr)) - kReferenceDateOffset - 86400.0;
    bool ok = true;
    for (const auto &[schema, table] : tablesOf(db))
        ok = dumpTable(db, schema, table, recent) && ok;
    sqlite3_close(db);
    return ok ? 0 : 1;
}
