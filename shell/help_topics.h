// The help pages of the program. Every page that a window opens is named
// here and only here: windows pass a THelpTopic, never a file name, so the
// pages in share/help and the code cannot drift apart unnoticed (the help
// tests check every name of this table against that folder).
//
// A topic's number is also the help context of the message dialog
// (ShowMessageBox's `helpContext`); 0 is the contents.
//
// Constants only; any thread.
#pragma once

#include <string_view>

namespace tessarine {

enum THelpTopic : int {
    htContents = 0,
    htGettingStarted,
    htNewProject,
    htNewProjectWizard,
    htNextStep,
    htProjectProperties,
    htProjectSecurity,
    htDownloadLists,
    htOfflineBrowsing,
    htSearch,
    htBookmarks,
    htExport,
    htUpdate,
    htSettings,
    htCommandLine,
    htQuickHelp,
    htTopicCount
};

struct THelpPage {
    THelpTopic Topic;
    std::string_view File;  // in share/help
};

// In the order of THelpTopic.
inline constexpr THelpPage kHelpPages[htTopicCount] = {
    {htContents, "index.html"},
    {htGettingStarted, "getting-started.html"},
    {htNewProject, "new-project.html"},
    {htNewProjectWizard, "new-project-wizard.html"},
    {htNextStep, "next-step.html"},
    {htProjectProperties, "project-properties.html"},
    {htProjectSecurity, "project-security.html"},
    {htDownloadLists, "download-lists.html"},
    {htOfflineBrowsing, "offline-browsing.html"},
    {htSearch, "search.html"},
    {htBookmarks, "bookmarks.html"},
    {htExport, "export.html"},
    {htUpdate, "update.html"},
    {htSettings, "settings.html"},
    {htCommandLine, "command-line.html"},
    {htQuickHelp, "quick-help.html"},
};

constexpr bool HelpPagesInTopicOrder() {
    for (int i = 0; i < htTopicCount; ++i) {
        if (kHelpPages[i].Topic != i) return false;
    }
    return true;
}
static_assert(HelpPagesInTopicOrder(), "kHelpPages lists the topics in the order of THelpTopic");

// The page of a topic; a number outside the table (an unknown help context)
// gives the contents.
constexpr std::string_view HelpPageFile(int topic) {
    return topic >= 0 && topic < htTopicCount ? kHelpPages[topic].File : kHelpPages[htContents].File;
}

}  // namespace tessarine
