#pragma once
// Laid-out text kept across the widgets that show it. A chat list builds and
// drops rows while it scrolls, and laying the same text out again is most of a
// new row's cost: the font engine decodes a colour emoji's glyph picture every
// time text holding it is shaped. Blocks are shared by text, font, spacing and
// width (not colour, which only the painting uses); the least recently used go
// first once the cache's cost cap is reached.

#include <QCache>
#include <QFont>
#include <QMutex>
#include <QString>
#include <optional>

#include "ui/chatkit/widgets/text_block.h"

namespace cv::ui {

struct TextLayoutKey {
    QString text;
    QFont font;
    double letterSpacing = 0;
    double lineHeight = 0;
    double maxWidth = 0;
    bool wrap = true;
    int maxLines = 0;
    bool operator==(const TextLayoutKey &) const = default;
};

size_t qHash(const TextLayoutKey &key, size_t seed = 0) noexcept;

class TextLayoutCache {
public:
    // Costs are rough bytes: a block with its shaped lines.
    static constexpr qsizetype kDefaultMaxCost = 4 * 1024 * 1024;

    explicit TextLayoutCache(qsizetype maxCost = kDefaultMaxCost);

    // The one the kit's text layout uses.
    static TextLayoutCache &shared();

    std::optional<TextBlock> find(const TextLayoutKey &key);
    // Blocks costing more than the whole cap are not kept.
    void insert(const TextLayoutKey &key, const TextBlock &block);
    void clear();

    qsizetype count() const;
    qsizetype totalCost() const;
    qsizetype maxCost() const;
    static qsizetype costOf(const TextLayoutKey &key, const TextBlock &block);

private:
    mutable QMutex _mutex;
    QCache<TextLayoutKey, TextBlock> _blocks;
};

} // namespace cv::ui
