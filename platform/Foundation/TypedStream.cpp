// The byte layer of sequential archives (see TypedStream.h for the layout).
#include "platform/Foundation/TypedStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

namespace kr::ts {

namespace {

bool isQualifier(char c) {
    return c == 'r' || c == 'n' || c == 'N' || c == 'o' || c == 'O' || c == 'R' || c == 'V';
}

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

class TypeParser {
public:
    explicit TypeParser(std::string_view s) : mS(s) {}

    bool done() const { return mPos >= mS.size(); }

    Type parseOne(int depth) {
        if (depth > kMaxTypeDepth)
            throw FormatError("type string nested too deeply");
        while (mPos < mS.size() && isQualifier(mS[mPos]))
            ++mPos;
        if (mPos >= mS.size())
            throw FormatError("type string ends where a type is expected");
        Type t;
        char c = mS[mPos++];
        t.code = c;
        switch (c) {
        case 'c': case 'C': case 'B':
            t.size = t.align = 1; break;
        case 's': case 'S':
            t.size = t.align = 2; break;
        case 'i': case 'I': case 'l': case 'L': case '!':
            t.size = t.align = 4; break;
        case 'q': case 'Q':
            t.size = t.align = 8; break;
        case 'f':
            t.size = t.align = 4; break;
        case 'd':
            t.size = t.align = 8; break;
        case '*': case '@': case '#': case ':': case '%': case '+':
            t.size = t.align = sizeof(void*); break;
        case '[': parseArray(t, depth); break;
        case '{': parseStruct(t, depth); break;
        default:
            throw FormatError(std::string("unsupported type code '") + printable(c) + "'");
        }
        if (t.code != '[' && t.code != '{')
            t.text = std::string(1, c);
        return t;
    }

private:
    static std::string printable(char c) {
        if (c >= 0x20 && c < 0x7f)
            return std::string(1, c);
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
        return buf;
    }

    void parseArray(Type& t, int depth) {
        uint64_t n = 0;
        size_t digits = 0;
        while (mPos < mS.size() && mS[mPos] >= '0' && mS[mPos] <= '9') {
            n = n * 10 + static_cast<uint64_t>(mS[mPos] - '0');
            if (n > std::numeric_limits<uint32_t>::max())
                throw FormatError("array count too large in type string");
            ++mPos;
            ++digits;
        }
        if (digits == 0)
            throw FormatError("array type without a count");
        t.count = static_cast<uint32_t>(n);
        Type elem = parseOne(depth + 1);
        if (elem.code == '+' || elem.code == '!' || elem.size == 0)
            throw FormatError("unsupported array element type");
        if (mPos >= mS.size() || mS[mPos] != ']')
            throw FormatError("array type not closed");
        ++mPos;
        if (elem.size != 0 && t.count > std::numeric_limits<size_t>::max() / elem.size / 2)
            throw FormatError("array type too large");
        t.size = elem.size * t.count;
        t.align = elem.align;
        t.text = "[" + std::to_string(t.count) + elem.text + "]";
        t.members.push_back(std::move(elem));
    }

    void parseStruct(Type& t, int depth) {
        size_t start = mPos;
        while (mPos < mS.size() && mS[mPos] != '=' && mS[mPos] != '}') {
            char c = mS[mPos];
            if (c == '{' || c == '[' || c == '"')
                throw FormatError("malformed structure name in type string");
            ++mPos;
        }
        if (mPos >= mS.size())
            throw FormatError("structure type not closed");
        t.name = std::string(mS.substr(start, mPos - start));
        if (mS[mPos] == '=') {
            ++mPos;
            while (mPos < mS.size() && mS[mPos] != '}') {
                Type m = parseOne(depth + 1);
                if (m.code == '+' || m.code == '!' || m.size == 0)
                    throw FormatError("unsupported structure member type");
                t.members.push_back(std::move(m));
            }
            if (mPos >= mS.size())
                throw FormatError("structure type not closed");
        }
        ++mPos;  // '}'
        if (t.members.empty())
            throw FormatError("structure type without members");
        size_t off = 0;
        size_t align = 1;
        std::string text = "{" + t.name + "=";
        for (const Type& m : t.members) {
            off = alignUp(off, m.align) + m.size;
            if (m.align > align)
                align = m.align;
            text += m.text;
        }
        t.size = alignUp(off, align);
        t.align = align;
        t.text = text + "}";
    }

    std::string_view mS;
    size_t mPos = 0;
};

}  // namespace

bool Type::isInteger() const {
    switch (code) {
    case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'q': case 'Q':
        return true;
    default:
        return false;
    }
}

bool Type::isSigned() const {
    return code == 'c' || code == 's' || code == 'i' || code == 'l' || code == 'q';
}

std::vector<Type> parseTypes(std::string_view types) {
    TypeParser p(types);
    std::vector<Type> out;
    while (!p.done()) {
        out.push_back(p.parseOne(0));
        if (out.size() > 256)
            throw FormatError("too many types in one type string");
    }
    if (out.empty())
        throw FormatError("empty type string");
    return out;
}

Type parseType(std::string_view type) {
    std::vector<Type> v = parseTypes(type);
    if (v.size() != 1)
        throw FormatError("type string holds more than one type: " + std::string(type));
    return std::move(v.front());
}

// ---------------------------------------------------------------- Writer

Writer::Writer(std::vector<uint8_t>& out) : mOut(out) {
    mOut.reserve(mOut.size() + 256);
    writeByte(static_cast<uint8_t>(kStreamerVersion));
    writeByte(static_cast<uint8_t>(kSignatureLittle.size()));
    writeRaw(kSignatureLittle.data(), kSignatureLittle.size());
    writeSigned(kSystemVersion);
}

void Writer::writeRaw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    mOut.insert(mOut.end(), b, b + n);
}

namespace {
void putLE(std::vector<uint8_t>& out, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

void Writer::writeSigned(int64_t v) {
    if (v >= kFirstReference && v <= 127) {
        mOut.push_back(static_cast<uint8_t>(static_cast<int8_t>(v)));
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
        writeTag(kTagInteger2);
        putLE(mOut, static_cast<uint64_t>(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        writeTag(kTagInteger4);
        putLE(mOut, static_cast<uint64_t>(v), 4);
    } else {
        writeTag(kTagInteger8);
        putLE(mOut, static_cast<uint64_t>(v), 8);
    }
}

void Writer::writeUnsigned(uint64_t v) {
    // Only forms that read back the same whether the reader takes them as
    // signed or unsigned: 0..127 in the head, 16-bit up to 32767, 32-bit
    // up to 0xffffffff.
    if (v <= 127) {
        mOut.push_back(static_cast<uint8_t>(v));
    } else if (v <= 32767) {
        writeTag(kTagInteger2);
        putLE(mOut, v, 2);
    } else if (v <= 0xffffffffu) {
        writeTag(kTagInteger4);
        putLE(mOut, v, 4);
    } else {
        writeTag(kTagInteger8);
        putLE(mOut, v, 8);
    }
}

void Writer::writeFloat(float v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 2147483648.0f &&
        !(v == 0.0f && std::signbit(v))) {
        writeSigned(static_cast<int64_t>(v));
        return;
    }
    writeTag(kTagFloat);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putLE(mOut, bits, 4);
}

void Writer::writeDouble(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 2147483648.0 &&
        !(v == 0.0 && std::signbit(v))) {
        writeSigned(static_cast<int64_t>(v));
        return;
    }
    writeTag(kTagFloat);
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putLE(mOut, bits, 8);
}

void Writer::writeUnsharedString(const void* bytes, size_t length) {
    if (bytes == nullptr) {
        writeTag(kTagNil);
        return;
    }
    writeUnsigned(length);
    writeRaw(bytes, length);
}

void Writer::writeSharedString(std::string_view s) {
    auto it = mShared.find(s);
    if (it != mShared.end()) {
        writeReference(it->second);
        return;
    }
    uint32_t index = static_cast<uint32_t>(mShared.size());
    mShared.emplace(std::string(s), index);
    writeTag(kTagNew);
    writeUnsharedString(s.data() ? s.data() : "", s.size());
}

void Writer::writeReference(uint32_t index) {
    writeSigned(static_cast<int64_t>(index) + kFirstReference);
}

void Writer::writeCString(const char* s) {
    if (s == nullptr) {
        writeTag(kTagNil);
        return;
    }
    std::string_view key(s);
    auto it = mCStrings.find(key);
    if (it != mCStrings.end()) {
        writeReference(it->second);
        return;
    }
    uint32_t number = takeObjectNumber();
    mCStrings.emplace(std::string(key), number);
    writeTag(kTagNew);
    writeSharedString(key);
}

Writer::Mark Writer::mark() const {
    return Mark{mOut.size(), static_cast<uint32_t>(mShared.size()), mNextObject};
}

void Writer::rewind(const Mark& m) {
    if (mOut.size() > m.size)
        mOut.resize(m.size);
    for (auto it = mShared.begin(); it != mShared.end();)
        it = it->second >= m.shared ? mShared.erase(it) : std::next(it);
    for (auto it = mCStrings.begin(); it != mCStrings.end();)
        it = it->second >= m.nextObject ? mCStrings.erase(it) : std::next(it);
    mNextObject = m.nextObject;
}

// ---------------------------------------------------------------- Reader

Reader::Reader(const uint8_t* data, size_t length) : mData(data), mLen(data ? length : 0) {
    if (mLen < 2)
        throw FormatError("archive too short for its header");
    mStreamerVersion = mData[0];
    size_t sigLen = mData[1];
    mPos = 2;
    if (mStreamerVersion != kStreamerVersion)
        throw FormatError("unsupported archive streamer version " + std::to_string(mStreamerVersion));
    if (sigLen != kSignatureLittle.size())
        throw FormatError("archive signature has the wrong length");
    const uint8_t* sig = readRaw(sigLen);
    std::string_view sv(reinterpret_cast<const char*>(sig), sigLen);
    if (sv == kSignatureLittle)
        mBig = false;
    else if (sv == kSignatureBig)
        mBig = true;
    else
        throw FormatError("not a typed-stream archive (bad signature)");
    int64_t sys = readInteger(false);
    mSystemVersion = static_cast<int>(sys);
}

int8_t Reader::peekHead() const {
    if (mPos >= mLen)
        throw FormatError("archive truncated: unexpected end of data");
    return static_cast<int8_t>(mData[mPos]);
}

int8_t Reader::readHead() {
    int8_t h = peekHead();
    ++mPos;
    return h;
}

uint8_t Reader::readByte() { return static_cast<uint8_t>(readHead()); }

const uint8_t* Reader::readRaw(size_t n) {
    if (n > mLen - mPos)
        throw FormatError("archive truncated: " + std::to_string(n) + " bytes needed, " +
                          std::to_string(mLen - mPos) + " left");
    const uint8_t* p = mData + mPos;
    mPos += n;
    return p;
}

uint64_t Reader::readLE(size_t n) {
    const uint8_t* p = readRaw(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t k = mBig ? i : n - 1 - i;
        v = (v << 8) | p[k];
    }
    return v;
}

int64_t Reader::readIntegerAfterHead(int8_t head, bool isUnsigned) {
    if (!isTag(head))
        return isUnsigned ? static_cast<int64_t>(static_cast<uint8_t>(head)) : head;
    switch (head) {
    case kTagInteger2: {
        uint64_t v = readLE(2);
        return isUnsigned ? static_cast<int64_t>(v) : static_cast<int16_t>(v);
    }
    case kTagInteger4: {
        uint64_t v = readLE(4);
        return isUnsigned ? static_cast<int64_t>(v) : static_cast<int32_t>(v);
    }
    case kTagInteger8:
        return static_cast<int64_t>(readLE(8));
    default:
        throw FormatError("malformed archive: tag " + std::to_string(head) + " where an integer is expected");
    }
}

int64_t Reader::readIntegerOfWidth(int bytes, bool isUnsigned) {
    int8_t head = readHead();
    int64_t v = readIntegerAfterHead(head, isUnsigned);
    if (bytes >= 8)
        return v;
    // Accept a value that fits the width as either signed or unsigned.
    const int64_t lo = -(int64_t(1) << (bytes * 8 - 1));
    const int64_t hi = (int64_t(1) << (bytes * 8)) - 1;
    if (v < lo || v > hi)
        throw FormatError("malformed archive: integer " + std::to_string(v) + " too large for its type");
    return v;
}

float Reader::readFloat() {
    int8_t head = readHead();
    if (head == kTagFloat) {
        uint32_t bits = static_cast<uint32_t>(readLE(4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    return static_cast<float>(readIntegerAfterHead(head, false));
}

double Reader::readDouble() {
    int8_t head = readHead();
    if (head == kTagFloat) {
        uint64_t bits = readLE(8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    return static_cast<double>(readIntegerAfterHead(head, false));
}

const uint8_t* Reader::readUnsharedString(size_t* length) {
    return readUnsharedStringAfterHead(readHead(), length);
}

const uint8_t* Reader::readUnsharedStringAfterHead(int8_t head, size_t* length) {
    if (head == kTagNil) {
        *length = 0;
        return nullptr;
    }
    int64_t n = readIntegerAfterHead(head, true);
    if (n < 0 || static_cast<uint64_t>(n) > remaining())
        throw FormatError("archive truncated: string of " + std::to_string(n) + " bytes, " +
                          std::to_string(remaining()) + " left");
    *length = static_cast<size_t>(n);
    // A zero-length string still answers a non-null pointer.
    return readRaw(*length);
}

const std::string* Reader::readSharedString() { return readSharedStringAfterHead(readHead()); }

const std::string* Reader::readSharedStringAfterHead(int8_t head) {
    if (head == kTagNil)
        return nullptr;
    if (head == kTagNew) {
        size_t n = 0;
        const uint8_t* p = readUnsharedString(&n);
        if (p == nullptr)
            throw FormatError("malformed archive: nil inside a shared string");
        mShared.emplace_back(reinterpret_cast<const char*>(p), n);
        return &mShared.back();
    }
    uint32_t index = readReferenceAfterHead(head);
    if (index >= mShared.size())
        throw FormatError("malformed archive: shared string reference " + std::to_string(index) +
                          " out of range");
    return &mShared[index];
}

uint32_t Reader::readReferenceAfterHead(int8_t head) {
    if (head == kTagNew || head == kTagNil || head == kTagEndOfObject || head == kTagFloat)
        throw FormatError("malformed archive: tag where a reference is expected");
    int64_t v = readIntegerAfterHead(head, false);
    // Compared before the subtraction, so a number near the 64-bit limit cannot overflow it.
    if (v < kFirstReference || v > INT32_MAX + int64_t(kFirstReference))
        throw FormatError("malformed archive: bad reference number");
    return static_cast<uint32_t>(v - kFirstReference);
}

}  // namespace kr::ts
