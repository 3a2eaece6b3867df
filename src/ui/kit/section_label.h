#pragma once
// The small caption heading a form section: the title, an optional hint and
// a hairline filling the rest of the row. The title is shown as given
// (callers pass upper case).

#include <QWidget>

#include "ui/runtime/styled_text.h"

namespace cv::ui {

class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &title, const QString &hint = {}, QWidget *parent = nullptr);
    StyledText *title() const { return _title; }
    // nullptr without a hint.
    StyledText *hint() const { return _hint; }
    // Where the hairline lies, in this widget's coordinates.
    QRectF hairlineRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledText *_title;
    StyledText *_hint = nullptr;
};

} // namespace cv::ui
