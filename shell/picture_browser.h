// TPictureBrowser: the project window's "Browse images" tab. The thumbnail
// list of the pictures in the folder chosen in the site tree, a preview of
// the picture selected in it with zoom modes, and the tool bars: view
// styles, refresh, the picture filter, stepping, zoom, saving one or many
// pictures, the wallpaper, and the full image viewer (libglimmet.so).
//
// Ownership: owns the list, the preview and the bars. The main loop, the
// project's downloaded links and document, and the options belong to the
// project window and the program and outlive it.
// Threads: GUI thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "document/document.h"
#include "engine/links.h"
#include "foundation/main_loop.h"
#include "options/options.h"
#include "viewer/glimmet.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;

namespace tessarine {

class TOvelImageList;
class TPictureView;

class TPictureBrowser final : public QWidget, private IGlimmetPictures {
    Q_OBJECT
public:
    // `options` may be null (the settings then live in the browser only).
    TPictureBrowser(IMainLoop& loop, TOvelOptions* options, QWidget* parent = nullptr);
    ~TPictureBrowser() override;

    // The project whose pictures are browsed; null for none.
    void SetSource(const IOvelBaseLinks* downloaded, IOvelDocument* document);
    // The folder URL chosen in the site tree.
    void SetFolder(const std::string& folder);
    // Whether this tab is the active one (the list loads only while shown).
    void SetShown(bool shown);

    TOvelImageList& List() const { return *List_; }
    TPictureView& Preview() const { return *Preview_; }
    QLabel* CountLabel() const { return Count_; }
    QProgressBar* Gauge() const { return Gauge_; }
    QComboBox* FilterBox() const { return FilterBox_; }
    const std::string& ShownLink() const { return ShownLink_; }
    // A command by its object name ("First", "SaveCurrent", "ViewThumbnails", ...).
    QAction* Action(const char* name) const;
    TOvelImageViewer& Settings();

    // Steps of the list as the tool bar's buttons do them.
    void First();
    void Last();
    void Prior();
    void Next();
    // Saves the shown picture to `fileName` with the checks of the save
    // dialog (extension, overwrite question); true when written.
    bool SaveShownTo(const QString& fileName);
    // Writes the stored bytes of the given rows into `folder`, each under its
    // URL's file name; the number of files written.
    int SaveRowsTo(const std::vector<int>& rows, const QString& folder);

    // ---- how the tab asks the user (tests replace these)
    std::function<QString(const QString& filter)> ChooseSaveFile;
    std::function<QString(const QString& title)> ChooseFolder;
    // Answers the message dialog's result (mrOk, mrYes, ...).
    std::function<int(const std::string& text, int type, const std::string& heading, bool yesNo)> Message;
    // Opens the full viewer; replaced by tests (the default loads libglimmet.so).
    std::function<void(bool slideShow)> OpenViewer;
    // Sets the wallpaper from the shown picture with a style; the default
    // writes and sets it through the desktop.
    std::function<void(int style)> SetWallpaperStyle;
    // Where the viewer library is looked for; empty for the program's folder.
    std::string LibraryFolder;

private:
    // IGlimmetPictures: the list's rows for the viewer.
    int Count() override;
    std::string URLAt(int index) override;
    int SelectedIndex() override;

    QAction* NewAction(const char* name, const QString& caption, const QString& hint = {});
    void BuildListBar(QToolBar* bar);
    void BuildPreviewBar(QToolBar* bar);
    void BindList();
    void ShowPicture(const std::string& link);
    void ClearPicture();
    void SaveCurrent();
    void SaveSeveral(bool all);
    void Wallpaper(int style);
    void RunViewer(bool slideShow);
    void FilterDropDown();
    void FilterChosen(int index);
    void ShowSettings();
    void UpdateCommands();
    int Ask(const std::string& text, int type, const std::string& heading, bool yesNo);

    IMainLoop& Loop_;
    TOvelOptions* Options_;
    TOvelImageViewer OwnSettings_;
    IOvelDocument* Document_ = nullptr;
    std::string ShownLink_;
    std::map<std::string, QAction*, std::less<>> Actions_;

    TOvelImageList* List_ = nullptr;
    TPictureView* Preview_ = nullptr;
    QComboBox* FilterBox_ = nullptr;
    QLabel* Count_ = nullptr;
    QProgressBar* Gauge_ = nullptr;
    QMenu* ListMenu_ = nullptr;
    QMenu* PreviewMenu_ = nullptr;
};

}  // namespace tessarine
