// The user's choices and requests whose behaviour belongs to a subsystem
// above the engine core (the board wiring). The
// windows and the session fire them; the subsystem that owns the control
// attaches the handler. An event nobody handles is
// known at compile time by its name and simply does nothing when fired.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

namespace zjig {

struct Program;

enum class Event : size_t {
    BoardChosen,          // a motherboard line chosen in its list
    CableChosen,          // a cable chosen in its list
    ExternalBoardChosen,  // a board type chosen for the external board
    SendSettings,         // "Send settings to the programmer"
    kCount
};

class EventHandlers {
public:
    using Handler = std::function<void(Program&)>;
    void On(Event e, Handler h) { handlers_[Index(e)] = std::move(h); }
    bool Has(Event e) const { return static_cast<bool>(handlers_[Index(e)]); }
    // Runs the handler; false when none is attached.
    bool Fire(Program& p, Event e) const {
        const Handler& h = handlers_[Index(e)];
        if (!h) return false;
        h(p);
        return true;
    }

private:
    static size_t Index(Event e) { return static_cast<size_t>(e); }
    std::array<Handler, static_cast<size_t>(Event::kCount)> handlers_{};
};

}  // namespace zjig
