// The grass tile reader either refuses a block or accepts one whose every tile decodes inside it,
// with exactly as many matrices as each draw call claims.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "src/scene/TileBlockReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> block(data, data + size);
    std::vector<qelt::TileData> tiles;
    std::string error;
    if (!qelt::TileBlockReader::readHeaders(block, tiles, error)) {
        if (!tiles.empty() || error.empty()) std::abort();
        return 0;
    }
    for (qelt::TileData& tile : tiles) {
        if (tile.init < tile.start || static_cast<std::size_t>(tile.init) > size) std::abort();
        qelt::TileBlockReader::decodeInstances(block, tile);
        for (const qelt::DrawCall& dc : tile.drawcalls)
            if (dc.matrices.size() != static_cast<std::size_t>(dc.num)) std::abort();
    }
    return 0;
}
