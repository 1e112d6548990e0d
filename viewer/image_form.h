// TImageForm, "Image Viewer for Tessarine": the modal, maximised window of
// the image viewer library. It shows one picture of the host's list at a
// time, read from the project document by URL, steps through the list or
// runs a slide show, edits the picture with the operations of
// viewer/image_operations.h (one level of undo), and prints, saves, copies
// and pastes it or makes it the wallpaper. Nothing it does changes the
// project: an edited picture leaves only through "Save As", the clipboard,
// the printer or the wallpaper.
//
// Ownership: the interfaces belong to the host and outlive the window; the
// window owns its picture, undo copy and dialogs.
// Threads: GUI thread only.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "viewer/glimmet.h"
#include "viewer/image_operations.h"
#include "viewer/picture_decoder.h"

class QAction;
class QPrinter;
class QActionGroup;
class QLabel;
class QProgressBar;
class QSpinBox;

namespace tessarine {

class TPictureView;

class TImageForm final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Image Viewer for Tessarine";

    TImageForm(QWidget* host, IGlimmetPictures& pictures, IGlimmetDocument& document, IGlimmetSettings& settings,
               int toolbarStyle);
    ~TImageForm() override;

    // Shows the window maximised and modal and returns when it is closed.
    // `slideShow` starts the slide show.
    void Run(bool slideShow);
    // What Run does before it waits: the opening steps (tests call it and
    // close the window themselves).
    void Open(bool slideShow);

    // Shows the picture at `index` of the host's list.
    void ShowItem(int index);
    int Current() const { return Current_; }
    TPictureView& View() const { return *View_; }
    const QImage& Picture() const;
    bool Modified() const { return Modified_; }
    int PageCount() const { return Picture_.PageCount; }
    int LoadedPages() const { return static_cast<int>(Picture_.Pages.size()); }
    // The name a single-page picture is saved under (its URL, then the file
    // saved to); empty for a multi-page picture.
    const QString& FileName() const { return FileName_; }
    QSpinBox* PageBox() const { return PageBox_; }
    QSpinBox* ZoomBox() const { return ZoomBox_; }
    QLabel* SelectionLabel() const { return SelectionLabel_; }
    QTimer& SlideShowTimer() { return SlideTimer_; }
    // A command by its object name ("Rotate90", "Undo", "SlideShow", ...).
    QAction* Action(const char* name) const;
    // The printer of "Print Setup" and "Print" (made on first use).
    QPrinter& Printer();

    // Slide show: one tick as the timer gives it.
    void SlideShowTick();
    // Applies an edit to the current page: keeps the undo copy, replaces the
    // picture, sets the modified flag. A failing operation shows its message
    // and changes nothing.
    void Edit(const std::function<QImage(const QImage&, const TImageProgress&)>& operation);
    // Saves the current page to `fileName` with the checks of "Save As"
    // (extension, overwrite question, annotations). True when written.
    bool SaveTo(const QString& fileName);

    // ---- how the window asks the user (tests replace these)
    std::function<bool(const QString& title, const QString& text)> AskYesNo;
    std::function<std::optional<QString>(const QString& title, const QString& label, const QString& initial)> AskText;
    std::function<void(const QString& title, const QString& text)> ShowMessage;
    std::function<QString(const QString& filter)> ChooseSaveFile;
    // Runs a dialog modally; answers its QDialog::exec result.
    std::function<int(QDialog& dialog)> RunDialog;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Construction (image_form.cpp).
    QAction* NewAction(const char* name, const QString& caption, const QKeySequence& shortcut = {});
    void BuildMenus();
    void BuildToolBar(int toolbarStyle);
    void BuildStatusBar();
    void ReadSettings();
    void WriteSettings();
    void UpdateCommands();
    void ShowPage(int page);
    void ClearPicture(const QString& message);
    void SetPicture(const QImage& image);

    // Navigation and slide show (image_form.cpp).
    void First();
    void Prior();
    void Next();
    void Last();
    void SetSlideShow(bool on);
    void SlideShowProperties();
    void AnimationTick();

    // Commands (image_form_commands.cpp).
    void BuildEditCommands(QMenu* menu);
    void Undo();
    void RotateArbitrary();
    void ShearBy(bool horizontal);
    void CropDialog();
    void GammaDialog();
    void FormatConversion();
    void ResizeDialog();
    void SaveAs();
    void PrintSetup();
    void Print();
    void Wallpaper(int style);
    void CopyPicture();
    void PasteNew();
    void CopySelection();
    void PasteIntoSelection();
    void CropToSelection();
    void QuickSelectionDone(const QRect& selection);
    void SelectionShown(const QRect& selection);
    void SetBusy(int percent);

    IGlimmetPictures& Pictures_;
    IGlimmetDocument& Document_;
    IGlimmetSettings& Settings_;
    TGlimmetSlideShow SlideShow_;
    int Current_ = -1;
    int HostSelected_ = -1;
    TDecodedPicture Picture_;
    int Page_ = 0;
    QImage Undo_;
    bool Modified_ = false;
    QString FileName_;
    QString SourceName_;
    QTimer SlideTimer_;
    QTimer AnimationTimer_;
    std::mt19937 Random_{std::random_device{}()};
    std::unique_ptr<QPrinter> Printer_;

    TPictureView* View_ = nullptr;
    QSpinBox* ZoomBox_ = nullptr;
    QSpinBox* PageBox_ = nullptr;
    QLabel* InfoLabel_ = nullptr;
    QLabel* SelectionLabel_ = nullptr;
    QProgressBar* Busy_ = nullptr;
    std::map<std::string, QAction*, std::less<>> Actions_;
    QActionGroup* ZoomGroup_ = nullptr;
    QActionGroup* MouseGroup_ = nullptr;
};

}  // namespace tessarine
