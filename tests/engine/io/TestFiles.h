/*
 * Gives the tests a temporary folder tied to an object's lifetime, together with helpers that
 * write, read and generate file contents. Data made from a fixed seed can be generated again for
 * comparison instead of being kept.
 */
#pragma once

#include "engine/assets/Bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace qelt::test {

// A fresh folder under the system temp folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder() {
        // Two random numbers go into the name, so that test processes running at the same time are
        // unlikely to share a folder.
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("qelt-io-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code the removal reports failure instead of throwing, and an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder when it is destroyed, while the other object may still
    // be using it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const Bytes& data) {
    // A bare file name has no parent path, and there is then no folder to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, toBytes(text));
}

inline Bytes readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty, with no error raised.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes randomBytes(std::size_t size, unsigned seed) {
    // The sequence of this generator is fixed by the C++ standard, so a size and a seed give the
    // same bytes everywhere.
    std::mt19937 gen(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

}  // namespace qelt::test
