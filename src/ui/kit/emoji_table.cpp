/*
 * Turns a table of code point literals into the Qt strings the picker shows. The table sits in a
 * lambda that walks the categories in order, converts each cell from UTF-32 to QString and copies
 * the first one into the tab field. The finished list is kept in a function-local static, and
 * callers share it by const reference. Table order is the order callers get, so moving another
 * cell to the front of a category also changes its tab.
 */
#include "ui/kit/emoji_table.h"

#include <string_view>
#include <vector>

namespace cv::ui {

namespace {
using Cells = std::vector<std::u32string_view>;
} // namespace

const QList<EmojiCategory> &emojiCategories() {
    // The lambda runs on the first call and its result is kept until the program ends; C++ makes
    // concurrent first calls wait for that one run.
    static const QList<EmojiCategory> categories = [] {
        // Written as code points: editors and copy-paste drop invisible joiners
        // and variation selectors. The first cell of each category is its tab.
        const Cells kCategories[] = {
            {U"\U0001FAE0", U"\U0001F60F", U"\U0001F612", U"\U0001F644", U"\U0001F60C", U"\U0001F633",
             U"\U0001F974", U"\U0001F635", U"\U0001F92F", U"\U0001F643", U"\U0001F624", U"\U0001F631",
             U"\U0001F62D", U"\U0001F97A", U"\U0001F62C", U"\U0001F972", U"\U0001FAE5", U"\U0001F62E",
             U"\U0001F614", U"\U0001F611", U"\U0001F610", U"\U0001F910", U"\U0001F636", U"\U0001F62E\u200D\U0001F4A8",
             U"\U0001FAE4", U"\U0001F615", U"\U0001FAE1", U"\U0001F611", U"\U0001F914", U"\U0001F613",
             U"\U0001F61E", U"\U0001F971"},
            {U"\U0001F525", U"\u2728",     U"\U0001F4AB", U"\u26A1",           U"\U0001F30A",   U"\U0001F4A5",
             U"\U0001F680", U"\U0001F319", U"\U0001F303", U"\u2B50",           U"\U0001F31F",   U"\U0001F389",
             U"\U0001F38A", U"\U0001F942", U"\U0001F378", U"\U0001F3B5",       U"\U0001F3B6",   U"\U0001F3A4",
             U"\U0001F3AC", U"\U0001F3AE", U"\U0001F48E", U"\U0001F451",       U"\U0001F4AF",   U"\U0001FA90",
             U"\U0001F306", U"\U0001F309", U"\U0001F3A7", U"\U0001F576\uFE0F", U"\u2697\uFE0F", U"\U0001FAE7",
             U"\U0001F4A0", U"\U0001F52E"},
            {U"\u2764\uFE0F\u200D\U0001F525",
             U"\U0001F49C",
             U"\U0001F5A4",
             U"\U0001FA75",
             U"\U0001FA77",
             U"\U0001F495",
             U"\U0001F496",
             U"\U0001F498",
             U"\U0001F48C",
             U"\U0001F48B",
             U"\U0001FAF6",
             U"\U0001F970",
             U"\U0001F60D",
             U"\U0001F618",
             U"\u2763\uFE0F",
             U"\u2764\uFE0F\u200D\U0001FA79",
             U"\U0001F491",
             U"\U0001F49E",
             U"\U0001F493",
             U"\U0001F497",
             U"\U0001F49D",
             U"\U0001F49F",
             U"\U0001F339",
             U"\U0001F63B"},
            {U"\U0001F44B", U"\U0001F91A", U"\U0001F590\uFE0F", U"\u270B",     U"\U0001F596", U"\U0001F44C",
             U"\U0001F90C", U"\U0001F90F", U"\u270C\uFE0F",     U"\U0001F91E", U"\U0001F91F", U"\U0001F918",
             U"\U0001F919", U"\U0001F448", U"\U0001F449",       U"\U0001F446", U"\U0001F447", U"\u261D\uFE0F",
             U"\U0001F44D", U"\U0001F44E", U"\u270A",           U"\U0001F44A", U"\U0001F91B", U"\U0001F91C",
             U"\U0001F44F", U"\U0001F64C", U"\U0001FAF6",       U"\U0001F91D", U"\U0001F64F", U"\U0001F4AA",
             U"\U0001F9BE", U"\U0001FAC2"},
            {U"\U0001F480", U"\u2620\uFE0F", U"\U0001F440", U"\U0001F5FF", U"\U0001F921", U"\U0001F47B", U"\U0001F4A9",
             U"\U0001F916", U"\U0001F47E",   U"\U0001F608", U"\U0001F47F", U"\U0001F438", U"\U0001F648", U"\U0001F649",
             U"\U0001F64A", U"\U0001F926",   U"\U0001F937", U"\U0001F481", U"\U0001F9CF", U"\U0001F624", U"\U0001FAF5",
             U"\U0001F485", U"\U0001F9E2",   U"\U0001F9A7", U"\U0001F9AD", U"\U0001F986", U"\U0001F427", U"\U0001F99C",
             U"\U0001F421", U"\U0001F991",   U"\U0001F9A0", U"\U0001FAE7"},
        };
        // The cells are views into string literals, but the QStrings made below own their text, so
        // the table can go when the lambda returns.
        QList<EmojiCategory> all;
        for (const Cells &cells : kCategories) {
            EmojiCategory category;
            // A cell may hold several code points, so its whole length is passed on. The face
            // written as U+1F62E, U+200D, U+1F4A8 has size 3 and becomes one QString of five
            // UTF-16 units (2 + 1 + 2).
            for (const std::u32string_view cell : cells)
                category.emoji << QString::fromUcs4(cell.data(), static_cast<qsizetype>(cell.size()));
            // first() needs a non-empty list, so a category must have at least one cell.
            category.tab = category.emoji.first();
            all << category;
        }
        return all;
    }();
    return categories;
}

} // namespace cv::ui
