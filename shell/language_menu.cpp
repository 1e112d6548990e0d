/*
 * Builds a submenu whose entries are made anew whenever it opens, from the files the options'
 * language store lists at that moment. Choosing an entry only sets the language in the options;
 * the check mark is worked out from them at the next opening.
 */
#include "shell/language_menu.h"

#include <QActionGroup>
#include <QMenu>

#include <filesystem>

#include "options/options.h"
#include "shell/main_form.h"

namespace tessarine {

QMenu* InstallLanguageMenu(TMainForm& main, TOvelOptions& options) {
    QMenu* view = main.Menu("viewMenu");
    if (view == nullptr) return nullptr;
    view->addSeparator();
    QMenu* menu = view->addMenu(QStringLiteral("Interface &Language"));
    menu->setObjectName(QStringLiteral("languageMenu"));
    // Filled each time it opens: the folder may have gained files.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &options]() {
        menu->clear();
        auto* group = new QActionGroup(menu);
        const auto add = [&](const QString& caption, const std::string& file) {
            QAction* action = menu->addAction(caption);
            action->setCheckable(true);
            action->setChecked(options.Language() == file);
            action->setActionGroup(group);
            // The file name is captured by value, because the action outlives the loop that passes
            // it in.
            QObject::connect(action, &QAction::triggered, menu, [&options, file]() { options.SetLanguage(file); });
        };
        add(QStringLiteral("English (built in)"), {});
        if (const TLanguageStore* store = options.LanguageStore()) {
            for (const std::string& file : store->Files()) {
                // The caption drops the extension ("Deutsch.lni" shows as "Deutsch"), while the
                // action keeps the full name.
                add(QString::fromStdString(std::filesystem::path(file).stem().string()), file);
            }
        }
    });
    return menu;
}

}  // namespace tessarine
