// TAutoSaveDialog ("Autosave"): asks before an automatic save of a project,
// answering Yes by itself after 30 seconds. Shows the project's name, its
// start URLs and its document name (shortened in the middle to fit).
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tessarine {

class TAutoSaveDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCountdown = 30;

    TAutoSaveDialog(const std::string& projectName, const std::vector<std::string>& startURLs,
                    const std::string& documentName, QWidget* parent = nullptr);

    // 6 (yes) or 7 (no).
    int Answer() const { return Answer_; }
    // "&Always ask me before saving" ticked.
    bool AskAgain() const;
    // "Disable Autosave option for this document" not ticked.
    bool KeepAutoSave() const;
    QCheckBox* AskAgainBox() const { return AskAgain_; }
    QCheckBox* DisableBox() const { return Disable_; }
    QPushButton* YesButton() const { return Yes_; }

    // `text` cut in the middle ("start..end") until it fits `width` pixels.
    static QString ShortenMiddle(const QString& text, const QFontMetrics& metrics, int width);

private:
    void Tick();

    QCheckBox* AskAgain_;
    QCheckBox* Disable_;
    QPushButton* Yes_;
    QTimer* Timer_;
    int Remaining_ = kCountdown;
    int Answer_ = 7;
};

}  // namespace tessarine
