#include "Utils/ThreadedFile.h"

#include "tests/Utils/UtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kBuf = kThreadedFileBufferSize;

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writePlain(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the stream the way a parser does: small pieces, single characters and
// large blocks by turns.
std::string readAll(FILE *stream)
{
    std::string out;
    std::vector<char> block(300000);
    for (int round = 0;; ++round) {
        size_t want = round % 3 == 0 ? 1000 : round % 3 == 1 ? 1 : block.size();
        if (want == 1) {
            int c = fgetc(stream);
            if (c == EOF)
                break;
            out.push_back(static_cast<char>(c));
            continue;
        }
        size_t n = fread(block.data(), 1, want, stream);
        out.append(block.data(), n);
        if (n < want)
            break;
    }
    return out;
}

class ThreadedFileThreadTest : public ::testing::TestWithParam<size_t> {
protected:
    kr_test::ScratchFolder mFolder;
    std::string path(const char *name) const { return (mFolder / name)->UTF8String(); }
};

TEST_P(ThreadedFileThreadTest, ReadsTheWholeFileInOrderThenEnds)
{
    const std::string bytes = pattern(GetParam());
    const std::string file = path("in.bin");
    writePlain(file, bytes);
    FILE *stream = OpenThreadedFileForReading(file.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(readAll(stream) == bytes);
    EXPECT_TRUE(feof(stream));
    EXPECT_FALSE(ferror(stream));
    EXPECT_EQ(fclose(stream), 0);
}

TEST_P(ThreadedFileThreadTest, WritesExactlyTheBytesGiven)
{
    const std::string bytes = pattern(GetParam());
    const std::string file = path("out.bin");
    FILE *stream = OpenThreadedFileForWriting(file.c_str());
    ASSERT_NE(stream, nullptr);
    // Small pieces, single characters and one block larger than a buffer.
    size_t at = 0;
    for (int round = 0; at < bytes.size(); ++round) {
        size_t n = std::min(bytes.size() - at, round % 2 ? size_t(1) : size_t(7000));
        if (round == 4)
            n = std::min(bytes.size() - at, kBuf + 5);
        if (n == 1)
            ASSERT_NE(fputc(static_cast<unsigned char>(bytes[at]), stream), EOF);
        else
            ASSERT_EQ(fwrite(bytes.data() + at, 1, n, stream), n);
        at += n;
    }
    EXPECT_EQ(fclose(stream), 0);
    EXPECT_TRUE(fileBytes(file) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThreadedFileThreadTest,
                         ::testing::Values(size_t(0), size_t(1), kBuf - 1, kBuf, kBuf + 1, 2 * kBuf + 17,
                                           5 * kBuf / 2));

TEST(ThreadedFileErrorThreadTest, MissingFilesAndFoldersFailToOpen)
{
    kr_test::ScratchFolder folder;
    errno = 0;
    EXPECT_EQ(OpenThreadedFileForReading((folder / "missing.bin")->UTF8String().c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(OpenThreadedFileForWriting((folder / "no/such/folder.bin")->UTF8String().c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OpenThreadedFileForReading(nullptr), nullptr);
}

TEST(ThreadedFileErrorThreadTest, AReadErrorIsAnErrorNotAnEmptyFile)
{
    kr_test::ScratchFolder folder;
    FILE *stream = OpenThreadedFileForReading(folder.str().c_str());  // a folder opens but cannot be read
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fgetc(stream), EOF);
    EXPECT_TRUE(ferror(stream));
    EXPECT_EQ(fclose(stream), EOF);
}

// A device that refuses every write: the failure reaches the caller, also when
// the only write happens during the close.
TEST(ThreadedFileErrorThreadTest, AFailedWriteIsReportedUpToTheClose)
{
    struct Case {
        size_t bytes;
        bool writeCallsFail;  // more than the buffers can take before the close
    };
    for (Case c : {Case{10, false}, Case{3 * kBuf, true}}) {
        SCOPED_TRACE(c.bytes);
        FILE *stream = OpenThreadedFileForWriting("/dev/full");
        ASSERT_NE(stream, nullptr);
        const std::string bytes = pattern(c.bytes);
        size_t written = fwrite(bytes.data(), 1, bytes.size(), stream);
        bool flushFailed = fflush(stream) != 0;
        if (c.writeCallsFail) {
            written = fwrite(bytes.data(), 1, bytes.size(), stream);
            EXPECT_TRUE(written < bytes.size() || flushFailed || fflush(stream) != 0);
            EXPECT_TRUE(ferror(stream));
        }
        EXPECT_EQ(fclose(stream), EOF);
    }
}

}  // namespace
