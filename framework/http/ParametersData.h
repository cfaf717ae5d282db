#pragma once
// Request parameters: one named value with the kind that says how it travels, and the ordered
// dictionary of them that makes up a query or a form.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

/// A parameter's value: missing (std::monostate), a text, or bytes.
using ParameterValue = std::variant<std::monostate, std::string, std::vector<std::uint8_t>>;

/// One request parameter.
class ParametersData {
public:
    enum class DataType {
        Byte = 0,  ///< the bytes go out as a binary part under the parameter's name
        Data = 1,  ///< the value's text goes out as a text field
        File = 2,  ///< the value is a file path or URL whose content goes out as a binary part
    };

    DataType Type = DataType::Data;
    ParameterValue Data;

    /// A missing value of kind Data.
    ParametersData() = default;
    /// `data` of kind Data.
    ParametersData(ParameterValue data) : Data(std::move(data)) {}
    ParametersData(const char* text) : Data(std::string(text)) {}
    ParametersData(DataType type, ParameterValue data) : Type(type), Data(std::move(data)) {}

    /// True unless the value is missing.
    bool HasValue() const { return !std::holds_alternative<std::monostate>(Data); }
    /// The value's text form: the text itself, the bytes as they are, "" when missing.
    std::string Text() const;
};

/// Parameters by name, enumerated in the order the names were first added; replacing a value keeps
/// the name's place.
class ParametersForm {
public:
    using Entry = std::pair<std::string, ParametersData>;

    ParametersForm() = default;
    ParametersForm(std::initializer_list<Entry> entries);

    /// Adds `name` or replaces its value in place.
    void Set(const std::string& name, ParametersData value);
    /// The parameter under `name`, or nullptr when absent.
    const ParametersData* Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return _index.count(name) != 0; }
    /// Removes `name`; later names move up one place. False when it was absent.
    bool Remove(const std::string& name);
    void Clear();

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
    std::unordered_map<std::string, std::size_t> _index;
};
