// Tagged content: bytes written against hand-laid layouts, python-built trees
// read back, gzip form checked by an independent inflater.
#include "Sharing/DMAP/ShContentCodes.h"
#include "support/Gzip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(ShContentBuffer& buffer) {
    std::vector<uint8_t> out(buffer.size());
    EXPECT_EQ(buffer.copyContents(out.data(), uint32_t(out.size())), 0);
    return out;
}

// Bytes made by python's struct module from the layout (code, >I length, value).
std::vector<uint8_t> Python(const std::string& expression) {
    std::string command = "python3 -c \"import struct,sys\ndef i(c,v): return c.encode()+struct.pack('>I',len(v))+v\n"
                          "sys.stdout.buffer.write(" + expression + ")\"";
    std::vector<uint8_t> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    int c;
    while ((c = fgetc(p)) != EOF) out.push_back(uint8_t(c));
    pclose(p);
    return out;
}

ShContentBuffer* Reader(const std::vector<uint8_t>& bytes) {
    void* copy = std::malloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    return new ShContentBuffer(copy, uint32_t(bytes.size()), false);
}

TEST(ShContentBufferTest, StatusItemAndEmptyContainerBytes) {
    ShContentBuffer buffer;
    ASSERT_EQ(buffer.addInt32(FourCC("mstt"), 200), 0);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0x6D, 0x73, 0x74, 0x74, 0, 0, 0, 4, 0, 0, 0, 0xC8}));
    ShContentBuffer empty;
    uint32_t start = empty.size();
    ASSERT_EQ(empty.addItemHeader(FourCC("mlcl"), 0), 0);
    ASSERT_EQ(empty.patchInt32(start + 4, empty.size() - start - 8), 0);
    EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{'m', 'l', 'c', 'l', 0, 0, 0, 0}));
}

TEST(ShContentBufferTest, WritersMatchPythonLayout) {
    ShContentBuffer buffer;
    buffer.addItemHeader(FourCC("msrv"), 0);
    buffer.addInt8(FourCC("msau"), 2);
    buffer.addInt16(FourCC("mcty"), 12);
    buffer.addInt64(FourCC("pifs"), 0x0102030405060708ull);
    buffer.addString(FourCC("minm"), "Caf\xC3\xA9");
    buffer.addString(FourCC("pcmt"), nullptr);
    HFSUniStr255 name;
    ASSERT_EQ(CStringToHFSUniStr255("dmap.itemid", &name), 0);
    buffer.addUnicodeString(FourCC("mcna"), &name);
    buffer.addBytes(FourCC("pfdt"), "\x01\x02\x03", 3);
    buffer.appendInt32(0xDEADBEEF);
    buffer.patchInt32(4, buffer.size() - 8);
    EXPECT_EQ(Bytes(buffer),
              Python("i('msrv', i('msau',b'\\x02')+i('mcty',struct.pack('>H',12))+i('pifs',struct.pack('>Q',0x0102030405060708))"
                     "+i('minm','Caf\\u00e9'.encode())+i('pcmt',b'')+i('mcna',b'dmap.itemid')+i('pfdt',b'\\x01\\x02\\x03')"
                     "+struct.pack('>I',0xDEADBEEF))"));
}

TEST(ShContentBufferTest, ReadEdgeCases) {
    std::unique_ptr<ShContentBuffer> buffer(Reader({0xAB, 0xCD, 0x01, 0x02, 0x03}));
    uint32_t value32 = 7;
    EXPECT_EQ(buffer->readInteger(3, &value32), 0u);  // no such width
    EXPECT_EQ(value32, 0u);
    EXPECT_EQ(buffer->position(), 0u);
    uint16_t value16 = 0;
    EXPECT_EQ(buffer->readInteger(4, &value16), 0u);  // too wide for the 16-bit form
    uint64_t value64 = 0;
    EXPECT_EQ(buffer->readInteger(2, &value64), 2u);
    EXPECT_EQ(value64, 0xABCDu);
    buffer->skip(1);
    // Two bytes remain: they land in the high half, the position moves by 4.
    EXPECT_EQ(buffer->readInt32(), 0x02030000u);
    EXPECT_EQ(buffer->position(), 7u);
    EXPECT_EQ(buffer->readBytes(1), nullptr);
    EXPECT_EQ(buffer->position(), 7u);
    EXPECT_EQ(buffer->readInt64(), 0u);  // past the end: zeros, never a fault
}

TEST(ShContentBufferTest, CopyContentsNeedsRoomForEverything) {
    ShContentBuffer buffer;
    buffer.addInt32(FourCC("mstt"), 200);
    std::vector<uint8_t> out(11, 0x55);
    EXPECT_EQ(buffer.copyContents(out.data(), 11), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(11, 0x55));
    EXPECT_EQ(buffer.copyContents(nullptr, 100), -50);
    EXPECT_EQ(buffer.setContents(nullptr, 1), -50);
}

TEST(ShContentBufferTest, PythonTreeReadsItemByItem) {
    std::unique_ptr<ShContentBuffer> buffer(Reader(Python(
        "i('adbs', i('mstt',struct.pack('>I',200))+i('mlcl', i('mlit', i('miid',struct.pack('>I',41))"
        "+i('minm',b'IMG')+i('plsz',struct.pack('>Q',1<<40)))))")));
    uint32_t code = 0, length = 0;
    ASSERT_TRUE(buffer->readItemHeader(buffer->size(), &code, &length));
    EXPECT_EQ(code, FourCC("adbs"));
    uint64_t outerEnd = buffer->position() + length;
    ASSERT_TRUE(buffer->readItemHeader(outerEnd, &code, &length));
    uint32_t status = 0;
    EXPECT_EQ(buffer->readInteger(length, &status), 4u);
    EXPECT_EQ(status, 200u);
    ASSERT_TRUE(buffer->readItemHeader(outerEnd, &code, &length));  // mlcl
    ASSERT_TRUE(buffer->readItemHeader(outerEnd, &code, &length));  // mlit
    uint64_t itemEnd = buffer->position() + length;
    ASSERT_TRUE(buffer->readItemHeader(itemEnd, &code, &length));
    EXPECT_EQ(buffer->readInt32(), 41u);
    ASSERT_TRUE(buffer->readItemHeader(itemEnd, &code, &length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->readBytes(length)), length), "IMG");
    ASSERT_TRUE(buffer->readItemHeader(itemEnd, &code, &length));
    uint64_t big = 0;
    EXPECT_EQ(buffer->readInteger(length, &big), 8u);
    EXPECT_EQ(big, uint64_t(1) << 40);
    EXPECT_FALSE(buffer->readItemHeader(itemEnd, &code, &length));  // the end of the item
}

// Items whose lengths reach past their container or the body are refused and
// nothing is read: lengths near 2^32 would wrap a 32-bit sum.
TEST(ShContentBufferTest, ItemsThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        std::string python;
        uint64_t end;  // 0: the body's end
    } cases[] = {
        {"length past the body", "i('msrv',b'')[:4]+struct.pack('>I',20)+b'abc'", 0},
        {"length near 2^32", "b'msrv'+struct.pack('>I',0xFFFFFFF8)+b'x'*8", 0},
        {"length 2^32-1", "b'mlit'+struct.pack('>I',0xFFFFFFFF)", 0},
        {"item past its container", "i('mstt',struct.pack('>I',200))", 11},
        {"header cut short", "b'mstt\\x00\\x00'", 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ShContentBuffer> buffer(Reader(Python(c.python)));
        uint32_t code = 0, length = 0;
        EXPECT_FALSE(buffer->readItemHeader(c.end ? c.end : buffer->size(), &code, &length)) << c.name;
        EXPECT_EQ(buffer->position(), 0u) << c.name;
    }
}

TEST(ShContentBufferTest, CompressWritesOneGzipMember) {
    ShContentBuffer buffer;
    for (int i = 0; i < 500; ++i) buffer.addString(FourCC("minm"), "a shared photo");
    std::vector<uint8_t> plain = Bytes(buffer);
    ASSERT_EQ(buffer.compress(), 0);
    EXPECT_TRUE(buffer.isCompressed());
    std::vector<uint8_t> packed = Bytes(buffer);
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 10),
              (std::vector<uint8_t>{0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF}));
    void* inflated = nullptr;
    size_t length = 0;
    ASSERT_EQ(GzipInflate(packed.data(), packed.size(), &inflated, &length, kGzipAllocStandard), 0);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(inflated), static_cast<uint8_t*>(inflated) + length), plain);
    std::free(inflated);
}

TEST(ShContentBufferTest, ContentCodeTable) {
    EXPECT_EQ(std::size(kShContentCodeTable), 63u);
    EXPECT_EQ(kShContentCodeTable[0].code, FourCC("miid"));
    EXPECT_EQ(kShContentCodeTable[kShCoreCodeCount].code, FourCC("ppro"));
    const ShContentCode* aply = ShFindContentCode(FourCC("aply"));
    ASSERT_NE(aply, nullptr);
    EXPECT_EQ(aply->type, 12);
    EXPECT_STREQ(aply->name, "dpap.databasecontainers");
    ShContentBuffer buffer;
    ASSERT_EQ(ShAddContentCodeEntries(&buffer, 7, 1), 0);  // mstt
    EXPECT_EQ(Bytes(buffer), Python("i('mdcl', i('mcnm',b'mstt')+i('mcna',b'dmap.status')+i('mcty',struct.pack('>H',5)))"));
    EXPECT_EQ(ShAddContentCodeEntries(&buffer, 60, 4), -50);
}

}  // namespace
