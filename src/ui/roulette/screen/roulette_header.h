#pragma once
// The roulette's top row: back (or, in tutorial mode, a spacer of the same
// width), "ZEMI ROULETTE", and a 44 × 44 slot on the right holding the
// filter button while searching or the like flame while a partner is shown.
// A hairline runs under the row.

#include <QColor>
#include <QWidget>
#include <functional>

namespace cv::ui {
class AppBackButton;
class ChatIconButton;
class ZemiFlameButton;
} // namespace cv::ui

namespace cv::roulette {

class RouletteHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    struct Input {
        bool tutorial = false;
        bool found = false;
        QColor own = Qt::white;
        QColor partner = Qt::white;
        bool likedByMe = false;
        bool likedByPartner = false;
        bool operator==(const Input &) const = default;
    };
    struct Actions {
        std::function<void()> onBack{};
        std::function<void()> onFilter{};
        std::function<void()> onToggleLike{};
    };

    explicit RouletteHeader(Actions actions, QWidget *parent = nullptr);
    void setInput(const Input &input);

    ui::AppBackButton *backButton() const { return _back; }
    ui::ChatIconButton *filterButton() const { return _filter; }
    ui::ZemiFlameButton *flameButton() const { return _flame; }

    QSize sizeHint() const override { return {480, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Actions _actions;
    Input _input;
    bool _hasInput = false;
    ui::AppBackButton *_back;
    QWidget *_spacer;
    ui::ChatIconButton *_filter;
    ui::ZemiFlameButton *_flame;
};

} // namespace cv::roulette
