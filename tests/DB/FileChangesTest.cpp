// File changes of an opened library (one whose databases are in its root):
// a copy, move or removal made through the store's file operations stands
// once the write transaction it was made in ends (at once outside one), so
// the next start does not undo it; a kill before that end undoes it with
// the transaction's rows. The next start is a journal on the same folder
// replaying what it finds, as the store does when it sets its root.
#include "DBTestSupport.h"

#include "SqDB/FileJournal.h"

#include <filesystem>

namespace {

enum class Change { copy, move, remove };
enum class End { transactionEnds, killedInTransaction, noTransaction };

struct Case {
    const char *name;
    Change change;
    End end;
    bool sourceAfter, destinationAfter;
};

void write(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(kr::fs::writeFileAtomically(path, bytes.data(), bytes.size()));
}

std::string read(const std::string &path) {
    std::string bytes;
    return kr::fs::readFile(path, bytes) ? bytes : "<none>";
}

bool change(KRFileOperations &ops, Change c, const Ref<NSString> &from, const Ref<NSString> &to) {
    switch (c) {
    case Change::copy: return ops.copyFile(from, to);
    case Change::move: return ops.moveFile(from, to);
    case Change::remove: return ops.removeFile(from);
    }
    return false;
}

void nextStart(const DBTempDir &d) {
    FileJournal::journalWithRoot(d.ns(), "FileJournal.txt"_ns)->performRecoveryIfNeeded();
}

}  // namespace

TEST(FileChangesTest, AChangeStandsOnceItsTransactionEndsAndAKillBeforeUndoesIt) {
    const Case cases[] = {
        {"copy, transaction ends", Change::copy, End::transactionEnds, true, true},
        {"copy, outside a transaction", Change::copy, End::noTransaction, true, true},
        {"copy, killed", Change::copy, End::killedInTransaction, true, false},
        {"move, transaction ends", Change::move, End::transactionEnds, false, true},
        {"move, killed", Change::move, End::killedInTransaction, true, false},
        {"removal, transaction ends", Change::remove, End::transactionEnds, false, false},
        {"removal, outside a transaction", Change::remove, End::noTransaction, false, false},
        {"removal, killed", Change::remove, End::killedInTransaction, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DBTempDir d;
        makeLibrary(d, 210, [](SqDB &) {});
        const std::string source = d.file("Originals/2026/IMG_0008.jpg"), destination = d.file("Modified/2026/IMG_0008.jpg");
        write(source, "the photo");
        TestStore store;
        ASSERT_TRUE(store->setRoot(d.ns()));
        ASSERT_FALSE(store->holdsFileChangesForConversion());
        KRFileOperations &ops = store->fileOperations();
        const auto from = NSString::stringWithUTF8String(source.c_str()), to = NSString::stringWithUTF8String(destination.c_str());
        ASSERT_TRUE(ops.createDir(to->stringByDeletingLastPathComponent()));
        if (c.end != End::noTransaction) store->beginWriteTransaction();
        EXPECT_TRUE(change(ops, c.change, from, to));
        if (c.end == End::transactionEnds) store->endTransaction();
        if (c.end == End::killedInTransaction) {
            nextStart(d);  // the program died here: its transaction never ended
            store->endTransaction();
        } else {
            nextStart(d);
        }
        EXPECT_EQ(read(source), c.sourceAfter ? "the photo" : "<none>");
        EXPECT_EQ(read(destination), c.destinationAfter ? "the photo" : "<none>");
        EXPECT_FALSE(d.has("FileJournal.txt"));
        for (const auto &item : std::filesystem::recursive_directory_iterator(d.path))
            EXPECT_NE(item.path().extension(), ".bak") << item.path();
    }
}

// A photo edited in three runs one after another: each run finds the last
// run's file, removes it and writes its own.
TEST(FileChangesTest, ChangesOfOneRunStandAfterTheNextStartInTurn) {
    DBTempDir d;
    makeLibrary(d, 210, [](SqDB &) {});
    const std::string source = d.file("Originals/IMG_0001.jpg"), modified = d.file("Modified/IMG_0001.jpg");
    write(source, "original");
    const auto from = NSString::stringWithUTF8String(source.c_str()), to = NSString::stringWithUTF8String(modified.c_str());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        TestStore store;
        ASSERT_TRUE(store->setRoot(d.ns()));
        KRFileOperations &ops = store->fileOperations();
        store->beginWriteTransaction();
        if (run > 0) {
            EXPECT_EQ(read(modified), "original");  // the last run's file is there
            EXPECT_TRUE(ops.removeFile(to));
        }
        EXPECT_TRUE(ops.createDir(to->stringByDeletingLastPathComponent()));
        EXPECT_TRUE(ops.copyFile(from, to));
        store->endTransaction();
    }
    nextStart(d);
    EXPECT_EQ(read(modified), "original");
    EXPECT_EQ(read(source), "original");
}
