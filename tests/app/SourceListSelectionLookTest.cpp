// The library window's source list drawn on the virtual screen through the
// program's installation and read by pixels: the chosen row's selection
// image stands the right way up in the flipped list, its light edge at the
// row's top as in the art file (read with python), for the normal and the
// large appearance; and a row's icon stands upright too, the Places pin's
// head in the icon's top half as in its art.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdio>
#include <string>

using namespace app_test;

namespace {

// The sum of the red, green and blue of a 0xRRGGBB colour.
int brightness(uint32_t rgb) { return int(rgb & 0xff) + int((rgb >> 8) & 0xff) + int((rgb >> 16) & 0xff); }

// What python reads of an art file (a PNG, inflated with zlib): the
// brightness of the middle pixel of its top and bottom rows, and how many
// pixels of its top and bottom halves are opaque.
struct ArtHalves {
    int topBrightness = -1, bottomBrightness = -1, topOpaque = -1, bottomOpaque = -1;
};

ArtHalves readArt(const std::string &name)
{
    const std::string script =
        "import zlib,struct,sys\n"
        "d=open(sys.argv[1],'rb').read();p=8;z=b''\n"
        "while p<len(d):\n"
        " n=struct.unpack('>I',d[p:p+4])[0];t=d[p+4:p+8];c=d[p+8:p+8+n];p+=12+n\n"
        " if t==b'IHDR':w,h=struct.unpack('>II',c[:8])\n"
        " if t==b'IDAT':z+=c\n"
        "r=zlib.decompress(z);s=w*4;prev=bytearray(s);rows=[];i=0\n"
        "for y in range(h):\n"
        " f=r[i];l=bytearray(r[i+1:i+1+s]);i+=1+s\n"
        " for x in range(s):\n"
        "  a=l[x-4] if x>=4 else 0;b=prev[x];cc=prev[x-4] if x>=4 else 0\n"
        "  if f==1:l[x]=(l[x]+a)&255\n"
        "  elif f==2:l[x]=(l[x]+b)&255\n"
        "  elif f==3:l[x]=(l[x]+(a+b)//2)&255\n"
        "  elif f==4:\n"
        "   q=a+b-cc;pa,pb,pc=abs(q-a),abs(q-b),abs(q-cc)\n"
        "   l[x]=(l[x]+(a if pa<=pb and pa<=pc else (b if pb<=pc else cc)))&255\n"
        " rows.append(l);prev=l\n"
        "m=w//2*4\n"
        "o=lambda ys:sum(1 for y in ys for x in range(w) if rows[y][x*4+3]>128)\n"
        "print(sum(rows[0][m:m+3]),sum(rows[-1][m:m+3]),o(range(h//2)),o(range(h//2,h)))\n";
    const std::string command = "python3 -c \"" + script + "\" '" + std::string(KR_SOURCE_DIR) + "/resources/" + name +
                                ".png' 2>&1";
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    ArtHalves art;
    std::sscanf(out.c_str(), "%d %d %d %d", &art.topBrightness, &art.bottomBrightness, &art.topOpaque, &art.bottomOpaque);
    return art;
}

class SourceListSelectionLookTest : public LibraryWindowInstallTest {};

TEST_F(SourceListSelectionLookTest, TheChosenRowsSelectionHasItsLightEdgeAtTheTop)
{
    const struct {
        bool large;
        const char *art;  // the unfocused image of the appearance
    } cases[] = {{false, "source-selection-small-D"}, {true, "source-selection-D"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.art);
        const ArtHalves art = readArt(k.art);
        ASSERT_GT(art.topBrightness, art.bottomBrightness + 30) << "the art is lighter at its top";
        expectInChildProcess([&] {
            ClosedAtTheEnd closing{this};
            NSUserDefaults::standardUserDefaults()->setBool(k.large, "AlbumViewLargeAppearance"_ns);
            ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Chosen", 12));
            NSOutlineView *list = controller()->albumView();
            Album *library = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->archiveAlbum();
            chooseAlbum(library);
            list->window()->display();
            KRVirtualScreen::drain();
            const NSInteger row = list->selectedRow();
            ASSERT_EQ(list->itemAtRow(row).get(), static_cast<NSObject *>(library));
            const NSRect r = list->window()->convertRectToScreen(list->convertRectToView(list->rectOfRow(row), nullptr));
            const ScreenPixels screen;
            const int x = int(NSMaxX(r)) - 6;
            const int top = brightness(screen.at(x, int(NSMaxY(r)) - 1)), bottom = brightness(screen.at(x, int(NSMinY(r))));
            EXPECT_GT(top, bottom + 30) << "the row's top line is the selection's light edge";
        });
    }
}

// The icon of the row: the run of columns from the row's start whose
// pixels differ from the row's own colour (taken at its far end); how many
// of its pixels differ in its top and bottom halves.
std::pair<int, int> iconHalves(const ScreenPixels &screen, NSRect row)
{
    const int minY = int(NSMinY(row)), maxY = int(NSMaxY(row)), background = int(NSMaxX(row)) - 3;
    auto marked = [&](int x, int y) { return screen.at(x, y) != screen.at(background, y); };
    auto columnMarked = [&](int x) {
        for (int y = minY; y < maxY; ++y)
            if (marked(x, y))
                return true;
        return false;
    };
    int x = int(NSMinX(row));
    while (x < background && !columnMarked(x))
        ++x;
    int top = 0, bottom = 0;
    const int middle = (minY + maxY) / 2;
    for (; x < background && columnMarked(x); ++x)
        for (int y = minY; y < maxY; ++y)
            if (marked(x, y))
                ++(y >= middle ? top : bottom);  // screen points count upwards
    return {top, bottom};
}

TEST_F(SourceListSelectionLookTest, TheRowIconsStandUpright)
{
    const ArtHalves art = readArt("sl-icon_places");
    ASSERT_GT(art.topOpaque, art.bottomOpaque + 20) << "the pin's head is in the art's top half";
    expectInChildProcess([&] {
        ClosedAtTheEnd closing{this};
        NSUserDefaults::standardUserDefaults()->setBool(true, "AlbumViewLargeAppearance"_ns);
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Upright", 12));
        NSOutlineView *list = controller()->albumView();
        Album *places = dynamic_cast<AlbumMgr *>(mDocument->albumMgr())->placesAlbum();
        ASSERT_NE(places, nullptr);
        const NSInteger row = list->rowForItem(id(places));
        ASSERT_GE(row, 0);
        ASSERT_NE(list->selectedRow(), row);
        list->window()->display();
        KRVirtualScreen::drain();
        const NSRect r = list->window()->convertRectToScreen(list->convertRectToView(list->rectOfRow(row), nullptr));
        const ScreenPixels screen;
        const auto [top, bottom] = iconHalves(screen, r);
        EXPECT_GT(top, bottom + 10) << "the pin's head is drawn in the icon's top half";
    });
}

}  // namespace
