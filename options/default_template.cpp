#include "options/default_template.h"

#include <initializer_list>

namespace tessarine {
namespace {

void SetExtensions(TOvelFileFilters& filter, std::initializer_list<const char*> extensions) {
    filter.FileExtensions().Clear();
    for (const char* extension : extensions) filter.FileExtensions().Add(extension);
}

}  // namespace

void ApplyDefaultTemplateValues(TProjectSettings& settings) {
    // Deep enough to copy a small site whole.
    settings.General().SetLevelLimit(10);
    // A server that stops answering fails the fetch after 30 seconds instead of never.
    settings.System().SetConnectionTimeout(30);
    settings.System().SetThreadsCount(8);
    // Fetches at the priority of everything else: at idle priority they only
    // run when the machine (the server, the rest of this program) has
    // nothing else to do, and a crawl of a server on the same machine takes
    // half again as long.
    settings.System().SetThreadsPriority(tpNormal);

    // A redirected page is followed to where it moved.
    TOvelTagSensibility tags = settings.TagsRecognition().TagsSensibility();
    tags.Include(eptRedirect);
    settings.TagsRecognition().SetTagsSensibility(tags);
    settings.DirectoryRules().SetDirectoryRules(edrOnlyStartingDirectory);

    // Pages, scripts and style sheets are the text kind; extensions no
    // category lists join it when the crawl meets them.
    SetExtensions(settings.FilterTextFiles(),
                  {"htm", "html", "shtml", "xhtml", "php", "php3", "php4", "phtml", "asp", "aspx", "jsp", "cfm",
                   "cgi", "pl", "css", "js", "txt", "xml", "json", "rss", "atom"});
    settings.FilterTextFiles().SetFileLocation(fflStartingServer);
    // Pictures often come from another host of the site (a content network):
    // taken from any server the server rules allow.
    SetExtensions(settings.FilterImagesFiles(),
                  {"gif", "jpeg", "jpg", "jpe", "png", "webp", "svg", "ico", "bmp", "tif", "tiff", "avif"});
    settings.FilterImagesFiles().SetFileLocation(fflAySite);
    SetExtensions(settings.FilterVideoFiles(), {"mp4", "m4v", "webm", "ogv", "avi", "mov", "mpg", "mpeg", "wmv",
                                                "flv", "mkv", "3gp"});
    SetExtensions(settings.FilterAudioFiles(),
                  {"mp3", "ogg", "oga", "opus", "wav", "flac", "aac", "m4a", "wma", "mid", "midi"});
    SetExtensions(settings.FilterArchiveFiles(),
                  {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "cab", "jar", "iso"});
}

}  // namespace tessarine
