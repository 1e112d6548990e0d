// The white band at the top of the program's dialogs: a bold heading and,
// under it, a line of explanation.
// GUI thread only.
#pragma once

#include <QWidget>

namespace tessarine {

class THeaderBand final : public QWidget {
    Q_OBJECT
public:
    THeaderBand(const QString& heading, const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const QString& Heading() const { return Heading_; }
    void SetTexts(const QString& heading, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString Heading_;
    QString Text_;
};

}  // namespace tessarine
