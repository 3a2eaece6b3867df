#pragma once
// The swipe tutorial's last card: a dark card with an accent border and glow,
// the title in the accent, the text, "START FOR REAL" (filled) and
// "BACK TO DASHBOARD" (outlined). Its box is `width` wide and as high as its
// content; the glow lies outside the box.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

namespace cv::ui {
class OverflowLayer;
class StyledText;
} // namespace cv::ui

namespace cv::roulette {

// A full-width button of the card: filled with the accent's gradient, or outlined.
class TutorialCardButton : public QAbstractButton {
    Q_OBJECT
public:
    TutorialCardButton(const QString &label, QColor color, bool filled, int height, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {200, _height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    bool _filled;
    int _height;
};

class RouletteTutorialReadyCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 22;
    static constexpr int kGlowReach = 28;

    RouletteTutorialReadyCard(double width, const QString &title, const QString &text, QColor color,
                              std::function<void()> onStartForReal, std::function<void()> onBack,
                              QWidget *parent = nullptr);

    TutorialCardButton *startButton() const { return _start; }
    TutorialCardButton *backButton() const { return _back; }
    ui::StyledText *titleView() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor _color;
    ui::StyledText *_title;
    ui::StyledText *_text;
    TutorialCardButton *_start;
    TutorialCardButton *_back;
    ui::OverflowLayer *_glow = nullptr;
};

} // namespace cv::roulette
