// The small pictures of the project window, drawn by the program itself so
// that they look the same with any icon theme: the site-tree images (0
// ready, 1 downloading, 2 queued, 3 failed, 4 ignored, 5 server, 6 folder,
// 7 open folder, 8 start URL), the link-list images (0 link, 1 analysing,
// 2 mail address, 3 start URL) and the busy window's picture.
//
// GUI thread only (pixmaps).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tessarine {

inline constexpr int kTreeImageCount = 9;
enum TTreeImage : int {
    tiReady = 0,
    tiDownloading = 1,
    tiQueued = 2,
    tiFailed = 3,
    tiIgnored = 4,
    tiServer = 5,
    tiFolder = 6,
    tiFolderOpen = 7,
    tiStartURL = 8,
};

enum TListImage : int { liLink = 0, liAnalyzing = 1, liMail = 2, liStartURL = 3 };

// An empty icon for an index outside the list.
QIcon TreeImage(int index);
QIcon ListImage(int index);
// The image of a project window's tab for the engine states 0, 1, 2.
QIcon StateTabImage(int state);
QPixmap BusyPicture(int size);

}  // namespace tessarine
