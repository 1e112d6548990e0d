/*
 * Keeps one title for the whole process in a function-local static, which starts as kProductTitle
 * on first use.
 */
#include "shell/application_title.h"

namespace tessarine {
namespace {
std::string& Title() {
    static std::string title = kProductTitle;
    return title;
}
}  // namespace

const std::string& ApplicationTitle() { return Title(); }
void SetApplicationTitle(std::string title) { Title() = std::move(title); }

}  // namespace tessarine
