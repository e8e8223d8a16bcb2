// Settings-page texts from outside (a game's data files): reading never crashes, and a menu
// that reads builds every page's screen and draws it without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/ui/menus.hpp"
#include "engine/ui/ui.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine_ui;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto menu = SettingsMenu::from_ron(text);
    if (!menu) {
        if (menu.error().message.rfind("Einstellungen-RON unlesbar: ", 0) != 0) std::abort();
        return 0;
    }
    for (std::size_t page = 0; page <= menu->pages.size() && page < 8; ++page) {
        Ui ui(settings_screen(*menu, page, {"a", "b", "c"}), Theme::dark());
        std::vector<Overlay> out;
        ui.emit(out);
        ui.focus_next();
        engine_input::InputState in;
        in.apply(engine_input::event::KeyDown{engine_input::Key::Kind::Right});
        in.apply(engine_input::event::KeyDown{engine_input::Key::Kind::Enter});
        (void)ui.update({}, in);
    }
    return 0;
}
