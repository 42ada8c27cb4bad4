/*
 * Keeps the program's mode families in a registry sorted by selectorOrder and derives the selector
 * and external-board items from it. RegisterFamily is the usual way in: it registers the family's
 * jobs, stores the record through FamilyRegistry::Add, runs its install step and then refreshes
 * the mode items. Lookups scan the sorted vector in order and return the first match.
 */
#include "app/family.h"

#include <algorithm>

#include "app/log.h"
#include "app/main_form.h"
#include "app/program.h"

namespace zjig {

// Only names and order are set; every behaviour function stays empty and built is false.
Family NotBuiltFamily(std::string id, std::string selectorItem, int selectorOrder,
                      std::string cliName, int cliOrder, int externalRadio,
                      std::string externalItem, std::string cliExternalName) {
    Family f;
    f.id = std::move(id);
    f.selectorItem = std::move(selectorItem);
    f.selectorOrder = selectorOrder;
    f.cliName = std::move(cliName);
    f.cliOrder = cliOrder;
    f.externalRadio = externalRadio;
    f.externalItem = std::move(externalItem);
    f.cliExternalName = std::move(cliExternalName);
    f.built = false;
    return f;
}

void FamilyRegistry::Add(Family family) {
    auto same = std::find_if(families_.begin(), families_.end(),
                             [&](const Family& f) { return f.id == family.id; });
    // Erasing first lets a replaced family take the new record's place in the order. upper_bound
    // puts equal orders after existing ones, so adding order 2 to 1,2,3 gives 1,2,2(new),3.
    if (same != families_.end()) families_.erase(same);
    auto at = std::upper_bound(families_.begin(), families_.end(), family.selectorOrder,
                               [](int order, const Family& f) { return order < f.selectorOrder; });
    families_.insert(at, std::move(family));
}

const Family* FamilyRegistry::ById(const std::string& id) const {
    for (const auto& f : families_)
        if (f.id == id) return &f;
    return nullptr;
}

const Family* FamilyRegistry::BySelectorItem(const std::string& item) const {
    // External-only families have an empty selectorItem, so an empty item must not match them.
    if (item.empty()) return nullptr;
    for (const auto& f : families_)
        if (f.selectorItem == item) return &f;
    return nullptr;
}

const Family* FamilyRegistry::ByExternalRadio(int radio) const {
    if (radio < 0) return nullptr;
    for (const auto& f : families_)
        if (f.externalRadio == radio) return &f;
    return nullptr;
}

Family* FamilyRegistry::Edit(const std::string& id) {
    for (auto& f : families_)
        if (f.id == id) return &f;
    return nullptr;
}

std::vector<std::string> FamilyRegistry::SelectorItems() const {
    std::vector<std::string> items{kSelectModeItem};
    for (const auto& f : families_)
        if (!f.selectorItem.empty()) items.push_back(f.selectorItem);
    return items;
}

std::vector<std::string> FamilyRegistry::ExternalItems() const {
    std::vector<std::string> items;
    for (const auto& f : families_) {
        if (f.externalRadio < 0) continue;
        const size_t i = static_cast<size_t>(f.externalRadio);
        // Missing radio indexes stay empty captions: radios 0 and 2 give three items, item 1 "".
        if (items.size() <= i) items.resize(i + 1);
        items[i] = f.externalItem;
    }
    return items;
}

void RegisterFamily(Program& p, Family family) {
    for (const auto& row : family.jobs) p.jobs.Register(row.name, row.body);
    // Copied before the move, since family is moved-from after Add.
    auto install = family.install;
    p.families.Add(std::move(family));
    if (install) install(p);
    RefreshModeItems(p);
}

}  // namespace zjig
