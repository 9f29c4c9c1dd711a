// The library shared through the real switch and read by another program's
// client: the peer built on Debian's libdmapsharing (dpap_peer.c), which lists
// the database with "meta=all", never asks again for retry ids, reads the
// albums' entries by id and sizes as 32-bit numbers.
#include "LibrarySharingFixture.h"

#include <filesystem>
#include <set>
#include <vector>

namespace {

using Lines = std::multiset<std::string>;

class DpapPeerTest : public LibrarySharingTest {
protected:
    // The peer's "photo" and "album" lines and its closing line; the main run
    // loop serves meanwhile.
    std::string peer(Lines *photos, Lines *albums) {
        std::string out;
        std::atomic<bool> done{false};
        std::thread thread([&] {
            std::string command = KR_DPAP_PEER " " + std::to_string(context.port) + " 2>/dev/null";
            if (FILE *p = popen(command.c_str(), "r")) {
                char buffer[4096];
                while (fgets(buffer, sizeof buffer, p)) out += buffer;
                pclose(p);
            }
            done = true;
        });
        bool finished = NSRunLoop::runUntil([&] { return done.load(); }, 90);
        thread.join();
        EXPECT_TRUE(finished) << "the peer did not finish in time";
        std::istringstream in(out);
        std::string last;
        for (std::string line; std::getline(in, line); last = line) {
            if (line.rfind("photo\t", 0) == 0) photos->insert(line.substr(6));
            if (line.rfind("album\t", 0) == 0) albums->insert(line.substr(6));
        }
        return last;
    }
};

// Every photo the library shares arrives with its file's name and size, and
// every album of the library with all its shared photos.
// Every photo the library shares arrives with its file's name and recorded
// size, and every album of the library with all its shared photos.
TEST_F(DpapPeerTest, ThePeerListsEveryPhotoWithItsNameAndEveryAlbum) {
    auto recordedSize = [](uint32_t key) { return 70000u + 1000u * key; };
    db->beginWriteTransaction();
    for (uint32_t key = 1; key <= kPhotoCount; ++key)
        db->photoForKey(key)->setImageFileSize(kKRImageCurrent, recordedSize(key));
    db->endTransaction();
    startSharing();
    Lines photos, albums;
    std::string closing = peer(&photos, &albums);
    // Expected from the library's input: every photo but the hidden one, the
    // movie and the one in the trash (the one without a thumbnail is listed).
    Lines expected;
    for (const oldlib::Photo &photo : oldlib::sampleLibrary(kPhotoCount).photos) {
        if (photo.key == kHidden || photo.key == kMovie || photo.key == kTrashed) continue;
        std::string name = std::filesystem::path(photo.imagePath).filename().string();
        expected.insert(name + "\t" + std::to_string(recordedSize(photo.key)));
    }
    ASSERT_EQ(expected.size(), 33u);
    EXPECT_EQ(photos, expected);
    // A holds 1..29 (26 shared), B holds 1, 30 and 31; the library's own
    // albums list no photo here. The library album itself is the base
    // container, which the peer shows as its photo list.
    EXPECT_EQ(albums, (Lines{"A\t26", "B\t3", "Flagged\t0", "Last 12 Months\t0", "Trash\t0"}));
    EXPECT_EQ(closing, "done\t33\t5");
}

}  // namespace

namespace {

// Our own clients read "plsz" in 64 bits; other peers read it in 32, as
// their "pifs", so they get it that way, 0xFFFFFFFF past 4 GiB.
TEST_F(DpapPeerTest, LargeFileSizesTakeTheWidthTheirReaderKnows) {
    db->beginWriteTransaction();
    db->photoForKey(1)->setImageFileSize(kKRImageCurrent, 5ull << 30);
    db->photoForKey(2)->setImageFileSize(kKRImageCurrent, 70000);
    db->endTransaction();
    startSharing();
    const std::pair<const char *, const char *> cases[] = {
        {"kestro", "1:8:5368709120,2:8:70000"},
        {"peer", "1:4:4294967295,2:4:70000"},
    };
    for (const auto &[agent, expected] : cases) {
        auto out = python(std::string("largesize 1,2 ") + agent);
        EXPECT_EQ(out["status"], "200") << out["_raw"];
        EXPECT_EQ(out["plsz"], expected) << agent << "\n" << out["_raw"];
    }
}

}  // namespace
