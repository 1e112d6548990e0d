// TLoadForm: the window a project window shows while its document loads:
// the progress, and on an error the error text, which it then shows until
// the user closes it. It blocks input to the project window without
// blocking the caller, as the load's own events arrive while it shows.
//
// GUI thread only.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessarine {

class TLoadForm final : public QDialog {
    Q_OBJECT
public:
    explicit TLoadForm(QWidget* parent = nullptr);

    void Begin(const QString& fileName);
    void Progress(const QString& info, int percent);
    // Shows the error and waits until the user closes the window.
    void ShowError(const QString& text);
    void End();

    int Percent() const;
    QString ErrorText() const;

private:
    QLabel* Info_;
    QLabel* Error_;
    QProgressBar* Bar_;
    QPushButton* Close_;
};

}  // namespace tessarine
