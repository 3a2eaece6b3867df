/*
 * Checks that a link label reused for another text gives the same measurements as a label newly
 * built with that text.
 */
#include <gtest/gtest.h>

#include "ui/chatkit/widgets/link_text.h"

using cv::ui::chat::LinkText;

// Heights and hints are remembered between layout passes; a new text must
// never be measured with the old one's answers.
TEST(LinkTextTest, MeasuresFollowTheCurrentText) {
    const QString shortText = QStringLiteral("see https://example.org");
    const QString longText = QStringLiteral("a much longer message that wraps over several lines at this width, "
                                            "with a link https://www.example.org/articles/42?ref=chat in between");
    struct Case {
        const char *name;
        QString before, after;
        int width;
    };
    const Case cases[] = {
        {"grows", shortText, longText, 180},
        {"shrinks", longText, shortText, 180},
        {"same text", longText, longText, 180},
        {"emptied", longText, QString(), 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkText text(c.before, Qt::cyan);
        // These results are thrown away; asking for them fills the remembered values that
        // `setText` must then invalidate. Without them the test would pass even with stale values.
        text.heightForWidth(c.width);
        text.sizeHint();
        text.setText(c.after);
        // Serves as the reference, since it has never held another text.
        const LinkText fresh(c.after, Qt::cyan);
        EXPECT_EQ(text.heightForWidth(c.width), fresh.heightForWidth(c.width));
        // A second width shows that the answer for the first one is not simply repeated.
        EXPECT_EQ(text.heightForWidth(c.width + 100), fresh.heightForWidth(c.width + 100));
        EXPECT_EQ(text.sizeHint(), fresh.sizeHint());
        EXPECT_EQ(text.minimumSizeHint(), fresh.minimumSizeHint());
    }
}
