#include "SearchFakes.h"

#include "Key/KeyMgr.h"
#include "SqDB/Generated/SqPhotoInfo.h"
#include "ui/search/DatePicker.h"
#include "ui/search/KeywordPicker.h"

namespace searchtest {

KR_DEFINE_CLASS(FakeAlbum, AlbumInterface)
KR_DEFINE_CLASS(FakePeoplePicker, NSObject)

KRPhotoList *FakeAlbum::visiblePhotos() {
    KRPhotoList *list = KRPhotoListNew();
    for (KRPhotoInfo *p : mPhotos) list->insertPhoto(p, false, -1, false, false);
    return list;
}

Ref<NSArray> FakeSearchHost::completionsForFaceName(const Ref<NSString> &name) {
    queriedNames.push_back(name->UTF8String());
    auto found = NSMutableArray::array();
    for (const std::string &n : names)
        if (n.rfind(name->UTF8String(), 0) == 0) found->addObject(NSSTR(n.c_str()));
    return found;
}

FakeLibrary::FakeLibrary(const std::string &root) {
    store = makeRef<fixtures::FakeLibraryStore>(root);
    host.library = store.get();
    host.keywords = KeywordMgr::initWithDB(nullptr);
    host.album = makeRef<FakeAlbum>();
    SearchHost::setShared(&host);
}

FakeLibrary::~FakeLibrary() { SearchHost::setShared(nullptr); }

uint32_t FakeLibrary::addKeyword(const char *title) {
    return uint32_t(host.keywords->findOrAddKeywordByString(NSSTR(title))->key());
}

KRPhotoInfo *FakeLibrary::addPhoto(double date, std::vector<uint32_t> keywordKeys) {
    auto *p = new KRPhotoInfo(store.get(), nullptr);
    const uint32_t key = mNextPhotoKey++;
    store->beginWriteTransaction();
    p->setKey(key, false);
    SqPhotoInfoSetPrimaryKey(p->record(), key);
    SqPhotoInfoSetPhotoDate(p->record(), date);
    SqPhotoInfoSetIsVisible(p->record(), true);
    auto keys = KeyMgr::keyMgr();
    for (uint32_t k : keywordKeys) keys->add(k);
    p->adoptKeywords(keys);
    KRPhotoInfo::flushPendingChanges(p, false);
    store->endTransaction();
    store->adoptPhoto(p);
    host.album->mPhotos.push_back(p);
    return p;
}

void SearchFieldTest::SetUp() {
    SearchTest::SetUp();
    mLibrary = std::make_unique<FakeLibrary>(mHome);
    mLibrary->host.keywords->favoriteKeyword();
    mWindow = makeWindow(NSMakeRect(100, 400, 400, 120));
    mField = KRBuildPopupSearchField(NSMakeRect(20, 60, 360, 22));
    mWindow->contentView()->addSubview(mField);
    mTarget = makeRef<SearchTarget>();
    mField->setTarget(mTarget.get());
    mField->setAction(SEL("changed:"));
    mField->setCancelAction(SEL("canceled:"));
    drain();
}

void SearchFieldTest::TearDown() {
    KeywordPicker::discardGlobalKeywordPicker();
    DatePicker::discardGlobalDatePicker();
    mField = nullptr;
    mWindow = nullptr;
    mLibrary.reset();
    SearchTest::TearDown();
}

std::string SearchFieldTest::objectText() const {
    id o = mField->searchObject();
    return o ? o->description()->UTF8String() : "(nil)";
}

}  // namespace searchtest
