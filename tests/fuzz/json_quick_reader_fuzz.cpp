// Feeds arbitrary bytes to the quick reader of stored histories and compares
// with nlohmann's parser, which it stands in for: whatever the quick reader
// accepts, the full parser accepts too and builds the same value (same keys
// in the same order, same number kinds). What it leaves is not checked: the
// full parser reads that itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/services/history/json_quick_reader.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *begin = reinterpret_cast<const char *>(data);
    const std::optional<cv::Json> quick = cv::json_quick_reader::read(begin, begin + size);
    if (!quick) return 0;
    const cv::Json full = cv::Json::parse(begin, begin + size, nullptr, false);
    check(!full.is_discarded());
    check(*quick == full);
    check(quick->dump() == full.dump());
    return 0;
}
