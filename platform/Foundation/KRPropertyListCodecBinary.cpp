// Binary property lists ("bplist00"): the writer, and the reader of the
// object table.
#include "platform/Foundation/KRPropertyListCodecPrivate.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kr::plist {

using namespace detail;

namespace detail {

BinaryOut::BinaryOut(size_t objects)
    : mCount(objects), mRefSize(objects <= 0xFF ? 1 : objects <= 0xFFFF ? 2 : objects <= 0xFFFFFFFFull ? 4 : 8) {
    mOffsets.reserve(objects);
    mOut.reserve(64 + objects * 16);
    mOut = "bplist00";
}

size_t BinaryOut::place() {
    mOffsets.push_back(mOut.size());
    return mOffsets.size() - 1;
}

void BinaryOut::putBE(uint64_t v, int size) {
    char bytes[8];
    for (int i = 0; i < size; ++i) bytes[i] = char((v >> (8 * (size - 1 - i))) & 0xFF);
    mOut.append(bytes, size_t(size));
}

void BinaryOut::putMarker(uint8_t type, uint64_t count) {
    if (count < 15) {
        mOut += char(type | count);
    } else {
        mOut += char(type | 0x0F);
        putUnsigned(count);
    }
}

void BinaryOut::putUnsigned(uint64_t v) {
    if (v <= 0xFF) { mOut += char(0x10); putBE(v, 1); }
    else if (v <= 0xFFFF) { mOut += char(0x11); putBE(v, 2); }
    else if (v <= 0xFFFFFFFFull) { mOut += char(0x12); putBE(v, 4); }
    else { mOut += char(0x13); putBE(v, 8); }
}

void BinaryOut::putBool(bool v) { mOut += char(v ? 0x09 : 0x08); }

void BinaryOut::putInteger(int64_t v, bool isUnsigned) {
    if (isUnsigned) { mOut += char(0x14); putBE(0, 8); putBE(uint64_t(v), 8); }
    else if (v < 0) { mOut += char(0x13); putBE(uint64_t(v), 8); }
    else putUnsigned(uint64_t(v));
}

void BinaryOut::putReal(double v, bool singlePrecision) {
    if (singlePrecision) {
        float f = static_cast<float>(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        mOut += char(0x22);
        putBE(bits, 4);
    } else {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        mOut += char(0x23);
        putBE(bits, 8);
    }
}

void BinaryOut::putDate(double secondsSince2001) {
    uint64_t bits;
    std::memcpy(&bits, &secondsSince2001, 8);
    mOut += char(0x33);
    putBE(bits, 8);
}

void BinaryOut::putString(const std::u16string& s) {
    if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; })) {
        putMarker(0x50, s.size());
        const size_t at = mOut.size();
        mOut.resize(at + s.size());
        std::transform(s.begin(), s.end(), mOut.begin() + std::ptrdiff_t(at), [](char16_t c) { return char(c); });
    } else {
        putMarker(0x60, s.size());
        mOut.reserve(mOut.size() + 2 * s.size());
        for (char16_t c : s) { mOut += char(c >> 8); mOut += char(c & 0xFF); }
    }
}

void BinaryOut::putData(const char* bytes, size_t length) {
    putMarker(0x40, length);
    mOut.append(bytes, length);
}

void BinaryOut::putUID(uint64_t v) {
    const int size = v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : 4;
    mOut += char(0x80 | (size - 1));
    putBE(v, size);
}

size_t BinaryOut::putContainer(uint8_t type, size_t count, size_t refs) {
    putMarker(type, count);
    const size_t at = mOut.size();
    mOut.append(refs * size_t(mRefSize), '\0');
    return at;
}

void BinaryOut::setRef(size_t slots, size_t i, uint64_t index) {
    char* p = &mOut[slots + i * size_t(mRefSize)];
    for (int b = 0; b < mRefSize; ++b) p[b] = char((index >> (8 * (mRefSize - 1 - b))) & 0xFF);
}

std::string BinaryOut::finish() {
    const uint64_t tableOffset = mOut.size();
    const int offsetSize = tableOffset <= 0xFF ? 1 : tableOffset <= 0xFFFF ? 2 : tableOffset <= 0xFFFFFFFFull ? 4 : 8;
    mOut.reserve(mOut.size() + mOffsets.size() * size_t(offsetSize) + 32);
    for (uint64_t off : mOffsets) putBE(off, offsetSize);
    mOut.append(6, '\0');
    mOut += char(offsetSize);
    mOut += char(mRefSize);
    putBE(mCount, 8);
    putBE(0, 8);
    putBE(tableOffset, 8);
    return std::move(mOut);
}

}  // namespace detail

namespace {

// ---- Binary writer -----------------------------------------------------------

// A keyed archive's object reference: a dictionary holding only "CF$UID"
// with an integer of at most 32 bits (the form the reader gives UIDs).
bool isUID(const Node& n) {
    if (n.kind != Kind::Dictionary || n.dictionary.size() != 1 || n.dictionary[0].first != u"CF$UID") return false;
    const Node& v = n.dictionary[0].second;
    return v.kind == Kind::Integer && !v.isUnsigned && v.integer >= 0 && v.integer <= 0xFFFFFFFFll;
}

size_t countObjects(const Node& n) {
    size_t c = 1;
    if (isUID(n)) return c;
    if (n.kind == Kind::Array) for (const Node& e : n.array) c += countObjects(e);
    if (n.kind == Kind::Dictionary) for (const auto& kv : n.dictionary) c += 1 + countObjects(kv.second);
    return c;
}

void encode(BinaryOut& out, const Node& n) {
    out.place();
    if (isUID(n)) {
        out.putUID(uint64_t(n.dictionary[0].second.integer));
        return;
    }
    switch (n.kind) {
    case Kind::Boolean: out.putBool(n.boolean); break;
    case Kind::Integer: out.putInteger(n.integer, n.isUnsigned); break;
    case Kind::Real: out.putReal(n.real, n.singlePrecision); break;
    case Kind::Date: out.putDate(n.real); break;
    case Kind::String: out.putString(n.string); break;
    case Kind::Data: out.putData(n.data.data(), n.data.size()); break;
    case Kind::Array: {
        const size_t slots = out.putContainer(kBinaryArray, n.array.size(), n.array.size());
        for (size_t i = 0; i < n.array.size(); ++i) {
            out.setRef(slots, i, out.next());
            encode(out, n.array[i]);
        }
        break;
    }
    case Kind::Dictionary: {
        const size_t count = n.dictionary.size();
        const size_t slots = out.putContainer(kBinaryDictionary, count, 2 * count);
        for (size_t i = 0; i < count; ++i) {
            out.setRef(slots, i, out.place());
            out.putString(n.dictionary[i].first);
            out.setRef(slots, count + i, out.next());
            encode(out, n.dictionary[i].second);
        }
        break;
    }
    }
}

// ---- Binary reader -----------------------------------------------------------
//
// A binary list is an object table: containers name their members by index,
// so one object may stand at many places of the tree it expands to. Before
// building anything the reader sizes that tree, visiting each object once,
// and refuses a list whose tree would outgrow what its distinct objects
// justify (a small file naming one large object a million times). A caller
// that shares objects reads the table instead, each object once; what it
// still copies at every reference (containers, or nothing) is sized the same
// way.

// The expanded tree may take at most kExpansionFloor plus kExpansionFactor
// times the bytes of the list's distinct objects, and hold at most
// kMaxExpandedNodes values. Sizing keeps eight bytes per object of the table.
constexpr uint64_t kExpansionFloor = uint64_t(32) << 20;
constexpr uint64_t kExpansionFactor = 8;
constexpr uint64_t kMaxExpandedNodes = uint64_t(1) << 22;
constexpr uint64_t kNodeBytes = sizeof(Node);

// Sizes saturate below the two marks of objects not sized yet or being sized.
constexpr uint64_t kUnsized = UINT64_MAX, kSizing = UINT64_MAX - 1, kMostBytes = UINT64_MAX - 2;
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > kMostBytes - b ? kMostBytes : a + b; }

// What the reader's caller copies at each reference to an object.
enum class Copies { Everything, Containers, Nothing };

class BinaryReader {
public:
    BinaryReader(const uint8_t* p, size_t n, Copies copies) : mData(p), mLength(n), mCopies(copies) {}

    bool run(Node& out, std::string& error) {
        return finish(readTrailer() && checkExpansion() && readObject(mTop, out, 0), error);
    }

    bool run(ObjectTable& out, std::string& error) {
        return finish(readTrailer() && checkExpansion() && readTable(out), error);
    }

private:
    // An object's marker, where its contents start and its element count
    // (data, strings and containers).
    struct Header {
        uint8_t type = 0, info = 0;
        uint64_t at = 0, count = 0, refs = 0;
    };

    const uint8_t* mData;
    size_t mLength;
    Copies mCopies;
    int mOffsetSize = 0;
    int mRefSize = 0;
    uint64_t mCount = 0;
    uint64_t mTop = 0;
    uint64_t mTableOffset = 0;
    std::vector<uint64_t> mExpanded;  // per object: the bytes it expands to, kUnsized or kSizing
    uint64_t mNodes = 0;               // values built so far
    uint64_t mDistinctBytes = 0;
    uint64_t mMemberRefs = 0;          // member references of the objects sized so far
    std::string mError;

    bool setError(const std::string& msg) { if (mError.empty()) mError = msg; return false; }

    bool finish(bool ok, std::string& error) {
        if (!ok) error = mError.empty() ? "malformed binary property list" : mError;
        return ok;
    }

    uint64_t be(uint64_t at, int size) const {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | mData[at + uint64_t(i)];
        return v;
    }

    bool readTrailer() {
        if (mLength < 8 + 1 + 32 || !looksLikeBinary(mData, mLength)) return setError("not a binary property list");
        size_t t = mLength - 32;
        mOffsetSize = mData[t + 6];
        mRefSize = mData[t + 7];
        mCount = be(t + 8, 8);
        mTop = be(t + 16, 8);
        mTableOffset = be(t + 24, 8);
        if (mOffsetSize < 1 || mOffsetSize > 8 || mRefSize < 1 || mRefSize > 8)
            return setError("bad integer sizes in trailer");
        if (mCount == 0 || mTop >= mCount) return setError("bad object count in trailer");
        if (mTableOffset < 9 || mTableOffset > t) return setError("bad offset table position");
        if (mCount > (t - mTableOffset) / uint64_t(mOffsetSize)) return setError("offset table overruns the file");
        if (mRefSize < 8 && mCount > (uint64_t(1) << (8 * mRefSize))) return setError("object references too small");
        mExpanded.assign(static_cast<size_t>(mCount), kUnsized);
        return true;
    }

    // Bytes of the object region: [8, mTableOffset).
    bool need(uint64_t at, uint64_t n) const { return at <= mTableOffset && n <= mTableOffset - at; }

    bool readCount(uint64_t& at, uint8_t info, uint64_t& count) {
        if (info != 0x0F) { count = info; return true; }
        if (!need(at, 1)) return setError("truncated object");
        uint8_t m = mData[at];
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return setError("bad length marker");
        int size = 1 << (m & 0x0F);
        if (!need(at + 1, uint64_t(size))) return setError("truncated object");
        count = be(at + 1, size);
        at += 1 + uint64_t(size);
        return true;
    }

    // Reads object `index`'s marker and count, checking that its contents
    // (bytes, or member references) lie inside the object region.
    bool readHeader(uint64_t index, Header& h) {
        if (index >= mCount) return setError("object reference out of range");
        uint64_t at = be(mTableOffset + index * uint64_t(mOffsetSize), mOffsetSize);
        if (at < 8 || at >= mTableOffset) return setError("object offset out of range");
        h.type = mData[at] >> 4;
        h.info = mData[at] & 0x0F;
        ++at;
        bool counted = h.type == 0x4 || h.type == 0x5 || h.type == 0x6 || h.type == 0xA || h.type == 0xD;
        if (counted && !readCount(at, h.info, h.count)) return false;
        h.at = at;
        if ((h.type == 0x4 || h.type == 0x5) && !need(at, h.count)) return setError("truncated data or string");
        if (h.type == 0x6 && (h.count > mTableOffset / 2 || !need(at, h.count * 2))) return setError("truncated string");
        if (h.type == 0xA || h.type == 0xD) {
            if (h.count > mTableOffset) return setError("container overruns the file");
            h.refs = h.type == 0xD ? 2 * h.count : h.count;
            if (h.refs > mTableOffset / uint64_t(mRefSize) || !need(at, h.refs * uint64_t(mRefSize)))
                return setError("container overruns the file");
        }
        return true;
    }

    uint64_t memberRef(const Header& h, uint64_t i) const { return be(h.at + i * uint64_t(mRefSize), mRefSize); }

    // Bytes the object itself takes once read, its members aside.
    static uint64_t ownBytes(const Header& h) {
        uint64_t payload = h.type == 0x4 ? h.count : (h.type == 0x5 || h.type == 0x6) ? 2 * h.count : 0;
        return kNodeBytes + payload;
    }

    static bool isContainer(const Header& h) { return h.type == 0xA || h.type == 0xD; }

    // Bytes one reference to the object adds to what the caller builds, its
    // members aside: a shared leaf costs a value that names it.
    uint64_t referenceBytes(const Header& h) const {
        return mCopies == Copies::Containers && !isContainer(h) ? kNodeBytes : ownBytes(h);
    }

    // Sizes object `index` and everything below it, each object once; also
    // finds cycles, which the tree builder then never meets.
    bool measure(uint64_t index, int depth) {
        if (index >= mCount) return setError("object reference out of range");
        if (mExpanded[index] == kSizing) return setError("property list refers to itself");
        if (mExpanded[index] != kUnsized) return true;
        if (depth > kMaxDepth) return setError("property list nested too deeply");
        Header h;
        if (!readHeader(index, h)) return false;
        // Containers that share their bytes could name members without end;
        // a list may hold at most twice the references it has room for.
        mMemberRefs += h.refs;
        if (mMemberRefs > 2 * (mTableOffset / uint64_t(mRefSize))) return setError("objects of the property list overlap");
        uint64_t total = referenceBytes(h);
        mExpanded[index] = kSizing;
        for (uint64_t i = 0; i < h.refs; ++i) {
            uint64_t member = memberRef(h, i);
            if (!measure(member, depth + 1)) return false;
            total = saturatingAdd(total, mExpanded[member]);
        }
        mExpanded[index] = total;
        mDistinctBytes = saturatingAdd(mDistinctBytes, ownBytes(h));
        return true;
    }

    bool checkExpansion() {
        if (!measure(mTop, 0)) return false;
        if (mCopies == Copies::Nothing) return true;
        const uint64_t tree = mExpanded[mTop];
        // Every value copied then costs kNodeBytes, so this counts them.
        if (mCopies == Copies::Containers && tree / kNodeBytes > kMaxExpandedNodes)
            return setError("property list too large when expanded");
        const uint64_t limit = saturatingAdd(kExpansionFloor, kExpansionFactor * std::min(mDistinctBytes, UINT64_MAX / 16));
        if (tree > limit)
            return setError("property list refers to its objects so often that it would expand to " +
                            std::to_string(tree >> 20) + " MB (at most " + std::to_string(limit >> 20) +
                            " MB allowed)");
        return true;
    }

    bool readObject(uint64_t index, Node& out, int depth) {
        if (depth > kMaxDepth) return setError("property list nested too deeply");
        if (++mNodes > kMaxExpandedNodes) return setError("property list too large when expanded");
        Header h;
        if (!readHeader(index, h)) return false;
        if (h.type == 0xA) return readArray(h, out, depth);
        if (h.type == 0xD) return readDictionary(h, out, depth);
        return readLeaf(h, out);
    }

    // Any object but a container.
    bool readLeaf(const Header& h, Node& out) {
        switch (h.type) {
        case 0x0: return readSimple(h, out);
        case 0x1: return readInteger(h, out);
        case 0x2: return readReal(h, out);
        case 0x3: {
            if (h.info != 3 || !need(h.at, 8)) return setError("bad date");
            out = Node::makeDate(readDouble(h.at));
            return true;
        }
        case 0x4:
            out = Node::makeData(std::string(reinterpret_cast<const char*>(mData + h.at), static_cast<size_t>(h.count)));
            return true;
        case 0x5:
        case 0x6: return readString(h, out);
        case 0x8: {
            // Keyed-archive object reference: kept in the platform's XML shape.
            int size = h.info + 1;
            if (size > 8 || !need(h.at, uint64_t(size))) return setError("bad UID");
            out = Node::makeDictionary();
            out.dictionary.emplace_back(u"CF$UID", Node::makeUInt(be(h.at, size)));
            return true;
        }
        default: return setError("unknown object type");
        }
    }

    bool readSimple(const Header& h, Node& out) {
        if (h.info != 0x8 && h.info != 0x9) return setError("unsupported simple object");
        out = Node::makeBool(h.info == 0x9);
        return true;
    }

    bool readInteger(const Header& h, Node& out) {
        if (h.info > 4) return setError("bad integer size");
        int size = 1 << h.info;
        if (!need(h.at, uint64_t(size))) return setError("truncated integer");
        if (size <= 8) { out = Node::makeInt(static_cast<int64_t>(be(h.at, size))); return true; }
        uint64_t high = be(h.at, 8), low = be(h.at + 8, 8);
        if (high == 0) { out = Node::makeUInt(low); return true; }
        if (high == ~uint64_t(0) && (low >> 63)) { out = Node::makeInt(static_cast<int64_t>(low)); return true; }
        return setError("integer out of range");
    }

    double readDouble(uint64_t at) const {
        uint64_t bits = be(at, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    bool readReal(const Header& h, Node& out) {
        if (h.info == 2 && need(h.at, 4)) {
            uint32_t bits = uint32_t(be(h.at, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            out = Node::makeReal(f);
            out.singlePrecision = true;
            return true;
        }
        if (h.info == 3 && need(h.at, 8)) { out = Node::makeReal(readDouble(h.at)); return true; }
        return setError(h.info == 2 || h.info == 3 ? "truncated real" : "bad real size");
    }

    bool readString(const Header& h, Node& out) {
        std::u16string s;
        s.reserve(static_cast<size_t>(h.count));
        if (h.type == 0x5) {
            for (uint64_t i = 0; i < h.count; ++i) s += char16_t(mData[h.at + i]);  // ASCII (Latin-1 tolerated)
        } else {
            for (uint64_t i = 0; i < h.count; ++i) s += char16_t(be(h.at + 2 * i, 2));
        }
        out = Node::makeString(std::move(s));
        return true;
    }

    bool readArray(const Header& h, Node& out, int depth) {
        out = Node::makeArray();
        out.array.resize(static_cast<size_t>(h.count));
        for (uint64_t i = 0; i < h.count; ++i)
            if (!readObject(memberRef(h, i), out.array[i], depth + 1)) return false;
        return true;
    }

    bool readDictionary(const Header& h, Node& out, int depth) {
        out = Node::makeDictionary();
        out.dictionary.reserve(static_cast<size_t>(h.count));
        KeyIndex keys;
        for (uint64_t i = 0; i < h.count; ++i) {
            Node key, value;
            if (!readObject(memberRef(h, i), key, depth + 1)) return false;
            if (key.kind != Kind::String) return setError("dictionary key is not a string");
            if (!readObject(memberRef(h, h.count + i), value, depth + 1)) return false;
            setEntry(out, keys, std::move(key.string), std::move(value));
        }
        return true;
    }

    // The objects the top one reaches, each once, numbered in file order.
    // Sizing is done, so mExpanded now gives each its place in the table.
    bool readTable(ObjectTable& out) {
        uint64_t places = 0, refs = 0;
        for (uint64_t i = 0; i < mCount; ++i) {
            Header h;
            if (mExpanded[i] == kUnsized) continue;
            if (!readHeader(i, h)) return false;
            refs += h.refs;  // at most twice what the file has room for
            mExpanded[i] = places++;
        }
        out.objects.assign(static_cast<size_t>(places), {});
        out.refs.clear();
        out.refs.reserve(static_cast<size_t>(refs));
        for (uint64_t i = 0; i < mCount; ++i)
            if (mExpanded[i] != kUnsized && !readTableObject(i, out.objects[mExpanded[i]], out.refs)) return false;
        out.top = mExpanded[mTop];
        return true;
    }

    bool readTableObject(uint64_t index, ObjectTable::Object& object, std::vector<uint64_t>& refs) {
        Header h;
        if (!readHeader(index, h)) return false;
        if (!isContainer(h)) return readLeaf(h, object.value);
        object.container = true;
        object.value = h.type == 0xA ? Node::makeArray() : Node::makeDictionary();
        object.firstRef = refs.size();
        object.refCount = h.refs;
        for (uint64_t i = 0; i < h.refs; ++i) {
            uint64_t member = memberRef(h, i);
            Header key;
            if (h.type == 0xD && i < h.count && (!readHeader(member, key) || (key.type != 0x5 && key.type != 0x6)))
                return setError("dictionary key is not a string");
            refs.push_back(mExpanded[member]);
        }
        return true;
    }
};

}  // namespace

bool parseBinary(const void* bytes, size_t length, Node& out, std::string& error) {
    BinaryReader reader(static_cast<const uint8_t*>(bytes), length, Copies::Everything);
    return reader.run(out, error);
}

bool parseBinaryTable(const void* bytes, size_t length, Sharing sharing, ObjectTable& out, std::string& error) {
    BinaryReader reader(static_cast<const uint8_t*>(bytes), length,
                        sharing == Sharing::Everything ? Copies::Nothing : Copies::Containers);
    return reader.run(out, error);
}

bool writeBinary(const Node& root, std::string& out, std::string& error) {
    BinaryOut writer(countObjects(root));
    encode(writer, root);
    out = writer.finish();
    return true;
}

}  // namespace kr::plist
