// A repair of compiled HTML Help files: the directory header of a .chm names
// the first and last of its listing chunks, and readers that walk the
// listing (libchm and the viewers built on it) start at the first one named.
// chmcmd (fp-utils 3.2) names the second chunk as the first, so those
// readers miss every file of the real first chunk once a help file has more
// than one. The chain of chunks itself is right (each knows its neighbours),
// so the header can be set from it.
//
// Any thread; the file is not otherwise in use.
#pragma once

#include <string>

namespace tessarine {

// Points the directory header of the help file `path` at the real first and
// last listing chunks when it names others. False when the file cannot be
// read or written as a help file; true when it is right (now or already).
bool RepairChmListing(const std::string& path);

}  // namespace tessarine
