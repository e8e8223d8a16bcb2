#include "plugins/gamepad/backend.hpp"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace gamepad::backend {
namespace {

// What the watch keeps of an SDL event.
struct Pending {
    Uint32 type = 0;
    Sint32 which = 0;  // device index when added, instance id otherwise
    int input = 0;
    Sint16 value = 0;
};

// Shared with the event watch, which SDL may call on whichever thread produces events.
struct Inbox {
    std::mutex mutex;
    std::deque<Pending> events;
};

// Many frames' worth; a thread that stops polling must not make the copy grow without end.
constexpr std::size_t INBOX_LIMIT = 16384;

int SDLCALL watch(void* data, SDL_Event* e) {
    Pending p;
    switch (e->type) {
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            p = {e->type, e->cbutton.which, e->cbutton.button, 0};
            break;
        case SDL_CONTROLLERAXISMOTION:
            p = {e->type, e->caxis.which, e->caxis.axis, e->caxis.value};
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            p = {e->type, e->cdevice.which, 0, 0};
            break;
        default:
            return 1;
    }
    auto* inbox = static_cast<Inbox*>(data);
    std::lock_guard lock(inbox->mutex);
    if (inbox->events.size() < INBOX_LIMIT) inbox->events.push_back(p);
    return 1;
}

float axis_value(Sint16 v) {
    return std::max(static_cast<float>(v) / 32767.0f, -1.0f);
}

class SdlLayer final : public Layer {
public:
    SdlLayer() {
        SDL_AddEventWatch(watch, &inbox_);
        // Pads already present get no added event of their own once SDL is running.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
    }

    // Only while SDL still runs: a program that shut SDL down has closed everything already.
    ~SdlLayer() override {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
        SDL_DelEventWatch(watch, &inbox_);
        for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    std::optional<LayerEvent> next() override {
        if (!letting_go_.empty()) {
            const LayerEvent e = letting_go_.front();
            letting_go_.pop_front();
            return e;
        }
        std::optional<Pending> p = take();
        if (!p && !updated_) {
            // Outside the lock: the update calls the watch.
            SDL_GameControllerUpdate();
            updated_ = true;
            p = take();
        }
        if (!p) {
            updated_ = false;
            return std::nullopt;
        }
        switch (p->type) {
            case SDL_CONTROLLERBUTTONDOWN:
                held_[p->which].buttons.insert(p->input);
                return LayerEvent{LayerEvent::Kind::ButtonPressed, p->input, 0.0f};
            case SDL_CONTROLLERBUTTONUP:
                held_[p->which].buttons.erase(p->input);
                return LayerEvent{LayerEvent::Kind::ButtonReleased, p->input, 0.0f};
            case SDL_CONTROLLERAXISMOTION:
                if (p->value == 0)
                    held_[p->which].axes.erase(p->input);
                else
                    held_[p->which].axes.insert(p->input);
                return LayerEvent{LayerEvent::Kind::AxisChanged, p->input, axis_value(p->value)};
            case SDL_CONTROLLERDEVICEADDED:
                open(p->which);
                break;
            default:
                let_go(p->which);
                close(p->which);
        }
        return LayerEvent{};
    }

private:
    // SDL recentres the axes and releases the buttons of a pad it removes, just before its
    // removal event, taking a trigger to half way on the way; such a run is dropped, and the
    // removal lets go of what the pad held instead (`let_go`).
    std::optional<Pending> take() {
        std::lock_guard lock(inbox_.mutex);
        auto& queue = inbox_.events;
        while (!queue.empty()) {
            const Pending p = queue.front();
            if (clean_ == 0 && is_input(p.type)) {
                std::size_t run = 1;
                while (run < queue.size() && is_input(queue[run].type) && queue[run].which == p.which) ++run;
                if (run < queue.size() && queue[run].type == SDL_CONTROLLERDEVICEREMOVED &&
                    queue[run].which == p.which) {
                    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(run));
                    continue;
                }
                // The whole run goes out; it is not scanned again for each of its events.
                clean_ = run - 1;
            } else if (clean_ > 0) {
                --clean_;
            }
            queue.pop_front();
            return p;
        }
        return std::nullopt;
    }

    static bool is_input(Uint32 type) {
        return type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP ||
               type == SDL_CONTROLLERAXISMOTION;
    }

    void open(int device) {
        if (!SDL_IsGameController(device)) return;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        if (id < 0 || open_.contains(id)) return;
        if (SDL_GameController* pad = SDL_GameControllerOpen(device)) open_.emplace(id, pad);
    }

    // A pad that goes holds nothing any more: what it still held is let go, as releases and
    // centred axes, so the engine does not keep a button down for good.
    void let_go(SDL_JoystickID id) {
        const auto it = held_.find(id);
        if (it == held_.end()) return;
        for (const int button : it->second.buttons)
            letting_go_.push_back({LayerEvent::Kind::ButtonReleased, button, 0.0f});
        for (const int axis : it->second.axes)
            letting_go_.push_back({LayerEvent::Kind::AxisChanged, axis, 0.0f});
        held_.erase(it);
    }

    void close(SDL_JoystickID id) {
        const auto it = open_.find(id);
        if (it == open_.end()) return;
        SDL_GameControllerClose(it->second);
        open_.erase(it);
    }

    // What each pad holds as far as its events went out: buttons down, axes off centre.
    struct Held {
        std::set<int> buttons;
        std::set<int> axes;
    };

    Inbox inbox_;
    std::map<SDL_JoystickID, SDL_GameController*> open_;
    std::map<SDL_JoystickID, Held> held_;
    std::deque<LayerEvent> letting_go_;
    bool updated_ = false;
    // Front events already known not to precede their pad's removal.
    std::size_t clean_ = 0;
};

struct Mapped {
    int input;
    std::uint8_t code;
};

constexpr Mapped BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},
    {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_Y, 2},
    {SDL_CONTROLLER_BUTTON_X, 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_BACK, 6},
    {SDL_CONTROLLER_BUTTON_START, 7},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 8},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 9},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 10},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 11},
};

constexpr Mapped AXES[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, 0},       {SDL_CONTROLLER_AXIS_LEFTY, 1},
    {SDL_CONTROLLER_AXIS_RIGHTX, 2},      {SDL_CONTROLLER_AXIS_RIGHTY, 3},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 4}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 5},
};

template <std::size_t N>
std::optional<std::uint8_t> code_of(const Mapped (&table)[N], int input) {
    for (const Mapped& m : table)
        if (m.input == input) return m.code;
    return std::nullopt;
}

// This thread's layer, and whether creating it has been tried here.
thread_local std::unique_ptr<Layer> LAYER;
thread_local bool TRIED = false;

}  // namespace

std::unique_ptr<Layer> Layer::create() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    return std::make_unique<SdlLayer>();
}

std::optional<GamepadInputEvent> map_event(const LayerEvent& event) {
    switch (event.kind) {
        case LayerEvent::Kind::ButtonPressed:
        case LayerEvent::Kind::ButtonReleased:
            if (const auto code = code_of(BUTTONS, event.input))
                return GamepadInputEvent{
                    0, *code,
                    event.kind == LayerEvent::Kind::ButtonPressed ? std::uint8_t{1} : std::uint8_t{0}, 0,
                    0.0f};
            return std::nullopt;
        case LayerEvent::Kind::AxisChanged:
            if (const auto code = code_of(AXES, event.input))
                return GamepadInputEvent{1, *code, 0, 0, event.value};
            return std::nullopt;
        case LayerEvent::Kind::Other:
            break;
    }
    return std::nullopt;
}

std::vector<GamepadInputEvent> poll() {
    if (!LAYER && !TRIED) {
        TRIED = true;
        LAYER = Layer::create();
    }
    std::vector<GamepadInputEvent> out;
    if (!LAYER) return out;
    while (const auto event = LAYER->next())
        if (const auto record = map_event(*event)) out.push_back(*record);
    return out;
}

}  // namespace gamepad::backend
