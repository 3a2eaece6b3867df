#pragma once
// The root view's layers, bottom to top: the page, the match preview overlay,
// the offline preview overlay, the 32-pixel title bar along the top edge and,
// while it is on, the docked console over the bottom 42 % of the window.

#include <QPointer>
#include <QWidget>

namespace cv {

class RootLayers : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 32;
    static constexpr double kConsoleHeightShare = 0.42;

    explicit RootLayers(QWidget *parent = nullptr);

    void setPage(QWidget *page);
    void setMatchPreviewOverlay(QWidget *overlay);
    void setOfflinePreviewOverlay(QWidget *overlay);
    void setTitleBar(QWidget *titleBar);
    void setDockedConsole(QWidget *console);
    void setDockedConsoleVisible(bool visible);
    bool isDockedConsoleVisible() const { return _consoleVisible; }

    QWidget *page() const { return _page; }
    QWidget *titleBar() const { return _titleBar; }
    QWidget *dockedConsole() const { return _console; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place(QPointer<QWidget> &slot, QWidget *widget);
    void _layoutLayers();

    QPointer<QWidget> _page;
    QPointer<QWidget> _matchOverlay;
    QPointer<QWidget> _offlineOverlay;
    QPointer<QWidget> _titleBar;
    QPointer<QWidget> _console;
    bool _consoleVisible = false;
};

} // namespace cv
