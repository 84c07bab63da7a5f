/*
 * Parses a line-based text into tiles with their draw calls and instances. parse cuts the text
 * into lines, drops comments, splits the words and hands them to Parser::statement, which appends
 * to the caller's vector. Order matters: names must be declared before a draw uses them, a tile
 * must be open before its draws, and instances join the latest draw of the latest tile. A
 * statement that breaks a rule throws Refused, which parse turns into an error with the line
 * number while emptying the tiles, so the caller gets the whole description or nothing.
 */
#include "src/scene/TileBlockDescription.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace qelt {

namespace {

using Tile = TileBlockWriter::Tile;
using Instance = TileBlockWriter::Instance;

struct Refused {
    std::string reason;
};

// Carriage returns count as blanks, so CRLF text parses the same way. The words are views into the
// text, not copies.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

float number(std::string_view word) {
    float v = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    // The whole word must be used up, so "1.5x" is refused; "inf" and "nan" parse but fail the
    // finite test.
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        throw Refused{fmt::format("\"{}\" is not a number", word)};
    return v;
}

int whole(std::string_view word, int low, int high, std::string_view what) {
    int v = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    // "3.0" is refused as well, since parsing stops at the point.
    if (ec != std::errc() || ptr != end || v < low || v > high)
        throw Refused{fmt::format("{} \"{}\" is not a whole number {}..{}", what, word, low, high)};
    return v;
}

// A mesh or material by its declared name or by number.
int tableIndex(std::string_view word, const std::vector<std::string>& names, std::string_view what) {
    // Names come before numbers, so a mesh named "2" hides index 2. A number is checked against
    // 0..255 and not against the declared names, so a draw can use indices with no names declared.
    auto named = std::find(names.begin(), names.end(), word);
    if (named != names.end()) return static_cast<int>(named - names.begin());
    if (!word.empty() && (word[0] == '-' || std::isdigit(static_cast<unsigned char>(word[0])) != 0))
        return whole(word, 0, 255, what);
    throw Refused{fmt::format("no {} is named \"{}\"", what, word)};
}

void checkRange(const Vector3& v, float limit, std::string_view what) {
    if (std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit)
        throw Refused{fmt::format("{} ({}, {}, {}) is beyond ±{}", what, v.x, v.y, v.z, limit)};
}

// The optional rotation, scale and value after the first `from` words.
Instance placement(const std::vector<std::string_view>& w, std::size_t from) {
    // Callers must make sure that w has at least `from` words, or this unsigned subtraction would
    // wrap.
    const std::size_t rest = w.size() - from;
    // The groups build on each other: a scale needs a rotation before it, and a value needs both.
    // "instance 1 2 3 0 90 0" has 7 words, so rest is 3 and only the rotation is read.
    if (rest != 0 && rest != 3 && rest != 6 && rest != 7)
        throw Refused{
            fmt::format("\"{}\" takes {} numbers, then optionally a rotation (3), a scale (3) and a value",
                        w[0], from - 1)};
    Instance in;
    if (rest >= 3) {
        in.euler = Vector3(number(w[from]), number(w[from + 1]), number(w[from + 2]));
        // Only x and z are limited here; y may be any finite angle.
        if (std::fabs(in.euler.x) > TileBlockWriter::MaxHundredths ||
            std::fabs(in.euler.z) > TileBlockWriter::MaxHundredths)
            throw Refused{
                fmt::format("rotation about x or z beyond ±{} degrees", TileBlockWriter::MaxHundredths)};
    }
    if (rest >= 6) {
        in.scale = Vector3(number(w[from + 3]), number(w[from + 4]), number(w[from + 5]));
        checkRange(in.scale, TileBlockWriter::MaxThousandths, "scale");
    }
    if (rest == 7) in.value = static_cast<std::uint8_t>(whole(w[from + 6], 0, 255, "value"));
    return in;
}

class Parser {
public:
    // The parser appends straight to the caller's vector, which must outlive it.
    explicit Parser(std::vector<Tile>& tiles) : tiles_(tiles) {}

    void statement(const std::vector<std::string_view>& w) {
        const std::string_view keyword = w[0];
        if (keyword == "meshes" || keyword == "materials") {
            auto& names = keyword == "meshes" ? meshes_ : materials_;
            if (!names.empty()) throw Refused{fmt::format("\"{}\" is given twice", keyword)};
            // The keyword counts as a word, so 257 words are 256 names, which fit the indices
            // 0..255.
            if (w.size() < 2 || w.size() > 257)
                throw Refused{fmt::format("\"{}\" takes 1 to 256 names", keyword)};
            names.assign(w.begin() + 1, w.end());
        } else if (keyword == "tile") {
            count(w, 4);
            tiles_.push_back(Tile{Vector3(number(w[1]), number(w[2]), number(w[3])), {}, {}});
        } else if (keyword == "draw") {
            count(w, 3);
            Tile& tile = currentTile(keyword);
            // Keeps the slot that add stores within a byte: 255 draw calls give slots 0 to 254.
            if (tile.drawCalls.size() == 255) throw Refused{"a tile holds at most 255 draw calls"};
            tile.drawCalls.emplace_back(tableIndex(w[1], meshes_, "mesh"),
                                        tableIndex(w[2], materials_, "material"));
        } else if (keyword == "instance") {
            if (w.size() < 4) throw Refused{"\"instance\" takes a position of 3 numbers"};
            Instance in = placement(w, 4);
            // The position is taken as given; unlike in a grid, the tile's centre isn't added.
            in.position = Vector3(number(w[1]), number(w[2]), number(w[3]));
            add(in);
        } else if (keyword == "grid") {
            if (w.size() < 4) throw Refused{"\"grid\" takes NX NZ SPACING"};
            const int nx = whole(w[1], 1, 100000, "NX"), nz = whole(w[2], 1, 100000, "NZ");
            const float spacing = number(w[3]);
            Instance in = placement(w, 4);
            const Vector3 centre = currentTile(keyword).centre;
            for (int z = 0; z < nz; ++z)
                for (int x = 0; x < nx; ++x) {
                    // The grid is centred on the tile: with spacing 2, NX 3 gives x offsets -2, 0
                    // and 2, and NX 2 gives -1 and 1. All cells share the height of the centre and
                    // the same rotation, scale and value.
                    in.position =
                        centre +
                        Vector3((static_cast<float>(x) - static_cast<float>(nx - 1) * 0.5f) * spacing, 0,
                                (static_cast<float>(z) - static_cast<float>(nz - 1) * 0.5f) * spacing);
                    add(in);
                }
        } else {
            throw Refused{fmt::format("unknown statement \"{}\"", keyword)};
        }
    }

private:
    static void count(const std::vector<std::string_view>& w, std::size_t n) {
        if (w.size() != n) throw Refused{fmt::format("\"{}\" takes {} values", w[0], n - 1)};
    }

    Tile& currentTile(std::string_view keyword) {
        if (tiles_.empty()) throw Refused{fmt::format("\"{}\" before the first \"tile\"", keyword)};
        return tiles_.back();
    }

    void add(Instance in) {
        Tile& tile = currentTile("instance");
        if (tile.drawCalls.empty()) throw Refused{"an instance before the tile's first \"draw\""};
        checkRange(in.position, TileBlockWriter::MaxHundredths, "position");
        // This also bounds a grid, whose NX and NZ alone would allow 10,000,000,000 cells.
        if (tile.instances.size() >= 10'000'000) throw Refused{"more than 10,000,000 instances in a tile"};
        // Slots count from 0, so instances after a tile's third draw get slot 2; a later draw
        // leaves them there.
        in.slot = static_cast<std::uint8_t>(tile.drawCalls.size() - 1);
        tile.instances.push_back(in);
    }

    std::vector<Tile>& tiles_;
    std::vector<std::string> meshes_;
    std::vector<std::string> materials_;
};

}  // namespace

bool TileBlockDescription::parse(std::string_view text, std::vector<Tile>& tiles, std::string& error) {
    tiles.clear();
    Parser parser(tiles);
    std::size_t lineNumber = 0;
    // After a final newline the loop sees one more, empty line; at then becomes size + 1 and ends
    // it.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Cutting comes before splitting, so a # ends the line even inside a word: "tree#1" is
        // read as "tree".
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        try {
            parser.statement(w);
        } catch (const Refused& refused) {
            error = fmt::format("line {}: {}", lineNumber, refused.reason);
            // Earlier lines, or part of a grid, may already have been added.
            tiles.clear();
            return false;
        }
    }
    // Text without statements also succeeds, with no tiles. error isn't touched on success, so the
    // return value tells the outcome.
    return true;
}

}  // namespace qelt
