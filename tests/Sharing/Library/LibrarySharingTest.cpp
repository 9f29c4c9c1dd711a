// The library shared through the real switch and read by the python client.
#include "LibrarySharingFixture.h"

#include "support/SearchList.h"

namespace {

TEST_F(LibrarySharingTest, ServerInfoCarriesTheLibraryFieldsInOrder) {
    startSharing();
    auto out = python("serverinfo");
    EXPECT_EQ(out["status"], "200") << out["_raw"];
    EXPECT_EQ(out["order"], "mstt,mpro,ppro,minm,mslr,mstm,msal,msix,msdc") << out["_raw"];
    EXPECT_EQ(out["ppro"], "0x10001");
    EXPECT_EQ(out["mstm"], "1800");
    EXPECT_EQ(out["msdc"], "1");
}

TEST_F(LibrarySharingTest, PasswordProtectedServerInfoAnnouncesItsAuthentication) {
    password = "p@ss";
    writeManifest();
    setBool("DPAPService.isAuthenticationRequired", true);
    host.memoryKeychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, password);
    startSharing();
    auto out = python("serverinfo");
    EXPECT_EQ(out["order"], "mstt,mpro,ppro,minm,mslr,mstm,msal,msau,msas,msix,msdc") << out["_raw"];
    EXPECT_EQ(out["msau"], "2");
    EXPECT_EQ(out["msas_len"], "1");
    EXPECT_EQ(out["msas"], "3");
    // The listings need the password too (the client sends it).
    EXPECT_NE(python("containers")["containers"], "") << "authenticated listing";
}

TEST_F(LibrarySharingTest, EverythingModeListsEveryAlbumAndNoHiddenMovieOrTrashedPhoto) {
    startSharing();
    auto containers = python("containers");
    EXPECT_EQ(containers["status"], "200") << containers["_raw"];
    EXPECT_EQ(containers["outer"], "aply");
    std::string names = "|" + containers["containers"] + "|";
    EXPECT_NE(names.find("|Shared_Test(base)|"), std::string::npos) << names;
    EXPECT_NE(names.find("|A|"), std::string::npos) << names;
    EXPECT_NE(names.find("|B|"), std::string::npos) << names;
    auto all = python("allitems");
    EXPECT_EQ(all["status"], "200") << all["_raw"];
    std::string ids = "," + all["ids"] + ",";
    for (uint32_t key : {kHidden, kMovie, kTrashed})
        EXPECT_EQ(ids.find("," + std::to_string(key) + ","), std::string::npos) << key << " in " << ids;
    for (uint32_t key : {1u, 26u, 30u, 36u})
        EXPECT_NE(ids.find("," + std::to_string(key) + ","), std::string::npos) << key << " not in " << ids;
    auto inA = python("albumitems " + std::to_string(albumA->key()));
    EXPECT_EQ(inA["ids"], Range(1, 26)) << inA["_raw"];
    auto inB = python("albumitems " + std::to_string(albumB->key()));
    EXPECT_EQ(inB["ids"], "1,30,31") << inB["_raw"];
}

TEST_F(LibrarySharingTest, SelectedModeSharesTheBaseAndTheChosenAlbumsOnly) {
    shareSelected({albumA});
    startSharing();
    auto containers = python("containers");
    EXPECT_EQ(containers["containers"], "Shared_Test(base)|A") << containers["_raw"];
    EXPECT_EQ(containers["counts"], "2,2");
    EXPECT_EQ(containers["mctc"], "2");
    EXPECT_EQ(containers["mimc"], "26");
    auto inB = python("albumitems " + std::to_string(albumB->key()));
    EXPECT_EQ(inB["status"], "200") << inB["_raw"];
    EXPECT_EQ(inB["mtco"], "0");
    EXPECT_EQ(python("albumitems 4000000")["status"], "404");
    auto byId = python("idquery 30,1,31,27,28,29,2");
    EXPECT_EQ(byId["ids"], "1,2") << byId["_raw"];
    auto all = python("allitems");
    EXPECT_EQ(all["ids"], Range(1, 26)) << all["_raw"];
}

// Numeric query terms, evaluated photo by photo: id comparisons select
// their photos; a persistent or container id is no field of a photo, so its
// term matches nothing. A plain id is looked up directly.
TEST_F(LibrarySharingTest, QueryTermsOfFieldsAPhotoDoesNotHaveMatchNothing) {
    startSharing();
    auto out = python("query \"'dmap.itemid+4'+'dmap.itemid-6'\" \"'dmap.itemid:5'\" \"'dmap.persistentid:0'\" "
                      "\"'dmap.containeritemid:0'\" \"'dmap.parentcontainerid:0'\" \"'dmap.itemid-3'\"");
    EXPECT_EQ(out["q0"], "200/1/5") << out["_raw"];
    EXPECT_EQ(out["q1"], "200/1/5");
    EXPECT_EQ(out["q2"], "200/0/");
    EXPECT_EQ(out["q3"], "200/0/");
    EXPECT_EQ(out["q4"], "200/0/");
    EXPECT_EQ(out["q5"], "200/2/1,2");
}

// The numeric term reader itself: kind 5 (the key) and kind 4 (the value
// 0) compare; persistent and container ids (kinds 7 to 9) and a missing
// context record answer -50.
TEST_F(LibrarySharingTest, TheNumericTermReaderComparesKeysAndRefusesOtherKinds) {
    KRPhotoInfo *five = db->photoForKey(5), *six = db->photoForKey(6);
    ASSERT_TRUE(five && six);
    struct Case {
        uint32_t kind;
        uint64_t operand;
        KRPhotoInfo *photo;
        bool withContext;
        OSStatus status;
        bool match;
    };
    const Case cases[] = {
        {5, 5, five, true, 0, true},     {5, 5, six, true, 0, false},    {4, 0, six, true, 0, true},
        {4, 1, six, true, 0, false},     {7, 0, five, true, -50, false}, {8, 0, five, true, -50, false},
        {9, 0, five, true, -50, false},  {5, 5, five, false, -50, false},
    };
    for (const Case &c : cases) {
        SearchList *list = nullptr;
        ASSERT_EQ(SearchListCreate(0, &list), 0);
        ASSERT_EQ(SearchListAddNumberTerm(list, 1, c.kind, c.operand), 0);  // 1: equal
        int context = 0;
        bool match = false;
        OSStatus status = SearchListEvaluate(list, reinterpret_cast<uintptr_t>(c.photo), 0, ShAppQueryTermValue,
                                             c.withContext ? &context : nullptr, &match);
        EXPECT_EQ(status, c.status) << "kind " << c.kind;
        if (status == 0) {
            EXPECT_EQ(match, c.match) << "kind " << c.kind << " operand " << c.operand;
        }
        SearchListRelease(list);
    }
}

TEST_F(LibrarySharingTest, TwentyFilesPerAnswerTheRestRetriedAndMissingFilesFailed) {
    startSharing();
    auto out = python("filedata " + Range(1, 26) + " thumb");
    EXPECT_EQ(out["status"], "200") << out["_raw"];
    EXPECT_EQ(out["order"], "mstt,muty,mtco,mrco,pret,pfai,mlcl");
    EXPECT_EQ(out["mtco"], "26");
    EXPECT_EQ(out["entries"], "20");
    EXPECT_EQ(out["equal"], "20");
    EXPECT_EQ(out["entry_ids"], Range(1, 20));
    EXPECT_EQ(out["pret"], Range(21, 25));
    EXPECT_EQ(out["pfai"], "26");
    EXPECT_EQ(out["after"], "200");
    auto hires = python("filedata 3,1,2 hires");
    EXPECT_EQ(hires["entries"], "3") << hires["_raw"];
    EXPECT_EQ(hires["equal"], "3");
    EXPECT_EQ(hires["entry_ids"], "3,1,2");
    EXPECT_EQ(hires["pret"], "");
}

// A shared photo is listed with the library's caption as its name, its
// rating times 20 and its comments (none when empty): the sample library's
// "Photo n" with the rating n - 1 modulo 6; photo 2's comments are set here.
TEST_F(LibrarySharingTest, PhotosAreListedWithTheLibrarysCaptionRatingAndComments) {
    db->beginWriteTransaction();
    db->photoForKey(2)->setComments("At dawn"_ns, false, true);
    db->endTransaction();
    startSharing();
    auto out = python("fields 1,2,6,26");
    EXPECT_EQ(out["status"], "200") << out["_raw"];
    EXPECT_EQ(out["fields"], "1:Photo_1:0:-,2:Photo_2:20:At_dawn,6:Photo_6:100:-,26:Photo_26:20:-") << out["_raw"];
}

// An album's slideshow settings travel archived; without a song there is no "SongPath".
TEST_F(LibrarySharingTest, SlideshowSettingsOfAnAlbumWithoutASong) {
    startSharing();
    auto out = python("slideshow " + std::to_string(albumA->key()));
    EXPECT_NE(out["krsl"], "0") << out["_raw"];
    EXPECT_EQ(out["keys"], "PlayMusic,RepeatSlideShow,SecondsPerSlide,SlideShowUseTitles,TransitionDirection,"
                           "TransitionSpeed");
}

// Every length of the answer is 32-bit: photos that would carry the body past
// the limit wait in "pret", a photo too big alone goes to "pfai". The limit is
// lowered here so that no test needs 4 GiB of files.
TEST_F(LibrarySharingTest, AnswersNeverOutgrowTheirThirtyTwoBitLengths) {
    // Photo 2's full-size file grows to 300 000 bytes; the others stay small.
    std::string big = manifest[2].second;
    {
        std::ofstream grow(big, std::ios::binary | std::ios::trunc);
        grow << std::string(300000, 'x');
    }
    auto sizeOf = [&](uint32_t key) {
        std::ifstream in(manifest[key].second, std::ios::binary | std::ios::ate);
        return uint64_t(in.tellg());
    };
    // Room for the head (adbs 8, status and counts 45, mlcl 8, two id lists
    // of up to 4 ids), photos 1 and 3 with their entries (37 bytes each, some
    // spare), not photo 4 besides.
    ASSERT_GT(sizeOf(4), 200u);
    KRShDatabaseItemsResponse::setBodyLimit(sizeOf(1) + sizeOf(3) + 61 + 2 * 8 + 12 * 4 + 2 * 37 + 100);
    startSharing();
    auto out = python("filedata 1,2,3,4 hires");
    EXPECT_EQ(out["status"], "200") << out["_raw"];
    EXPECT_EQ(out["entry_ids"], "1,3") << out["_raw"];
    EXPECT_EQ(out["equal"], "2");
    EXPECT_EQ(out["pret"], "4");
    EXPECT_EQ(out["pfai"], "2");
    EXPECT_LE(std::stoull(out["length"]), KRShDatabaseItemsResponse::bodyLimit());
}

// A file bigger than a stream block goes out in several pieces, the entries
// around it whole: every file arrives equal to the one on disk.
TEST_F(LibrarySharingTest, FilesLargerThanAStreamBlockArriveWhole) {
    {
        std::ofstream grow(manifest[2].second, std::ios::binary | std::ios::trunc);
        for (uint32_t i = 0; i < 2 * kShStreamBlockSize + 1000; ++i) grow.put(char(i * 7 + i / 4096));
    }
    startSharing();
    auto out = python("filedata 1,2,3 hires");
    EXPECT_EQ(out["status"], "200") << out["_raw"];
    EXPECT_EQ(out["entry_ids"], "1,2,3") << out["_raw"];
    EXPECT_EQ(out["equal"], "3");
    EXPECT_EQ(out["after"], "200");
}

}  // namespace

namespace {

// The adapter's answers over the open library, without a client.
TEST_F(LibrarySharingTest, AdapterAnswersForTheLibraryAndNothingElse) {
    startSharing();
    auto *adapter = dynamic_cast<KestroSharingAdapter *>(context.adapter);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->databaseForKey(db->key()), db);
    EXPECT_EQ(adapter->databaseForKey(db->key() + 1), nullptr);
    EXPECT_EQ(adapter->databaseCount(), 1u);
    EXPECT_EQ(hooks.containerForKey(db, albumA->key()), albumA);
    EXPECT_EQ(hooks.containerForKey(db, 4000000), nullptr);
    EXPECT_EQ(hooks.containerForKey(nullptr, albumA->key()), nullptr);
    EXPECT_EQ(hooks.messageSenderOf(db), db->messageSender());
    EXPECT_EQ(hooks.messageSenderOf(albumA), albumA->messageSender());
    // The iterator walks the whole album list; without a document it has none.
    auto *iterator = hooks.newContainerIterator(db);
    size_t walked = 0;
    while (iterator->next()) ++walked;
    hooks.deleteContainerIterator(iterator);
    EXPECT_EQ(walked, mgr->albumList().size());
    ImageDB *temp = doc->tempDB();
    if (temp && !temp->document()) {
        EXPECT_EQ(KRContainerIterator(temp).next(), nullptr);
    }
    char header[64];
    EXPECT_EQ(hooks.serverHeader(header, sizeof header), std::strlen("DPAP-Server: Kestro/9.0 (Mac OS X)"));
    EXPECT_STREQ(header, "DPAP-Server: Kestro/9.0 (Mac OS X)");
    // The 'done' of a batch of changes makes the shared photos be worked out again.
    EXPECT_FALSE(db->determineSharedImages(false));
    hooks.serverMessageHandler(context.server, kMsgDone, 0, 0, 0);
    db->beginWriteTransaction();
    db->photoForKey(3)->setVisible(false, true);
    db->endTransaction();
    hooks.serverMessageHandler(context.server, kMsgDone, 0, 0, 0);
    EXPECT_TRUE(db->determineSharedImages(false));
}

TEST_F(LibrarySharingTest, PasswordOptionWithAnEmptyPasswordIsNotRequired) {
    context.settings.sharingPasswordEnabled = true;
    KestroSharingAdapter adapter(&context);
    EXPECT_FALSE(adapter.isPasswordRequired());
    context.settings.sharingPassword.length = 1;
    context.settings.sharingPassword.unicode[0] = 'p';
    EXPECT_TRUE(adapter.isPasswordRequired());
    context.settings.sharingPasswordEnabled = false;
    EXPECT_FALSE(adapter.isPasswordRequired());
}

}  // namespace

// The running server's host is the machine's name as the kernel gives it.
TEST_F(LibrarySharingTest, TheServersHostNameIsTheMachinesWhileItRuns) {
    char buffer[256] = "unchanged";
    EXPECT_FALSE(SharingServerHostName(&context, buffer)) << "no server yet";
    startSharing();
    EXPECT_FALSE(SharingServerHostName(nullptr, buffer));
    EXPECT_FALSE(SharingServerHostName(&context, nullptr));
    std::string kernel;
    std::getline(std::ifstream("/proc/sys/kernel/hostname"), kernel);
    ASSERT_TRUE(SharingServerHostName(&context, buffer));
    EXPECT_EQ(std::string(buffer), kernel);
    SetSharingEnabled(&context, false);
    EXPECT_TRUE(NSRunLoop::runUntil([this] { return SharingFinishShutdown(&context); }, 30));
    EXPECT_FALSE(SharingServerHostName(&context, buffer));
}
