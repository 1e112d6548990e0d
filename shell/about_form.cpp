/*
 * Shows the About dialog and gathers the facts in it. RunningSystem and LibraryVersions are free
 * functions that collect plain text; the constructor calls both once, escapes their results and
 * fits them into one rich-text label. Text reads the finished labels back as a single string.
 */
#include "shell/about_form.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/utsname.h>
#include <unicode/uversion.h>
#include <zip.h>

#include <fstream>

#include "server/loopback_http_server.h"
#include "shell/application_title.h"
#include "shell/open_in_shell.h"

namespace tessarine {
namespace {

// The value of KEY="value" (or KEY=value) in an os-release file.
std::string OsReleaseValue(const std::string& file, const std::string& key) {
    // If the file cannot be opened, the first getline fails and the function returns an empty
    // string, the same answer as for a missing key.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Including the equals sign keeps a key from matching a longer one: VERSION does not match
        // VERSION_ID=. The first match wins.
        if (!line.starts_with(key + "=")) continue;
        std::string value = line.substr(key.size() + 1);
        // The size check comes first because front and back need a non-empty string, and a lone
        // quote is no pair. For "Linux" in quotes, 7 characters, substr(1, 5) leaves the word.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

QString Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace

// With both sources present the result reads like "Example Linux, Linux 6.1.0 (x86_64)". If one is
// missing the other stands alone, and without either the answer is "unknown".
std::string RunningSystem(const std::string& osRelease) {
    std::string system;
    std::string distribution = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (distribution.empty()) distribution = OsReleaseValue(osRelease, "NAME");
    utsname names{};
    if (::uname(&names) == 0) {
        system = std::string(names.sysname) + " " + names.release + " (" + names.machine + ")";
    }
    if (distribution.empty()) return system.empty() ? "unknown" : system;
    return system.empty() ? distribution : distribution + ", " + system;
}

// Qt, libcurl, OpenSSL, libzip and ICU are asked at run time, so the table shows the libraries
// actually loaded, not the headers compiled against.
std::vector<std::pair<std::string, std::string>> LibraryVersions() {
    UVersionInfo icu{};
    u_getVersion(icu);
    char icuText[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(icu, icuText);
    return {
        {"Qt", qVersion()},
        {"libcurl", curl_version_info(CURLVERSION_NOW)->version},
        {"OpenSSL", OpenSSL_version(OPENSSL_VERSION_STRING)},
        {"libmicrohttpd", TLoopbackHttpServer::LibraryVersion()},
        {"libzip", zip_libzip_version()},
        {"ICU", icuText},
    };
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("About Tessarine"));
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("tessarine"), windowIcon()).pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture);
    auto* column = new QVBoxLayout;
    QString libraries;
    for (const auto& [name, version] : LibraryVersions()) {
        libraries += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(Escaped(name), Escaped(version));
    }
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextFormat(Qt::RichText);
    // The arguments are filled in together in one pass, so a percent sign in a system name is not
    // taken for a placeholder. The library rows go in unescaped because their cells were escaped
    // above.
    text->setText(
        QStringLiteral("<p><b style='font-size:large'>%1</b><br>Version %2<br>Copyright &copy; 2026 Tessarine "
                       "maintainers</p><p><b>Running on:</b><br>%3</p><p><b>Libraries in use:</b></p>"
                       "<table cellspacing='0' cellpadding='1'>%4</table><p><b>Licence:</b><br>Proprietary: all rights "
                       "reserved by the Tessarine maintainers until a licence is chosen.</p>"
                       "<p><a href='%5'>%5</a></p>")
            .arg(QString::fromLatin1(kProductTitle), QStringLiteral(TESSARINE_VERSION), Escaped(RunningSystem()),
                 libraries, QString::fromLatin1(kMakerHomePage)));
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label emits linkActivated only while its openExternalLinks property stays off, which is
    // the default.
    connect(text, &QLabel::linkActivated, this,
            [this](const QString& link) { OpenInShell(QUrl(link), "the home page", this); });
    column->addWidget(text, 1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    layout->addLayout(column, 1);
}

QString TAboutForm::Text() const {
    QString all = windowTitle();
    // The picture label has no text and adds just an empty line; the text label returns its HTML
    // source, tags included.
    for (QLabel* label : findChildren<QLabel*>()) all += QLatin1Char('\n') + label->text();
    return all;
}

}  // namespace tessarine
