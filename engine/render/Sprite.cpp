/*
 * Loads a PNG and its optional JSON sidecar into a list of assets, texture first and sprites after
 * it. RegisterSpriteSheetLoader installs the loader once; for a file it decodes nothing but the
 * checked PNG header, then hands the sidecar to ReadSprites. That function checks the JSON shape
 * entry by entry and leaves the geometry rules to the Sprite constructor, whose
 * std::invalid_argument it rewraps with the sidecar and sprite named. Any throw leaves the loader
 * before its list is returned, so a bad entry discards the texture and the sprites built so far.
 */
#include "render/Sprite.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "assets/JsonLimits.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::runtime_error("sprite sheet " + where + ": " + what);
}

// Finiteness is tested on the double, before the value is narrowed to float; `what` is worded as a
// plural because it is placed before "must be numbers".
float Number(const nlohmann::json& v, const std::string& where, const char* what) {
    if (!v.is_number()) Bad(where, std::string(what) + " must be numbers");
    const double d = v.get<double>();
    if (!std::isfinite(d)) Bad(where, std::string(what) + " must be finite");
    return float(d);
}

// Sprites of the sidecar, checked against the texture; throws naming the sidecar and the entry.
void ReadSprites(const std::string& sidecar, Texture& tex, std::vector<std::unique_ptr<Object>>& out) {
    const std::string file = fs::path(sidecar).filename().string();
    nlohmann::json doc;
    try {
        doc = ParseJsonLimited(ReadBytes(sidecar));
    } catch (const std::exception& e) {
        // Read and parse errors alike are rethrown with the sidecar's file name in front, so the
        // message tells which sheet failed.
        Bad(file, e.what());
    }
    if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array())
        Bad(file, "expected an object with a \"sprites\" list");
    std::set<std::string> names;
    std::size_t index = 0;
    for (const auto& e : doc["sprites"]) {
        // The index counts from 0 and goes into the message before the name is known, so an entry
        // without a usable name can still be found: the second one reads "skins.json sprite 1".
        std::string where = file + " sprite " + std::to_string(index++);
        if (!e.is_object()) Bad(where, "must be an object");
        if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
            Bad(where, "needs a non-empty \"name\"");
        const std::string name = e["name"].get<std::string>();
        where += " '" + name + "'";
        if (!names.insert(name).second) Bad(where, "duplicate name");
        if (!e.contains("rect") || !e["rect"].is_array() || e["rect"].size() != 4)
            Bad(where, "\"rect\" must be [x, y, width, height]");
        const auto& r = e["rect"];
        Rect rect(Number(r[0], where, "rect values"), Number(r[1], where, "rect values"),
                  Number(r[2], where, "rect values"), Number(r[3], where, "rect values"));
        Vector2 pivot{0.5f, 0.5f};
        if (e.contains("pivot")) {
            const auto& p = e["pivot"];
            if (!p.is_array() || p.size() != 2) Bad(where, "\"pivot\" must be [x, y]");
            pivot = {Number(p[0], where, "pivot values"), Number(p[1], where, "pivot values")};
        }
        float ppu = 100.0f;
        if (e.contains("pixelsPerUnit")) ppu = Number(e["pixelsPerUnit"], where, "pixelsPerUnit");
        try {
            out.push_back(std::make_unique<Sprite>(name, tex, rect, pivot, ppu));
        } catch (const std::invalid_argument& ex) {
            Bad(where, ex.what());
        }
    }
}

}  // namespace

Sprite::Sprite(std::string name, Texture& texture, Rect rect, Vector2 normalizedPivot, float pixelsPerUnit)
    : _texture(texture), _rect(rect), _normalizedPivot(normalizedPivot), _pixelsPerUnit(pixelsPerUnit) {
    // The comparisons are written negated so that NaN fails them too: NaN > 0 is false, and its
    // negation throws.
    if (!(rect.width > 0) || !(rect.height > 0))
        throw std::invalid_argument("the rectangle " + rect.ToString() + " is empty");
    // Touching the far edge is allowed: on a texture 128 wide, x 96 with width 32 ends at 128 and
    // passes, while x 97 ends at 129 and throws.
    if (!(rect.x >= 0) || !(rect.y >= 0) || !(rect.xMax() <= float(texture.width())) ||
        !(rect.yMax() <= float(texture.height())))
        throw std::invalid_argument("the rectangle " + rect.ToString() + " leaves the " +
                                    std::to_string(texture.width()) + "x" + std::to_string(texture.height()) +
                                    " texture");
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit))
        throw std::invalid_argument("pixelsPerUnit must be positive");
    SetName(std::move(name));
}

void RegisterSpriteSheetLoader() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    Resources::RegisterLoader(
        "spritesheet", {".png"}, RefTypeFor<Asset>(), [](const std::string& file, const std::string&) {
            std::vector<std::unique_ptr<Object>> v;
            auto tex = Texture::FromPng(ReadBytes(file), fs::path(file).stem().string());
            // The reference is taken before the pointer moves into the list; moving a unique_ptr
            // leaves the texture at the same address, so the sprites can be built on it.
            Texture& t = *tex;
            v.push_back(std::move(tex));
            fs::path sidecar = fs::path(file).replace_extension(".json");
            std::error_code ec;
            // With the error code overload a missing sidecar does not throw; the sheet then
            // consists of the texture alone.
            if (fs::is_regular_file(sidecar, ec)) ReadSprites(sidecar.string(), t, v);
            return v;
        });
}

}  // namespace platform
