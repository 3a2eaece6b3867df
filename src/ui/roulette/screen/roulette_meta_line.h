#pragma once
// One line about an identity: gender (icon and label), age and distance,
// separated by "·". Items that are unknown are left out; with none of them
// the line is empty and takes no space. Shown under the roulette partner's
// name and in the private chat's profile.

#include <QStringList>
#include <QWidget>

#include "domain/models/identity.h"

namespace cv::roulette {

class RouletteMetaLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 18;

    explicit RouletteMetaLine(const Identity &identity = {}, QWidget *parent = nullptr);
    void setIdentity(const Identity &identity);

    // The shown items as text, icons left out: e.g. {"DIVERSE", "2.0 km"}.
    QStringList items() const;
    bool isEmpty() const { return _items.isEmpty(); }
    // The icon glyph before each item ("" for the age).
    QStringList icons() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Item {
        QString icon;
        QString text;
    };
    QList<Item> _items;
};

} // namespace cv::roulette
