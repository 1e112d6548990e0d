// TAboutForm ("About Tessarine"): the program's name, version and
// copyright, the system it runs on, the libraries in use with their
// versions, the licence and the maker's web site.
//
// Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

namespace tessarine {

// The running system: the kernel as uname names it and the distribution's
// PRETTY_NAME from `osRelease` (the system's os-release file by default).
std::string RunningSystem(const std::string& osRelease = "/etc/os-release");
// Each library the program uses with the version loaded at run time.
std::vector<std::pair<std::string, std::string>> LibraryVersions();

class TAboutForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    // Everything the dialog shows, as plain text.
    QString Text() const;
};

}  // namespace tessarine
