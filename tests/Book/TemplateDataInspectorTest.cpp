// The theme inspector over a theme asset database: the theme menu lists the
// recorded themes by name, a theme's assets fill the asset table by path, and
// choosing an asset shows its picture and the themes sharing it.
#include "BookElementFakes.h"

#include "Book/Elements/KRTemplateData.h"
#include "Book/Theme/KRTemplateDataInspector.h"

#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSSet.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using book_test::ns;

std::string text(const id &value) { return value ? kr_cast<NSString>(value)->UTF8String() : "(nil)"; }

std::vector<std::string> column(KRTemplateDataInspector &inspector, NSTableView *table) {
    std::vector<std::string> rows;
    for (NSInteger r = 0; r < inspector.numberOfRowsInTableView(table); ++r)
        rows.push_back(text(inspector.tableViewObjectValueForTableColumn(table, nullptr, r)));
    return rows;
}

TEST(TemplateDataInspector, ListsThemesTheirAssetsAndWhoSharesAnAsset) {
    const std::string folder = book_test::scratchFolder() + "/inspector";
    std::filesystem::create_directories(folder);
    const std::string db = folder + "/templates.db", picture = folder + "/paper.png";
    std::remove(db.c_str());
    // A 1 x 1 PNG written by python, the outside writer.
    book_test::commandOutput("python3 -c \"import zlib,struct,sys\n"
                             "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                             "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',1,1,8,2,0,0,0))"
                             "+c(b'IDAT',zlib.compress(b'\\x00\\xff\\x00\\x00'))+c(b'IEND',b''))\" '" + picture + "'");
    auto data = makeRef<KRTemplateData>(ns(db.c_str()));
    auto resolve = [&](const Ref<NSString> &name) -> Ref<NSString> {
        return name->isEqualToString("paper.png"_ns) ? ns(picture.c_str()) : ns(("/themes/" + std::string(name->UTF8String())).c_str());
    };
    auto set = [](std::initializer_list<const char *> names) {
        auto s = NSMutableSet::set();
        for (const char *n : names) s->addObject(ns(n));
        return s;
    };
    data->updateAssetUsage("Travel"_ns, set({"paper.png", "stamp.png"}), resolve);
    data->updateAssetUsage("Classic"_ns, set({"paper.png"}), resolve);

    auto inspector = makeRef<KRTemplateDataInspector>(data);
    inspector->show();
    ASSERT_TRUE(inspector->isWindowLoaded());
    EXPECT_EQ(text(inspector->themeMenu()->itemTitles()->objectAtIndex(0)), "Classic");
    EXPECT_EQ(inspector->themeMenu()->numberOfItems(), 2);
    EXPECT_EQ(text(inspector->selectedTheme()), "Classic");  // the first is chosen
    EXPECT_EQ(column(*inspector, inspector->assetTable()), (std::vector<std::string>{"paper.png"}));

    inspector->themeMenu()->selectItemAtIndex(1);
    inspector->selectTheme(inspector->themeMenu());
    // By path: the picture's folder sorts after "/themes/..." only when it does; compare with the paths.
    std::vector<std::string> byPath = {"paper.png", "stamp.png"};
    if (picture > "/themes/stamp.png") std::swap(byPath[0], byPath[1]);
    EXPECT_EQ(column(*inspector, inspector->assetTable()), byPath);

    const NSInteger paperRow = byPath[0] == "paper.png" ? 0 : 1;
    inspector->assetTable()->selectRow(paperRow, false);
    inspector->tableViewSelectionDidChange(nullptr);
    EXPECT_NE(inspector->assetPreview()->image(), nullptr);
    EXPECT_EQ(column(*inspector, inspector->assetUsageTable()), (std::vector<std::string>{"Classic", "Travel"}));
    inspector->assetTable()->selectRow(1 - paperRow, false);
    inspector->tableViewSelectionDidChange(nullptr);
    EXPECT_EQ(inspector->assetPreview()->image(), nullptr);  // no such file
    EXPECT_EQ(column(*inspector, inspector->assetUsageTable()), (std::vector<std::string>{"Travel"}));
    inspector->window()->orderOut(nullptr);
}

}  // namespace
