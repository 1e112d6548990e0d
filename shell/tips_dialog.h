// The tips of the day: the tips file of the shared resources ("tips.txt",
// one tip per paragraph) and the dialog TTipsForm ("Tips and Tricks") that
// shows them one at a time with "&Previous", "&Next" and "&Close", and the
// check box "&Show Tips on Startup".
//
// GUI thread only (the two functions: any thread).
#pragma once

#include <QDialog>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessarine {

// Paragraphs of `text` (separated by blank lines), each with its lines
// joined by one blank and trimmed; empty paragraphs are dropped.
std::vector<std::string> ParseTips(std::string_view text);
// The tips of the shared "tips.txt"; empty when the file is missing.
std::vector<std::string> LoadTips();

class TTipsForm final : public QDialog {
    Q_OBJECT
public:
    // Shows `tips` (not empty) from index `first` (taken modulo the count).
    TTipsForm(std::vector<std::string> tips, size_t first, bool showAtStartup, QWidget* parent = nullptr);

    size_t Index() const { return Index_; }
    QString TipText() const;
    void Next();
    void Previous();
    QCheckBox* ShowAtStartupBox() const { return ShowAtStartup_; }

    // Raised when the user ticks or clears "&Show Tips on Startup".
    std::function<void(bool show)> OnShowAtStartupChanged;

private:
    void ShowTip();

    std::vector<std::string> Tips_;
    size_t Index_ = 0;
    QLabel* Number_;
    QLabel* Text_;
    QCheckBox* ShowAtStartup_;
};

}  // namespace tessarine
