// Files dropped from the file manager: a sound file on an album becomes its
// slideshow song and joins the music choices; a folder dropped on the empty
// list is imported into a new album named after it; the board must hold
// nothing but paths.
#include "SourceListTestSupport.h"

#include "Browser/KRPhotoPasteboard.h"
#include "DB/DBServices.h"
#include "Utils/FilePath.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

#include <fstream>

using sltest::SourceListTest;

namespace {

class RecordingImporter : public DBImportManager {
public:
    void importFiles(const Ref<NSArray> &paths, ImageDB *, DBAlbum *album, bool forceCopy, bool deleteSource,
                     bool albumDeleteOnCancel, int, bool) override {
        ++calls;
        for (NSUInteger i = 0; i < paths->count(); ++i)
            this->paths.push_back(kr_cast<NSString>(paths->objectAtIndex(i).get())->UTF8String());
        into = dynamic_cast<Album *>(album);
        copied = forceCopy;
        deleted = deleteSource;
        deleteOnCancel = albumDeleteOnCancel;
    }
    int calls = 0;
    std::vector<std::string> paths;
    Album *into = nullptr;
    bool copied = true, deleted = true, deleteOnCancel = false;
};

class MusicChoices : public AlbumAppHost {
public:
    void addSongToMusicChoices(const Ref<NSString> &path) override { songs.push_back(path->UTF8String()); }
    std::vector<std::string> songs;
};

class SourceListFileDropTest : public SourceListTest {
protected:
    void SetUp() override {
        SourceListTest::SetUp();
        DBSetImportManager(&importer);
        AlbumSetAppHost(&app);
    }
    void TearDown() override {
        DBSetImportManager(nullptr);
        AlbumSetAppHost(nullptr);
        SourceListTest::TearDown();
    }
    Ref<NSPasteboard> boardWith(const id &list) {
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(NSFilenamesPboardType.str()), nullptr);
        board->setPropertyList(list, NSFilenamesPboardType);
        return board;
    }
    // The music library's drag: the song's old-style file record (or the given bytes).
    Ref<NSPasteboard> songBoard(const std::string &path) {
        FSSpec spec{};
        EXPECT_TRUE(FilePath::makeFSSpec(NSString::stringWithUTF8String(path), &spec));
        return songBoardWithData(NSData::dataWithBytes(&spec, sizeof spec));
    }
    Ref<NSPasteboard> songBoardWithData(const Ref<NSData> &data) {
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(KRPromisedFilePboardType.str()), nullptr);
        if (data) board->setData(data, KRPromisedFilePboardType);
        return board;
    }
    static std::string songOf(Album *album) {
        auto *stored = kr_cast<NSString>(album->attribute("Song_Path"_ns).get());
        return stored ? stored->UTF8String() : std::string();
    }
    RecordingImporter importer;
    MusicChoices app;
};

}  // namespace

TEST_F(SourceListFileDropTest, ASoundFileOnAnAlbumBecomesItsSlideshowSong) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    ASSERT_TRUE(holiday);
    std::string song = folder.file("tune.MP3"), photo = folder.file("beach.jpg");
    Ref<NSPasteboard> board = boardWith(NSArray::arrayWithObjects(NSString::stringWithUTF8String(song),
                                                                  NSString::stringWithUTF8String(photo)));
    EXPECT_EQ(controller->_validateFilenameDrag(board.get(), id(holiday), -1), NSDragOperationCopy);
    ASSERT_TRUE(controller->_acceptFilenameDrop(board.get(), id(holiday), -1));
    auto *stored = kr_cast<NSString>(holiday->attribute("Song_Path"_ns).get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->UTF8String(), song);
    EXPECT_EQ(app.songs, std::vector<std::string>{song});
    ASSERT_EQ(importer.calls, 1);
    EXPECT_EQ(importer.paths, std::vector<std::string>{photo}) << "the other file is imported";
    EXPECT_EQ(importer.into, holiday);
    EXPECT_FALSE(importer.copied || importer.deleted || importer.deleteOnCancel);
}

TEST_F(SourceListFileDropTest, AFolderOnTheEmptyListIsImportedIntoANewAlbumNamedAfterIt) {
    std::string trip = folder.file("Summer Trip");
    ASSERT_TRUE(kr::fs::createDirectory(trip, false));
    Ref<NSPasteboard> board = boardWith(NSArray::arrayWithObjects(NSString::stringWithUTF8String(trip)));
    EXPECT_EQ(controller->_validateFilenameDrag(board.get(), nullptr, -1), NSDragOperationCopy);
    ASSERT_TRUE(controller->_acceptFilenameDrop(board.get(), nullptr, -1));
    ASSERT_EQ(importer.calls, 1);
    ASSERT_TRUE(importer.into);
    EXPECT_EQ(importer.into->name()->UTF8String(), std::string("Summer Trip"));
    EXPECT_TRUE(importer.deleteOnCancel) << "the new album goes if the import is cancelled";
    drain();  // the new album is selected once the main thread turns
    EXPECT_EQ(controller->selectedAlbum(), importer.into);
}

TEST_F(SourceListFileDropTest, OnlyListsOfPathsAreFiles) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    struct Case {
        const char *what;
        id list;
    } cases[] = {
        {"not a list", "/tmp/x.jpg"_ns},
        {"a number in the list", NSArray::arrayWithObjects(id("/tmp/x.jpg"_ns), id(NSNumber::numberWithInt(3)))},
        {"an empty path", NSArray::arrayWithObjects(id(""_ns))},
        {"an empty list", NSArray::array()},
    };
    for (const Case &c : cases) {
        Ref<NSPasteboard> board = boardWith(c.list);
        EXPECT_EQ(controller->_validateFilenameDrag(board.get(), id(holiday), -1), NSDragOperationNone) << c.what;
        EXPECT_FALSE(controller->_acceptFilenameDrop(board.get(), id(holiday), -1)) << c.what;
    }
    EXPECT_EQ(importer.calls, 0);
}

// Between rows files are taken only after the last plain album or past the last row.
TEST_F(SourceListFileDropTest, BetweenRowsOnlyAtTheEndOfThePlainAlbums) {
    Ref<NSPasteboard> board = boardWith(NSArray::arrayWithObjects(id("/tmp/x.jpg"_ns)));
    NSInteger end = controller->endIndexOfGroup(kUserCreatedGroup);
    ASSERT_GE(end, 0);
    EXPECT_EQ(controller->_validateFilenameDrag(board.get(), nullptr, end + 1), NSDragOperationCopy);
    EXPECT_EQ(controller->_validateFilenameDrag(board.get(), nullptr, view->numberOfRows()), NSDragOperationCopy);
    EXPECT_EQ(controller->_validateFilenameDrag(board.get(), nullptr, 1), NSDragOperationNone);
}

TEST_F(SourceListFileDropTest, ASongFromTheMusicLibraryBecomesAnAlbumsSlideshowSong) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    ASSERT_TRUE(holiday);
    std::string song = folder.file("Night Song.mp3");
    Ref<NSPasteboard> board = songBoard(song);
    EXPECT_EQ(controller->_validateSonviaDrag(board.get(), id(holiday), -1), NSDragOperationCopy);
    EXPECT_EQ(controller->_validateSonviaDrag(board.get(), nullptr, -1), NSDragOperationNone) << "no target";
    ASSERT_TRUE(controller->_acceptSonviaDrop(board.get(), id(holiday), -1));
    EXPECT_EQ(songOf(holiday), song);
    EXPECT_EQ(app.songs, std::vector<std::string>{song});
    EXPECT_EQ(importer.calls, 0);
}

// On the library album the song may become the default music: the question
// comes half a second after the drop (answered OK here).
TEST_F(SourceListFileDropTest, ASongOnTheLibraryAlbumIsOfferedAsTheDefaultAfterTheDrop) {
    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    std::string song = folder.file("Theme.m4a");
    Ref<NSPasteboard> board = songBoard(song);
    ASSERT_TRUE(controller->_acceptSonviaDrop(board.get(), id(library), -1));
    EXPECT_EQ(songOf(library), "") << "nothing before the delay";
    const double deadline = NSDate::timeIntervalSinceReferenceDateNow() + 5;
    while (songOf(library).empty() && NSDate::timeIntervalSinceReferenceDateNow() < deadline)
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::timeIntervalSinceReferenceDateNow() + 0.05);
    EXPECT_EQ(songOf(library), song);
    auto *chosen = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey("BackgroundMusicPath"_ns).get());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->UTF8String(), song);
}

TEST_F(SourceListFileDropTest, AnotherFileFromTheMusicLibraryIsCopiedIntoANewAlbum) {
    std::string clip = folder.file("clip.mov");
    Ref<NSPasteboard> board = songBoard(clip);
    ASSERT_TRUE(controller->_acceptSonviaDrop(board.get(), nullptr, -1));
    ASSERT_EQ(importer.calls, 1);
    EXPECT_EQ(importer.paths, std::vector<std::string>{clip});
    EXPECT_TRUE(importer.copied) << "the music library keeps its file";
    ASSERT_TRUE(importer.into);
    EXPECT_TRUE(importer.deleteOnCancel);
}

TEST_F(SourceListFileDropTest, ASongRecordThatNamesNoFileIsRefused) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    std::string gone = folder.file("gone.mp3");
    FSSpec spec{};
    ASSERT_TRUE(FilePath::makeFSSpec(NSString::stringWithUTF8String(gone), &spec));
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    const char shortRecord[] = "abc";
    struct Case {
        const char *what;
        Ref<NSData> data;
    } cases[] = {
        {"no data", nullptr},
        {"a cut record", NSData::dataWithBytes(shortRecord, 3)},
        {"a file no longer there", NSData::dataWithBytes(&spec, sizeof spec)},
    };
    for (const Case &c : cases) {
        Ref<NSPasteboard> board = songBoardWithData(c.data);
        EXPECT_FALSE(controller->_acceptSonviaDrop(board.get(), id(holiday), -1)) << c.what;
    }
    EXPECT_EQ(songOf(holiday), "");
    EXPECT_EQ(importer.calls, 0);
}

// Photos of the device import view go to its controller, into the target or a new album.
TEST_F(SourceListFileDropTest, DeviceImportPhotosGoToTheImportViewsController) {
    Album *holiday = controller->albumWithName("Holiday"_ns);
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(controller->_acceptSelectiveImportDrop(board.get(), id(holiday), -1));
    ASSERT_TRUE(controller->_acceptSelectiveImportDrop(board.get(), nullptr, -1));
    ASSERT_EQ(host.deviceImports.size(), 2u);
    EXPECT_EQ(host.deviceImports[0], std::make_pair(holiday, false));
    Album *made = host.deviceImports[1].first;
    ASSERT_TRUE(made && made != holiday);
    EXPECT_TRUE(host.deviceImports[1].second) << "a new album goes if the import is cancelled";
    EXPECT_EQ(controller->albumWithName(made->name()), made) << "the new album is in the list";
}
