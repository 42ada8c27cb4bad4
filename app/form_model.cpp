/*
 * Keeps a map from control name to ControlState behind one mutex, shared by the engine's threads
 * and the user interface. Define fills the map silently while windows are built. Every setter goes
 * through Change, which edits the entry under the lock and then tells the user interface which
 * control changed. Getters return copies, and an unknown name reads as a default state.
 */
#include "app/form_model.h"

namespace zjig {

void FormModel::Define(const std::string& name, ControlState state) {
    std::lock_guard lock(mutex_);
    controls_[name] = std::move(state);
}

bool FormModel::Has(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return controls_.count(name) != 0;
}

ControlState FormModel::Get(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(name);
    // A default state for an unknown name is enabled, visible, unchecked, with no items and
    // itemIndex -1; Get never inserts.
    return it == controls_.end() ? ControlState{} : it->second;
}

// Each getter copies the whole state under its own lock, so two separate reads are not one
// snapshot.
bool FormModel::Enabled(const std::string& name) const { return Get(name).enabled; }
bool FormModel::Visible(const std::string& name) const { return Get(name).visible; }
bool FormModel::Checked(const std::string& name) const { return Get(name).checked; }
std::string FormModel::Text(const std::string& name) const { return Get(name).text; }
int FormModel::ItemIndex(const std::string& name) const { return Get(name).itemIndex; }
std::vector<std::string> FormModel::Items(const std::string& name) const { return Get(name).items; }
Rgb FormModel::Color(const std::string& name) const { return Get(name).color; }

template <class F>
void FormModel::Change(const std::string& name, F&& f) {
    {
        std::lock_guard lock(mutex_);
        // operator[] creates a default control for an unknown name, so a setter can both create a
        // control and notify about it.
        f(controls_[name]);
    }
    // The notification comes after the lock is released, so the interface may call the getters
    // back without locking the same mutex twice.
    ui_.ControlChanged(name);
}

void FormModel::SetEnabled(const std::string& name, bool on) {
    Change(name, [&](ControlState& c) { c.enabled = on; });
}
void FormModel::SetVisible(const std::string& name, bool on) {
    Change(name, [&](ControlState& c) { c.visible = on; });
}
void FormModel::SetChecked(const std::string& name, bool on) {
    Change(name, [&](ControlState& c) { c.checked = on; });
}
void FormModel::SetText(const std::string& name, const std::string& text) {
    Change(name, [&](ControlState& c) { c.text = text; });
}
void FormModel::SetItems(const std::string& name, std::vector<std::string> items) {
    Change(name, [&](ControlState& c) {
        c.items = std::move(items);
        // The old index would point into the replaced list, so the choice and the edit text are
        // reset.
        c.itemIndex = -1;
        c.text.clear();
    });
}
void FormModel::AddItem(const std::string& name, const std::string& item) {
    // Appending keeps the current choice and text.
    Change(name, [&](ControlState& c) { c.items.push_back(item); });
}
void FormModel::SetItemIndex(const std::string& name, int index) {
    Change(name, [&](ControlState& c) {
        // An index outside the list, for example 5 with three items, acts like -1.
        if (index < 0 || index >= static_cast<int>(c.items.size())) {
            c.itemIndex = -1;
            c.text.clear();
        } else {
            c.itemIndex = index;
            c.text = c.items[static_cast<size_t>(index)];
        }
    });
}
void FormModel::SetColor(const std::string& name, Rgb color) {
    Change(name, [&](ControlState& c) { c.color = color; });
}

ControlState ControlWith(std::string text, bool enabled, bool visible) {
    ControlState c;
    c.text = std::move(text);
    c.enabled = enabled;
    c.visible = visible;
    return c;
}

ControlState ListWith(std::vector<std::string> items, int index) {
    ControlState c;
    c.items = std::move(items);
    c.itemIndex = index;
    // index must be -1 or a valid position in items; the edit text shows that item.
    c.text = index >= 0 ? c.items[static_cast<size_t>(index)] : std::string{};
    return c;
}

size_t FirstItemContaining(const std::vector<std::string>& items, const std::string& text) {
    // Starts at 1 to skip the heading. {"Chip", "W25Q16", "W25Q32"} with "Q32" gives 2, and an
    // empty text matches item 1 when there is one.
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].find(text) != std::string::npos) return i;
    return 0;
}

}  // namespace zjig
