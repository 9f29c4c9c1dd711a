// The chosen row of the library window's source list, drawn on the virtual
// screen through the program's installation and read by pixels: its
// selection image stands the right way up in the flipped list, its light
// edge at the row's top as in the art file (read with python), for the
// normal and the large appearance.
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

// The brightness of the art file's top and bottom pixel rows, read with python's zlib from the PNG.
std::pair<int, int> artTopAndBottom(const std::string &name)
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
        "print(sum(rows[0][m:m+3]),sum(rows[-1][m:m+3]))\n";
    const std::string command = "python3 -c \"" + script + "\" '" + std::string(KR_SOURCE_DIR) + "/resources/" + name +
                                ".png' 2>&1";
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    int top = -1, bottom = -1;
    std::sscanf(out.c_str(), "%d %d", &top, &bottom);
    return {top, bottom};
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
        const auto [artTop, artBottom] = artTopAndBottom(k.art);
        ASSERT_GT(artTop, artBottom + 30) << "the art is lighter at its top";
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

}  // namespace
