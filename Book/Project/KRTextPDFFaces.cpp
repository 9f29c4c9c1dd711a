#include "Book/Project/KRTextPDFFaces.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

bool isDelimiter(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '(' || c == ')';
}

// Where the cross-reference table "startxref" names begins; npos without one.
size_t tableOffset(const std::string &pdf) {
    const size_t start = pdf.rfind("startxref");
    if (start == std::string::npos) return start;
    const size_t table = std::strtoull(pdf.c_str() + start + 9, nullptr, 10);
    return table < pdf.size() && pdf.compare(table, 4, "xref") == 0 ? table : std::string::npos;
}

// The offsets of the objects in use, read from the cross-reference table;
// empty when there is none.
std::vector<size_t> objectOffsets(const std::string &pdf, size_t table) {
    std::vector<size_t> offsets;
    if (table == std::string::npos) return offsets;
    const char *p = pdf.c_str() + table + 4, *end = pdf.c_str() + pdf.size();
    while (p < end) {
        char *next = nullptr;
        std::strtoul(p, &next, 10);  // the subsection's first object number
        if (next == p) break;        // "trailer"
        const unsigned long count = std::strtoul(next, &next, 10);
        while (next < end && *next != '\n') ++next;
        p = next + 1;
        for (unsigned long i = 0; i < count && p + 20 <= end; ++i, p += 20)
            if (p[17] == 'n') offsets.push_back(std::strtoull(p, nullptr, 10));
    }
    return offsets;
}

// The object's dictionary at the offset: from its "<<" to the ">>" that closes it.
struct Span {
    size_t begin = 0, end = 0;
};
Span dictionaryAt(const std::string &pdf, size_t offset) {
    const size_t obj = pdf.find("obj", offset);
    if (obj == std::string::npos || obj > offset + 32) return {};
    const size_t open = pdf.find("<<", obj);
    if (open == std::string::npos || open > obj + 8) return {};
    int depth = 0;
    for (size_t i = open; i + 1 < pdf.size(); ++i) {
        if (pdf.compare(i, 2, "<<") == 0) ++depth, ++i;
        else if (pdf.compare(i, 2, ">>") == 0 && --depth == 0) return {open, i + 2};
        else if (pdf.compare(i, 6, "stream") == 0) break;
    }
    return {};
}

// Where the name key stands in the dictionary as a whole token, or npos.
size_t keyAt(const std::string &pdf, Span d, const std::string &key) {
    for (size_t at = pdf.find(key, d.begin); at != std::string::npos && at < d.end; at = pdf.find(key, at + 1))
        if (at + key.size() < d.end && isDelimiter(pdf[at + key.size()])) return at;
    return std::string::npos;
}

// The token after the key ("/Type1", "12"), empty without the key.
std::string valueOf(const std::string &pdf, Span d, const std::string &key) {
    size_t at = keyAt(pdf, d, key);
    if (at == std::string::npos) return "";
    at += key.size();
    while (at < d.end && std::isspace(static_cast<unsigned char>(pdf[at]))) ++at;
    size_t end = at + 1;
    while (end < d.end && !isDelimiter(pdf[end])) ++end;
    return at < d.end ? pdf.substr(at, end - at) : "";
}

// A subset's name without its tag: "/ABCDEF+C059-Roman" is "C059-Roman".
std::string faceName(const std::string &baseFont) {
    std::string name = baseFont.empty() ? "" : baseFont.substr(1);
    const size_t plus = name.find('+');
    return plus == 6 ? name.substr(7) : name;
}

struct Descriptor {
    std::string face;
    bool latin = true;  // every font of it is
};

// The reference after the key ("12 0 R"), empty without one.
std::string referenceOf(const std::string &pdf, Span d, const std::string &key) {
    const std::string number = valueOf(pdf, d, key);
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) return "";
    const size_t at = pdf.find(number, keyAt(pdf, d, key)), r = pdf.find('R', at);
    return r < d.end ? pdf.substr(at, r + 1 - at) : "";
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

// The trailer dictionary after the cross-reference table at the offset.
Span trailerAfter(const std::string &pdf, size_t table) {
    const size_t trailer = pdf.find("trailer", table);
    if (trailer == std::string::npos) return {};
    const size_t open = pdf.find("<<", trailer), close = open == std::string::npos ? open : pdf.find(">>", open);
    return close == std::string::npos ? Span{} : Span{open, close + 2};
}

}  // namespace

std::string KRTextPDFWithInstalledFaces(std::string pdf, std::string (*faceFile)(const std::string &)) {
    std::map<std::string, Descriptor> descriptors;  // by object number
    std::map<std::string, Span> spans;              // every object's dictionary, by its number
    const size_t table = tableOffset(pdf);
    for (size_t offset : objectOffsets(pdf, table)) {
        const Span d = dictionaryAt(pdf, offset);
        if (d.end == 0) continue;
        spans[std::to_string(std::strtoull(pdf.c_str() + offset, nullptr, 10))] = d;
        if (valueOf(pdf, d, "/Type") != "/Font") continue;
        const std::string descriptor = valueOf(pdf, d, "/FontDescriptor");
        if (descriptor.empty()) continue;
        Descriptor &entry = descriptors[descriptor];
        entry.face = faceName(valueOf(pdf, d, "/BaseFont"));
        entry.latin = entry.latin && valueOf(pdf, d, "/Subtype") == "/Type1" &&
                      valueOf(pdf, d, "/Encoding") == "/WinAnsiEncoding";
    }
    if (descriptors.empty()) return pdf;
    const Span trailer = trailerAfter(pdf, table);
    const std::string size = valueOf(pdf, trailer, "/Size"), root = referenceOf(pdf, trailer, "/Root");
    if (size.empty() || root.empty()) return pdf;
    std::string update, xref;  // the replaced font files and their cross-reference entries
    for (const auto &[number, entry] : descriptors) {
        const auto span = spans.find(number);
        if (span == spans.end() || !entry.latin || entry.face.empty()) continue;
        const std::string file = valueOf(pdf, span->second, "/FontFile3");
        const std::string face = file.empty() ? "" : fileBytes(faceFile(entry.face));
        if (face.empty()) continue;
        char offset[32];
        std::snprintf(offset, sizeof offset, "%010zu", pdf.size() + 1 + update.size());
        xref += file + " 1\n" + offset + " 00000 n \n";
        update += file + " 0 obj\n<< /Subtype /OpenType /Length " + std::to_string(face.size()) + " >>\nstream\n" +
                  face + "\nendstream\nendobj\n";
    }
    if (update.empty()) return pdf;
    const size_t at = pdf.size() + 1 + update.size();
    const std::string info = referenceOf(pdf, trailer, "/Info");
    return pdf + "\n" + update + "xref\n" + xref + "trailer\n<< /Size " + size + " /Root " + root +
           (info.empty() ? "" : " /Info " + info) + " /Prev " + std::to_string(table) + " >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
}
