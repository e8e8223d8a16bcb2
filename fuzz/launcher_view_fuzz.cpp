// Home-screen view models and the game program's update reports: a view model that reads writes
// back and reads again to the same value; a report always gives a result or an error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/talvex.hpp"
#include "launcher/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto view = launcher::talvex::TalvexConfig::from_ron(text)) {
        auto written = view->to_ron();
        if (!written) std::abort();
        auto again = launcher::talvex::TalvexConfig::from_ron(*written);
        if (!again || !(*again == *view)) std::abort();
    }
    // The same bytes as the report and, once more, as the error stream beside a skipped update.
    for (int status : {0, 1}) {
        auto result = launcher::update::read_launch_report(status, text);
        if (!result && result.error().message.empty()) std::abort();
    }
    auto skipped = launcher::update::read_launch_report(0, R"j({"update":"update skipped (X)"})j", text);
    if (skipped || !skipped.error().message.starts_with("update skipped (X)")) std::abort();
    return 0;
}
