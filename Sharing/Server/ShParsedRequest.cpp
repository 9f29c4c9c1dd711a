#include "Sharing/Server/ShParsedRequest.h"

#include "Sharing/Server/ShHTTPLines.h"
#include "Sharing/Server/ShServer.h"
#include "support/Hash.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const char* const kKindWords[] = {"server-info", "login", "logout", "update", "content-codes", "resolve",
                                  "ctrl-int", "database"};
const int32_t kKindOfWord[] = {kShServerInfo, kShLogin,   kShLogout,      kShUpdate,
                               kShContentCodes, kShResolve, kShControlInterfaces, kShDatabases};
const char* const kControlCommands[] = {
    "playpause", "volumeup", "volumedown", "nextitem", "previtem", "restartitem", "nextgroup",
    "prevgroup", "stop", "playresume", "pause", "mutetoggle", "nextchapter", "prevchapter",
    "nextcontainer", "prevcontainer", "shuffletoggle", "repeatadv", "beginff", "beginrew", "shufflesongs"};

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::string& text, const char* word) { return Lower(text).find(word) != std::string::npos; }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Decimal number at the start of the text; text that is no number, or a
// number past 32 bits or signed, reads as 0 (it must not wrap onto an id).
uint32_t Number(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '-' || text[start] == '+') return 0;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str() + start, nullptr, 10);
    return errno == ERANGE || value > 0xFFFFFFFFull ? 0 : uint32_t(value);
}

std::string BeforeQuery(const std::string& word) { return word.substr(0, word.find('?')); }

std::string QueryOf(const std::string& word) {
    size_t at = word.find('?');
    return at == std::string::npos ? std::string() : word.substr(at + 1);
}

// A quote that counts: one not preceded by a backslash.
bool IsQuote(const std::string& text, size_t i) { return text[i] == '\'' && (i == 0 || text[i - 1] != '\\'); }

size_t CountQuotes(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) count += IsQuote(text, i);
    return count;
}

// Deepest parenthesis nesting outside quotes.
int NestingDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsQuote(text, i)) quoted = !quoted;
        if (quoted) continue;
        if (text[i] == '(') deepest = std::max(deepest, ++depth);
        if (text[i] == ')') --depth;
    }
    return deepest;
}

// Index of the parenthesis closing the one at open, outside quotes; npos when none.
size_t ClosingParen(const std::string& text, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < text.size(); ++i) {
        if (IsQuote(text, i)) quoted = !quoted;
        if (quoted) continue;
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i;
    }
    return std::string::npos;
}

// Cuts an expression into terms and operators; false when it is malformed.
bool Tokenize(const std::string& text, std::vector<std::string>* terms, std::vector<char>* operators) {
    bool expectTerm = true;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t end = std::string::npos;
        if (IsQuote(text, i)) {
            for (size_t j = i + 1; j < text.size() && end == std::string::npos; ++j)
                if (IsQuote(text, j)) end = j;
        } else if (text[i] == '(') {
            end = ClosingParen(text, i);
        } else if (text[i] == ')') {
            return false;
        } else if (text[i] == '+' || text[i] == ',') {
            if (expectTerm) return false;
            operators->push_back(text[i]);
            expectTerm = true;
            continue;
        } else {
            continue;  // other characters between terms
        }
        if (end == std::string::npos || !expectTerm) return false;
        terms->push_back(text.substr(i, end - i + 1));
        expectTerm = false;
        i = end;
    }
    return !terms->empty() && operators->size() + 1 == terms->size();
}

// A new list of the operator's kind holding both; their references pass to it.
SearchList* Combine(SearchList* left, SearchList* right, char op) {
    SearchList* combined = nullptr;
    OSStatus err = SearchListCreate(op == '+' ? 0 : kSearchListOr, &combined);
    if (!err) err = SearchListAppendSubList(combined, 1, left);
    if (!err) err = SearchListAppendSubList(combined, 1, right);
    SearchListRelease(left);
    SearchListRelease(right);
    if (err && combined) SearchListRelease(combined);
    return err ? nullptr : combined;
}

uint32_t HeaderNumber(const CFHTTPMessage& message, const char* name) {
    const std::string* value = message.header(name);
    return value ? Number(*value) : 0;
}

}  // namespace

ShParsedRequest::ShParsedRequest(ShAppAdapter* adapter)
    : adapter(adapter), passwordRequired(adapter && adapter->isPasswordRequired()) {}

ShParsedRequest::~ShParsedRequest() {
    for (SearchList* list : {query, databaseSpec, containerSpec, containerItemSpec, itemSpec})
        if (list) SearchListRelease(list);
}

void ShParsedRequest::parse(const CFHTTPMessageRef& message, const std::string& agent, uint32_t major,
                            uint32_t minor) {
    if (!adapter || !adapter->server()) {
        status = kShParseServerError;
        return;
    }
    userAgent = agent;
    clientMajorVersion = major;
    clientMinorVersion = minor;
    std::vector<std::string> words;
    if (!message || !message->isRequest || !message->url || !readPath(message, words)) {
        status = kShParseBadRequest;
        return;
    }
    method = message->method;
    readHeaders(message);
    if (passwordRequired) authenticate(message);
    if (!readKind(words)) {
        status = kShParseBadRequest;
        return;
    }
    status = kShParseOK;
    checkAccess();
}

bool ShParsedRequest::readPath(const CFHTTPMessageRef& message, std::vector<std::string>& words) {
    target = message->url->absoluteString()->UTF8String();
    words = Split(target, '/');
    if (target.find("://") != std::string::npos) {
        if (words.size() < 4) return false;
        words.erase(words.begin(), words.begin() + 2);
    }
    return words.size() >= 2;
}

void ShParsedRequest::readHeaders(const CFHTTPMessageRef& message) {
    if (const std::string* range = message->header("Range")) {
        long a = -1, b = -1;
        std::string value = *range;
        size_t dash = value.find('-');
        if (value.rfind("bytes=", 0) == 0 && dash != std::string::npos) {
            std::string first = value.substr(6, dash - 6), second = value.substr(dash + 1);
            if (!first.empty()) a = std::strtol(first.c_str(), nullptr, 10);
            if (!second.empty()) b = std::strtol(second.c_str(), nullptr, 10);
            rangeStart = int32_t(a);
            rangeEnd = int32_t(b);
        }
    }
    const std::string* encoding = message->header("Accept-Encoding");
    acceptsGzip = encoding && encoding->find("gzip") != std::string::npos;
    accessIndex = HeaderNumber(*message, "Client-DAAP-Access-Index");
    requestId = HeaderNumber(*message, "Client-DAAP-Request-ID");
    activeRemote = HeaderNumber(*message, "Active-Remote");
    if (const std::string* value = message->header("Client-DAAP-Validation")) validation = *value;
}

void ShParsedRequest::authenticate(const CFHTTPMessageRef& message) {
    const HFSUniStr255* secret = adapter->password();
    char password[1025] = {};
    if (secret) HFSUniStr255ToUTF8(secret, password, 1024);
    const std::string* header = message->header("Authorization");
    if (!header) {
        // Our own older clients carry the password in the URL, Base64 between "//" and "@".
        size_t from = target.find("//"), at = target.find('@');
        std::string decoded;
        authenticated = userAgent.rfind("Kestro/4.", 0) == 0 && from != std::string::npos &&
                        at != std::string::npos && at > from &&
                        ShHTTPLines::base64Decode(target.substr(from + 2, at - from - 2), &decoded) &&
                        decoded == password;
        return;
    }
    ShHTTPLines::AuthDictionary auth = ShHTTPLines::parseAuthorization(*header);
    const std::string& scheme = auth["Scheme"];
    if (strcasecmp(scheme.c_str(), "Basic") == 0) {
        authenticated = auth.count("password") && auth["password"] == password;
        return;
    }
    if (strcasecmp(scheme.c_str(), "Digest") != 0) return;
    for (const char* key : {"username", "realm", "nonce", "uri", "response"})
        if (!auth.count(key)) return;
    // The digest covers the uri the client names: it must be this request's
    // target, or a captured header would open every other path.
    if (strcasecmp(auth["realm"].c_str(), "daap") != 0 || auth["uri"] != target ||
        !ShHTTPLines::isFreshNonce(auth["nonce"]))
        return;
    std::string ha1 = ShHTTPLines::digestHA1(auth["username"], auth["realm"], password);
    authenticated = ShHTTPLines::digestMatches(ha1, auth["nonce"], method, auth["uri"], auth["response"]);
}

bool ShParsedRequest::readKind(const std::vector<std::string>& words) {
    std::string first = Lower(BeforeQuery(words[1]));
    for (size_t i = 0; i < std::size(kKindWords) && !kind; ++i)
        if (first.find(kKindWords[i]) != std::string::npos) kind = kKindOfWord[i];
    std::string queryWord;
    switch (kind) {
        case 0:
            return false;
        case kShServerInfo:
        case kShLogin:
        case kShContentCodes:
            return words.size() == 2;
        case kShLogout:
        case kShUpdate:
        case kShResolve:
            if (words.size() != 2) return false;
            queryWord = words[1];
            break;
        case kShDatabases:
            if (!readDatabaseWords(words, &queryWord)) return false;
            break;
        default:
            if (!readControlWords(words, &queryWord)) return false;
            if (kind == kShControlInterfaces || kind >= kShFirstControlCommand) return true;
            break;
    }
    std::string text = QueryOf(queryWord);
    bool required = kind == kShLogout || kind == kShUpdate || kind == kShResolve || kind == kShDatabases;
    if (required && text.empty()) return false;
    return parseQueryText(text);
}

bool ShParsedRequest::readDatabaseWords(const std::vector<std::string>& words, std::string* queryWord) {
    *queryWord = words[1];
    if (words.size() == 2) return true;
    databaseId = Number(BeforeQuery(words[2]));
    if (databaseId == 0 || words.size() < 4) return false;
    const std::string& what = words[3];
    if (Contains(what, "browse")) {
        if (words.size() != 5) return false;
        kind = kShBrowse;
        browseCategory = ShAppBrowseCategory(BeforeQuery(words[4]));
        *queryWord = words[4];
        return browseCategory != 0;
    }
    if (Contains(what, "items") && words.size() == 4) {
        kind = kShDatabaseItems;
        *queryWord = words[3];
        return true;
    }
    if (Contains(what, "items") && words.size() == 5) {
        kind = kShItemData;
        std::string word = BeforeQuery(words[4]);
        size_t dot = word.find('.');
        itemId = Number(word.substr(0, dot));
        itemFormat = dot == std::string::npos ? std::string() : word.substr(dot + 1);
        *queryWord = words[4];
        return itemId != 0 && !itemFormat.empty();
    }
    if (!Contains(what, "containers")) return false;
    if (words.size() == 4) {
        kind = kShDatabaseContainers;
        *queryWord = words[3];
        return true;
    }
    containerId = Number(BeforeQuery(words[4]));
    if (containerId == 0 || words.size() != 6 || !Contains(words[5], "items")) return false;
    kind = kShContainerItems;
    *queryWord = words[5];
    return true;
}

bool ShParsedRequest::readControlWords(const std::vector<std::string>& words, std::string* queryWord) {
    if (words.size() == 2) return true;
    controlId = Number(BeforeQuery(words[2]));
    if (controlId == 0 || words.size() != 4) return false;
    std::string command = Lower(BeforeQuery(words[3]));
    *queryWord = words[3];
    if (command.find("getproperty") != std::string::npos) {
        kind = kShGetProperty;
        return true;
    }
    if (command.find("setproperty") != std::string::npos) {
        kind = kShSetProperty;
        return true;
    }
    for (size_t i = 0; i < std::size(kControlCommands); ++i) {
        if (command.find(kControlCommands[i]) != std::string::npos) {
            kind = kShFirstControlCommand + int32_t(i);
            return true;
        }
    }
    return false;
}

bool ShParsedRequest::parseQueryText(const std::string& text) {
    if (text.empty()) return true;
    for (const std::string& part : Split(text, '&')) {
        size_t equals = part.find('=');
        if (equals == std::string::npos) continue;
        std::string value = part.substr(equals + 1);
        if (!parseQueryKey(part.substr(0, equals), value.substr(0, value.find('=')))) return false;
    }
    return true;
}

bool ShParsedRequest::parseQueryKey(const std::string& rawKey, const std::string& value) {
    std::string key = Lower(rawKey);
    struct {
        const char* key;
        SearchList** list;
    } const specs[] = {{"query", &query},
                       {"filter", &query},
                       {"database-spec", &databaseSpec},
                       {"playlist-spec", &containerSpec},
                       {"container-spec", &containerSpec},
                       {"playlist-item-spec", &containerItemSpec},
                       {"container-item-spec", &containerItemSpec},
                       {"song-spec", &itemSpec},
                       {"item-spec", &itemSpec}};
    for (const auto& spec : specs) {
        if (key != spec.key) continue;
        SearchList* list = parseExpression(value, 0);
        if (!list) return false;
        if (*spec.list) SearchListRelease(*spec.list);
        *spec.list = list;
        return true;
    }
    std::vector<std::string> values = Split(value, ',');
    if (key == "index") {
        size_t dash = value.find('-');
        std::string first = value.substr(0, dash), second = dash == std::string::npos ? first : value.substr(dash + 1);
        if (!first.empty()) hasIndexStart = true, indexStart = Number(first);
        if (!second.empty()) hasIndexEnd = true, indexEnd = Number(second);
    } else if (key == "session-id") {
        sessionId = Number(values[0]);
    } else if (key == "revision-number") {
        revisionNumber = Number(values[0]);
    } else if (key == "delta") {
        delta = Number(values[0]);
    } else if (key == "meta" || key == "properties") {
        std::vector<std::string>& list = key == "meta" ? meta : properties;
        list.insert(list.end(), values.begin(), values.end());
        hasMeta = hasMeta || key == "meta";
    } else if (key == "type") {
        const char* const names[] = {"container", "music", "photo", "movie"};
        for (const std::string& v : values)
            for (int bit = 0; bit < 4; ++bit)
                if (Lower(v) == names[bit]) typeFilter |= uint16_t(1u << bit);
    } else {
        handleUnknownKey(rawKey, values);
    }
    return true;
}

// ---- query expressions --------------------------------------------------------

SearchList* ShParsedRequest::parseExpression(const std::string& escaped, int depth) {
    std::string text = ShHTTPLines::unescape(escaped);
    size_t quotes = CountQuotes(text);
    if (quotes < 2 || quotes % 2 || depth > kShMaxQueryNesting || NestingDepth(text) > kShMaxQueryNesting)
        return nullptr;
    if (!text.empty() && text[0] == '(' && ClosingParen(text, 0) == text.size() - 1)
        text = text.substr(1, text.size() - 2);
    lastQueryText = text;
    std::vector<std::string> terms;
    std::vector<char> operators;
    if (!Tokenize(text, &terms, &operators)) return nullptr;
    SearchList* result = nullptr;
    for (size_t i = 0; i < terms.size(); ++i) {
        SearchList* term = CountQuotes(terms[i]) > 2 ? parseExpression(terms[i], depth + 1) : parseCriterion(terms[i]);
        if (!term) {
            if (result) SearchListRelease(result);
            return nullptr;
        }
        result = result ? Combine(result, term, operators[i - 1]) : term;
        if (!result) return nullptr;
    }
    return result;
}

SearchList* ShParsedRequest::parseCriterion(const std::string& term) {
    if (term.size() < 2 || term.front() != '\'' || term.back() != '\'' || !ShHooks()) return nullptr;
    std::string inside = term.substr(1, term.size() - 2);
    size_t cut = inside.find(':');
    if (cut == std::string::npos) cut = inside.find('+');
    if (cut == std::string::npos) cut = inside.find('-');
    if (cut == std::string::npos) return nullptr;
    std::string field = inside.substr(0, cut);
    bool negated = !field.empty() && field.back() == '!';
    if (negated) field.pop_back();
    SearchList* node = nullptr;
    if (SearchListCreate(kSearchListOr, &node) != 0) return nullptr;
    if (!ShAppAddQueryTerm(this, field, negated, inside[cut], inside.substr(cut + 1), node)) {
        SearchListRelease(node);
        return nullptr;
    }
    return node;
}

OSStatus ShParsedRequest::addStringCriterion(SearchList* node, uint32_t fieldIndex, bool negated,
                                             const std::string& value) {
    std::string text = value;
    bool prefix = text.size() >= 1 && text.back() == '*' && (text.size() < 2 || text[text.size() - 2] != '\\');
    if (prefix) text.pop_back();
    bool suffix = !text.empty() && text.front() == '*';
    if (suffix) text.erase(0, 1);
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '\'')) ++i;
        plain += text[i];
    }
    uint32_t match = prefix && suffix ? 2 : prefix ? 4 : suffix ? 8 : 1;
    HFSUniStr255 unicode;
    OSStatus err = UTF8ToHFSUniStr255(plain.data(), uint32_t(plain.size()), &unicode);
    if (err) return err;
    return SearchListAddUnicodeTerm(node, match | 0x1000000 | (negated ? kSearchNegate : 0), fieldIndex,
                                    &unicode.length);
}

OSStatus ShParsedRequest::addNumberCriterion(SearchList* node, uint32_t fieldIndex, bool negated, char op,
                                             const std::string& value) {
    if (value.size() > 255 || value.empty()) return supParamErr;
    bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    char* end = nullptr;
    uint64_t number = std::strtoull(value.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    uint32_t comparison = op == ':' ? 1 : op == '+' ? 16 : op == '-' ? 64 : 0;
    if (!comparison) return supParamErr;
    return SearchListAddNumberTerm(node, comparison | (negated ? kSearchNegate : 0), fieldIndex, number);
}

// ---- lookups ------------------------------------------------------------------------

ShAppObject ShParsedRequest::database() {
    return status == kShParseOK && databaseId ? adapter->databaseForKey(databaseId) : nullptr;
}

ShAppObject ShParsedRequest::firstDatabase() { return status == kShParseOK ? adapter->firstDatabase() : nullptr; }

ShAppObject ShParsedRequest::item() {
    ShAppObject db = database();
    return db && itemId && !itemFormat.empty() ? ShAppItemForKey(db, itemId) : nullptr;
}

ShAppObject ShParsedRequest::container() {
    ShAppObject db = database();
    return db ? ShAppContainerForKey(db, containerId) : nullptr;
}

uint64_t ShParsedRequest::requestedFields() {
    return status == kShParseOK && hasMeta ? ShAppFieldBitsForMetaList(meta) : 0;
}

bool ShParsedRequest::isInIndexRange(uint32_t position, uint32_t count) const {
    if (!hasIndexStart && !hasIndexEnd) return true;
    if (!hasIndexStart) return indexEnd >= count || uint64_t(position) + indexEnd >= count;
    return position >= indexStart && (!hasIndexEnd || position <= indexEnd);
}

// ---- access checks --------------------------------------------------------------------

void ShParsedRequest::checkAccess() {
    bool library = kind >= kShServerInfo && kind <= kShItemData;
    if ((library && !adapter->isSharingEnabled()) || (isRemoteControl() && !adapter->isRemoteControlEnabled())) {
        status = kShParseNotImplemented;
        return;
    }
    // With a password, logging out needs it too: otherwise anyone could end
    // another client's session by its id.
    bool exempt = isRemoteControl() || kind == kShServerInfo || kind == kShItemData;
    if (!exempt && passwordRequired && !authenticated) {
        status = kShParseUnauthorized;
        return;
    }
    if (library && adapter->requiresClientValidation() && !checkValidation()) return;
    if (isRemoteControl() && (activeRemote == 0 || activeRemote != adapter->remoteControlId()))
        status = kShParseForbidden;
}

std::string ShParsedRequest::validationPath() const {
    std::vector<std::string> words = Split(target, '/');
    if (target.find("://") != std::string::npos && words.size() >= 2) words.erase(words.begin(), words.begin() + 2);
    std::string path;
    for (size_t i = 1; i < words.size(); ++i) path += "/" + words[i];
    return path.substr(0, 1024);
}

bool ShParsedRequest::checkValidation() {
    if (kind == kShServerInfo || kind == kShLogin || kind == kShLogout || kind == kShContentCodes) return true;
    if (validation.find(ShValidationDigest(validationPath(), accessIndex, requestId)) == std::string::npos) {
        status = kShParseForbidden;
        return false;
    }
    if (kind != kShItemData) return true;
    int32_t verdict = adapter->server()->acceptRequestId(sessionId, requestId);
    if (verdict != kShParseOK) status = verdict;
    return verdict == kShParseOK;
}

namespace {
std::string VariantDigest(const std::string& text) { return ShHTTPLines::md5Hex(text, kHashMD5Sharing); }

const std::vector<std::string>& SeedDigests() {
    static const std::vector<std::string> seeds = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 256; ++i) out.push_back(VariantDigest("Kestro sharing seed " + std::to_string(i)));
        return out;
    }();
    return seeds;
}
}  // namespace

std::string ShValidationDigest(const std::string& path, uint32_t accessIndex, uint32_t requestId) {
    std::string text = path + "Kestro photo sharing validation";
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t byte = (accessIndex >> shift) & 0xFF;
        if (byte) text += SeedDigests()[byte];
    }
    if (requestId) text += std::to_string(requestId);
    return VariantDigest(text);
}
