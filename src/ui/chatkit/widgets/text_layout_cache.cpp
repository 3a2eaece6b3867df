#include "ui/chatkit/widgets/text_layout_cache.h"

#include <QHashFunctions>
#include <QMutexLocker>

namespace cv::ui {

size_t qHash(const TextLayoutKey &key, size_t seed) noexcept {
    return qHashMulti(seed, key.text, key.font, key.letterSpacing, key.lineHeight, key.maxWidth, key.wrap,
                      key.maxLines);
}

TextLayoutCache::TextLayoutCache(qsizetype maxCost) : _blocks(maxCost) {}

TextLayoutCache &TextLayoutCache::shared() {
    static TextLayoutCache cache;
    return cache;
}

std::optional<TextBlock> TextLayoutCache::find(const TextLayoutKey &key) {
    const QMutexLocker lock(&_mutex);
    // object() also marks the block as just used.
    if (const TextBlock *block = _blocks.object(key)) return *block;
    return std::nullopt;
}

void TextLayoutCache::insert(const TextLayoutKey &key, const TextBlock &block) {
    const QMutexLocker lock(&_mutex);
    _blocks.insert(key, new TextBlock(block), costOf(key, block));
}

void TextLayoutCache::clear() {
    const QMutexLocker lock(&_mutex);
    _blocks.clear();
}

qsizetype TextLayoutCache::count() const {
    const QMutexLocker lock(&_mutex);
    return _blocks.count();
}

qsizetype TextLayoutCache::totalCost() const {
    const QMutexLocker lock(&_mutex);
    return _blocks.totalCost();
}

qsizetype TextLayoutCache::maxCost() const {
    const QMutexLocker lock(&_mutex);
    return _blocks.maxCost();
}

qsizetype TextLayoutCache::costOf(const TextLayoutKey &key, const TextBlock &block) {
    // Rough bytes, on the generous side: the key's text and the lines (two
    // bytes a character), per shaped glyph its index and position, and the
    // fixed parts of a block and of each shaped line.
    qsizetype characters = key.text.size();
    for (const QString &line : block.lines)
        characters += line.size();
    return 256 + 16 * characters + 256 * block.lines.size();
}

} // namespace cv::ui
