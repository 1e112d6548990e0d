// The two dialogs of the picture filters: TImageFilterForm edits one named
// filter; TImageFiltersSettingsForm edits the filter list and the thumbnail
// settings (the picture browser's "Settings" command, and the image-viewer
// pages of the settings dialog). Both work on copies and give them back
// only after OK.
//
// GUI thread only; shown modally.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "options/image_viewer_options.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTextBrowser;

namespace tessarine {

class TImageFilterForm final : public QDialog {
    Q_OBJECT
public:
    TImageFilterForm(const TImageFilter& filter, QWidget* parent = nullptr);
    // The filter as the dialog shows it now.
    TImageFilter Value() const;

    // The controls, for tests: a switch and its value field per condition
    // (size smaller, size larger, width smaller, width larger, height
    // smaller, height larger), the two date switches and their fields, the
    // type boxes (null where a number has no type) and the two buttons.
    QLineEdit* NameEdit() const { return Name_; }
    QCheckBox* Switch(int condition) const { return Switches_[static_cast<size_t>(condition)]; }
    QSpinBox* ValueField(int condition) const { return Values_[static_cast<size_t>(condition)]; }
    QCheckBox* DateSwitch(bool newer) const { return newer ? Newer_ : Older_; }
    QDateTimeEdit* DateField(bool newer) const { return newer ? NewerDate_ : OlderDate_; }
    QCheckBox* AllTypes() const { return AllTypes_; }
    QCheckBox* TypeBox(int type) const { return Types_[static_cast<size_t>(type)]; }
    QPushButton* CheckAll() const { return CheckAll_; }
    QPushButton* UncheckAll() const { return UncheckAll_; }

private:
    void UpdateEnables();

    double Now_;
    QLineEdit* Name_;
    std::array<QCheckBox*, 6> Switches_{};
    std::array<QSpinBox*, 6> Values_{};
    QCheckBox* Newer_;
    QCheckBox* Older_;
    QDateTimeEdit* NewerDate_;
    QDateTimeEdit* OlderDate_;
    QCheckBox* AllTypes_;
    std::array<QCheckBox*, kImageTypeCount> Types_{};
    QPushButton* CheckAll_;
    QPushButton* UncheckAll_;
};

class TImageFiltersSettingsForm final : public QDialog {
    Q_OBJECT
public:
    TImageFiltersSettingsForm(const TOvelImageViewer& settings, QWidget* parent = nullptr);
    // The settings with the edited filters and thumbnail values.
    TOvelImageViewer Value() const;

    QListWidget* FilterList() const { return List_; }
    QPushButton* AddButton() const { return Add_; }
    QPushButton* ChangeButton() const { return Change_; }
    QPushButton* RemoveButton() const { return Remove_; }
    QPushButton* UpButton() const { return Up_; }
    QPushButton* DownButton() const { return Down_; }
    QTextBrowser* QuickInfo() const { return Info_; }
    QSlider* WidthSlider() const { return Width_; }
    QSlider* HeightSlider() const { return Height_; }
    QSlider* BorderSlider() const { return Border_; }
    QCheckBox* StretchBox() const { return Stretch_; }
    QLabel* Preview() const { return Preview_; }
    // The groups, for a dialog that shows them on pages of its own (they
    // keep working through this dialog, which must stay alive).
    QWidget* FiltersGroup() const { return FiltersGroup_; }
    QWidget* ThumbnailGroup() const { return ThumbnailGroup_; }
    QWidget* MiscGroup() const { return MiscGroup_; }

    // How the dialog edits one filter and asks before a removal (tests
    // replace these): the edit answers whether OK was pressed.
    std::function<bool(TImageFilter& filter)> EditFilter;
    std::function<bool()> ConfirmRemove;

private:
    void Add();
    void Change();
    void Remove();
    void Move(int step);
    void UpdateState();
    void DrawPreview();

    TOvelImageViewer Settings_;
    QListWidget* List_;
    QPushButton* Add_;
    QPushButton* Change_;
    QPushButton* Remove_;
    QPushButton* Up_;
    QPushButton* Down_;
    QTextBrowser* Info_;
    QSlider* Width_;
    QSlider* Height_;
    QSlider* Border_;
    QCheckBox* Stretch_;
    QLabel* Preview_;
    QWidget* FiltersGroup_;
    QWidget* ThumbnailGroup_;
    QWidget* MiscGroup_;
};

}  // namespace tessarine
