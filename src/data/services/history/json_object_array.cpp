#include "data/services/history/json_object_array.h"

#include <QThread>
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "data/services/history/json_quick_reader.h"

namespace cv::json_object_array {

namespace {

struct Span {
    qsizetype begin;
    qsizetype end;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

[[noreturn]] void malformed() { throw JsonTypeError("Malformed JSON array of objects"); }

// The index of the quote that closes the string whose text starts at `from`:
// the next quote not escaped by an odd run of backslashes. Messages are
// mostly text, so this jump (memchr) is where the scan spends its time.
qsizetype closingQuote(const char *data, qsizetype size, qsizetype from) {
    for (;;) {
        const void *found = from < size ? std::memchr(data + from, '"', size_t(size - from)) : nullptr;
        if (!found) malformed();
        const qsizetype quote = static_cast<const char *>(found) - data;
        qsizetype backslashes = 0;
        while (quote - backslashes - 1 >= from && data[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) return quote;
        from = quote + 1;
    }
}

// The byte ranges of the top-level elements of the array in `text`. Checks the
// array's own punctuation; each element's inside is checked by its parse.
std::vector<Span> elementSpans(const QByteArray &text) {
    const char *data = text.constData();
    const qsizetype size = text.size();
    // A byte order mark may open the text, as the full parser allows.
    qsizetype i = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < size && isSpace(data[i]))
        ++i;
    if (i == size || data[i] != '[') throw JsonTypeError("Stored JSON is not an array");
    ++i;
    std::vector<Span> spans;
    qsizetype start = i;
    int depth = 0;
    bool closed = false;
    bool sawContent = false;
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            i = closingQuote(data, size, i + 1);
            sawContent = true;
        } else if (c == '{' || c == '[') {
            ++depth;
            sawContent = true;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                if (c != ']') malformed();
                if (sawContent)
                    spans.push_back({start, i});
                else if (!spans.empty())
                    malformed(); // a trailing comma
                closed = true;
                ++i;
                break;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            if (!sawContent) malformed();
            spans.push_back({start, i});
            start = i + 1;
            sawContent = false;
        } else if (!isSpace(c)) {
            sawContent = true;
        }
    }
    if (!closed) malformed();
    for (; i < size; ++i)
        if (!isSpace(data[i])) malformed();
    return spans;
}

using Take = std::function<void(std::size_t index, Json &&element)>;

// One element, by the quick reader when it can and by the full parser
// otherwise (which also rejects what is malformed).
Json parseElement(const char *begin, const char *end) {
    std::optional<Json> quick = json_quick_reader::read(begin, end);
    if (!quick) {
        // The full parser would skip a byte order mark, which only the
        // whole text may start with.
        if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) malformed();
        quick = Json::parse(begin, end, nullptr, false);
        if (quick->is_discarded()) malformed();
    }
    if (!quick->is_object()) throw JsonTypeError("Stored JSON array holds an element that is not an object");
    return std::move(*quick);
}

void parseSlice(const QByteArray &text, const std::vector<Span> &spans, size_t from, size_t to, const Take &take) {
    const char *data = text.constData();
    for (size_t k = from; k < to; ++k)
        take(k, parseElement(data + spans[k].begin, data + spans[k].end));
}

} // namespace

std::vector<Json> parse(const QByteArray &text) {
    std::vector<Json> elements;
    parseEach(
        text, [&elements](std::size_t count) { elements.resize(count); },
        [&elements](std::size_t index, Json &&element) { elements[index] = std::move(element); });
    return elements;
}

void parseEach(const QByteArray &text, const std::function<void(std::size_t count)> &sized, const Take &take) {
    const std::vector<Span> spans = elementSpans(text);
    sized(spans.size());
    if (spans.empty()) return;
    const int threads = text.size() < kParallelThreshold ? 1 : std::clamp(QThread::idealThreadCount(), 1, 8);
    // Slices of about equal bytes; this thread parses the last one.
    std::vector<size_t> bounds{0};
    const qsizetype perSlice = text.size() / threads;
    for (size_t k = 0; k < spans.size() && int(bounds.size()) < threads; ++k)
        if (spans[k].end >= perSlice * qsizetype(bounds.size())) bounds.push_back(k + 1);
    if (bounds.back() != spans.size()) bounds.push_back(spans.size());
    std::vector<std::exception_ptr> errors(bounds.size() - 1);
    std::vector<std::thread> workers;
    for (size_t s = 0; s + 2 < bounds.size(); ++s) {
        workers.emplace_back([&, s] {
            try {
                parseSlice(text, spans, bounds[s], bounds[s + 1], take);
            } catch (...) {
                errors[s] = std::current_exception();
            }
        });
    }
    try {
        parseSlice(text, spans, bounds[bounds.size() - 2], bounds.back(), take);
    } catch (...) {
        errors.back() = std::current_exception();
    }
    for (auto &worker : workers)
        worker.join();
    for (const auto &error : errors)
        if (error) std::rethrow_exception(error);
}

QByteArray dump(const std::vector<Json> &elements) {
    QByteArray out;
    out.reserve(qsizetype(elements.size()) * 256 + 2);
    out.append('[');
    for (size_t k = 0; k < elements.size(); ++k) {
        if (k) out.append(',');
        out.append(dumpJson(elements[k]));
    }
    out.append(']');
    return out;
}

} // namespace cv::json_object_array
