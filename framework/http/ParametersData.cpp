/*
 * Keeps parameters in a vector, which fixes their order, beside a hash index from name to vector
 * position. Set, Remove and Clear must change both together, since Find trusts the stored position
 * without checking it.
 */
#include "http/ParametersData.h"

std::string ParametersData::Text() const {
    if (const auto* s = std::get_if<std::string>(&Data)) return *s;
    if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&Data))
        return std::string(b->begin(), b->end());
    return {};
}

ParametersForm::ParametersForm(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) Set(e.first, e.second);
}

void ParametersForm::Set(const std::string& name, ParametersData value) {
    auto it = _index.find(name);
    if (it != _index.end()) {
        _entries[it->second].second = std::move(value);
        return;
    }
    // The size is read before the append, so it equals the position the new entry will take.
    _index.emplace(name, _entries.size());
    _entries.emplace_back(name, std::move(value));
}

const ParametersData* ParametersForm::Find(const std::string& name) const {
    auto it = _index.find(name);
    return it == _index.end() ? nullptr : &_entries[it->second].second;
}

bool ParametersForm::Remove(const std::string& name) {
    auto it = _index.find(name);
    if (it == _index.end()) return false;
    std::size_t at = it->second;
    _index.erase(it);
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(at));
    // Positions behind the gap shift down: removing b from a=0, b=1, c=2 leaves a=0, c=1.
    for (auto& [key, pos] : _index)
        if (pos > at) --pos;
    return true;
}

void ParametersForm::Clear() {
    _entries.clear();
    _index.clear();
}
