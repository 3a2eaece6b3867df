#pragma once
// The Safespace page's top row: back, the title (the tour's "header"
// anchor) and the button that opens the user's real-identity profile, over
// a hairline.

#include <QWidget>

namespace cv::ui {
class AppBackButton;
class StyledText;
} // namespace cv::ui

namespace cv::safespace {

class SafespaceHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    explicit SafespaceHeader(QWidget *parent = nullptr);
    ui::StyledText *title() const { return _title; }
    QWidget *profileButton() const { return _profile; }

signals:
    void profileRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::AppBackButton *_back;
    ui::StyledText *_title;
    QWidget *_profile;
};

} // namespace cv::safespace
