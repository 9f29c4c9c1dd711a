// The print project editor's slideshows: its pages played by the slideshow
// player, and for a movie a themed show over the same pages. The program
// installs them as the editor's slideshows.
#pragma once

#include "Book/Editor/BookHosts.h"

class KRBookSlideshows : public BookSlideshows {
public:
    static KRBookSlideshows &shared();
    // Full screen through the shared player, from the slide at the index.
    bool playSlides(BookSlideDelegate *delegate, Album *album, NSInteger slideCount, NSInteger fromIndex,
                    bool forcePlayStart) override;
    // A themed show of the slides at the size, with the album's settings;
    // its pages are drawn when the movie asks for them. The show keeps the
    // editor as long as it lives.
    id slideshowForExport(BookSlideDelegate *delegate, Album *album, NSInteger slideCount, NSSize imageSize) override;
};
