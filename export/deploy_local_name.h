// Where an exported resource goes: its local name (a relative path under the
// export's destination), the relative link from one exported file to
// another, and the href text of such a link.
//
// A local name is "scheme/host/directory/file": the URL's scheme word, its
// host as ServerOf gives it, its directory and file name ("index.html" for a
// directory URL), "_pageid=" + the file's index for a URL with a query, and
// ".html" for an HTML page whose name does not end in .htm or .html. Every
// path segment is made safe for any file system and any archive tool: no
// "..", ".", empty segment, control character or any of \ : * ? " < > |
// survives (they become "_"; the port's ":" thus becomes "_8080"), and a
// segment is at most 200 bytes. So no local name leaves the destination.
//
// TDeployNames then keeps the names of one export apart: two files never
// share a name, also when the names differ only in ASCII case (exports are
// copied to case-insensitive file systems), and no file takes the name of
// another file's folder or the reverse.
//
// Plain functions: any thread. A TDeployNames belongs to one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tessarine {

// The local name of `url` exported as file `index`; `contentType` is the
// stored content type (any case).
std::string DeployLocalName(std::string_view url, int index, std::string_view contentType);

// The relative path from the file `from` to the file `to`, both local names:
// "../" for each folder of `from` that `to` does not share, then the rest of
// `to`. From "http/h/a/x.html" to "http/h/b/y.gif": "../b/y.gif".
std::string RelativeLink(std::string_view from, std::string_view to);

// A relative path of local names as a URL path: every byte outside letters,
// digits and - . _ ~ ! $ ( ) * + , ; = @ / written %XX, so that a browser
// reading the link finds exactly that file.
std::string LocalNameHref(std::string_view path);

class TDeployNames {
public:
    // `name` itself when it is free; otherwise the name with "_" + index
    // (and "_" + a counter while still taken) put before the extension of the
    // file, or after a folder that clashes with a file.
    std::string Claim(const std::string& name, int index);
    void Clear();

private:
    std::unordered_set<std::string> Files_;                   // folded names of files
    std::unordered_set<std::string> Folders_;                 // folded paths of folders in use
    std::unordered_map<std::string, std::string> FolderMap_;  // folded wanted folder -> folder used
};

}  // namespace tessarine
