// An event's shown name: the stored name, or the date of its earliest photo
// when the name is a default one; the answer kept between calls follows
// every change of what it is built from.
#include "tests/model/ModelTestSupport.h"

#include <memory>
#include <string>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class EventDefaultNameTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Photo dates count days from 1 January 2000: day 10 is 11 January.
        early = addPhoto(1, 10.25);
        late = addPhoto(2, 40.5);
        mStore->beginWriteTransaction();
        roll = new KRRoll();
        roll->setKey(8);
        roll->setDatabase(mStore.get());
        roll->setRollID(3);
        mStore->addRollToDB(roll);
        std::unique_ptr<KRPhotoList> photos(KRPhotoListNew());
        for (KRPhotoInfo *p : {early, late}) photos->insertPhoto(p, false, -1, false, false);
        roll->addPhotosIfAbsent(photos.get(), false);
        mStore->endTransaction();
    }
    void TearDown() override {
        mStore->beginWriteTransaction();
        mStore->removeRollFromDB(roll);
        for (KRPhotoInfo *p : {early, late}) KRPhotoInfo::flushPendingChanges(p, false);
        roll->release();
        mStore->endTransaction();
        ModelTest::TearDown();
    }
    // The shown name with a naming, asked twice: the kept answer must equal
    // the first.
    std::string shown(const KRRollNaming &naming) {
        mStore->beginTransaction();
        const std::string first = str(roll->displayName(naming)), again = str(roll->displayName(naming));
        mStore->endTransaction();
        EXPECT_EQ(first, again);
        return first;
    }
    // With the naming of the moment, also as the plain accessor answers.
    std::string shown() {
        const std::string named = shown(KRRollNaming::current());
        mStore->beginTransaction();
        EXPECT_EQ(str(roll->displayName(true, true)), named);
        mStore->endTransaction();
        return named;
    }

public:  // the steps below change them
    KRPhotoInfo *early = nullptr, *late = nullptr;
    KRRoll *roll = nullptr;
};

// Each step changes one thing the name is built from; the expected names
// are worked out by hand from the dates and names set.
TEST_F(EventDefaultNameTest, FollowsItsDatesNameRollIDAndFormats) {
    struct Step {
        const char *what;
        void (*change)(EventDefaultNameTest &);
        const char *expected;
    };
    const Step steps[] = {
        {"no stored name: the earliest photo's day", [](EventDefaultNameTest &) {}, "Jan 11, 2000"},
        {"the earliest photo moved past the other",
         [](EventDefaultNameTest &t) { t.early->setPhotoDate(70.0, false); }, "Feb 10, 2000"},
        {"the other photo moved earlier",
         [](EventDefaultNameTest &t) { t.late->setPhotoDate(50.0, false); }, "Feb 20, 2000"},
        {"both moved to another year",
         [](EventDefaultNameTest &t) {
             t.early->setPhotoDate(366.0 + 31.0, false);  // 2000 is a leap year: day 366 is 1 January 2001
             t.late->setPhotoDate(366.0 + 45.0, false);
         },
         "Feb 1, 2001"},
        {"a name of its own", [](EventDefaultNameTest &t) { t.roll->setName("Harbour"_ns); }, "Harbour"},
        {"the default name of its roll ID stored",
         [](EventDefaultNameTest &t) { t.roll->setName("Roll 3"_ns); }, "Feb 1, 2001"},
        {"another roll ID: the stored default name moves along",
         [](EventDefaultNameTest &t) { t.roll->setRollID(4); }, "Feb 1, 2001"},
        {"the name of another roll ID is a name of its own",
         [](EventDefaultNameTest &t) { t.roll->setName("Roll 3"_ns); }, "Roll 3"},
        {"back to no name", [](EventDefaultNameTest &t) { t.roll->setName(nullptr); }, "Feb 1, 2001"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        mStore->beginWriteTransaction();
        s.change(*this);
        mStore->endTransaction();
        EXPECT_EQ(shown(), s.expected);
    }
}

// Another format of default names: a stored name becomes or stops being the
// default one with it.
TEST_F(EventDefaultNameTest, FollowsTheFormatsOfDefaultNames) {
    mStore->beginWriteTransaction();
    roll->setName("Event 3"_ns);
    mStore->endTransaction();
    KRRollNaming standard = KRRollNaming::current(), other = standard;
    other.rollFormat = "Event %d"_ns;
    struct Case {
        const char *what;
        const KRRollNaming *naming;
        const char *expected;
    };
    const Case cases[] = {
        {"the standard format: a name of its own", &standard, "Event 3"},
        {"a format that gives that name: the date", &other, "Jan 11, 2000"},
        {"the standard format again", &standard, "Event 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(*c.naming), c.expected);
    }
}

}  // namespace
