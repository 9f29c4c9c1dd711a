// The scroll position a browser keeps in the album it shows.
#pragma once

class Album;

// Whether the album's position is written back: not in an album of a
// shared library, a temporary library or a mounted one.
bool KRAlbumKeepsScrollPosition(Album *album);
// Writes y as the album's position in a write transaction of its library,
// when the album keeps one.
void KRSaveAlbumScrollPosition(Album *album, float y);
