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
    for (int status : {0, 1}) {
        auto result = launcher::update::read_launch_report(status, text);
        if (!result && result.error().message.empty()) std::abort();
    }
    return 0;
}
