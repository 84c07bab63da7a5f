#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

class WebRequest;

// The launcher's small file routines. None lets a failure reach its caller: each logs it and gives
// its failure value (nothing, or none).
class FileRoutines {
public:
    // Creates the folder and its missing parents, outermost first.
    static void CreateDirectory(const std::string& path);
    static void CreateFileDirectory(const std::string& path);
    // The text split at every carriage return and line feed, empty pieces dropped.
    static std::vector<std::string> ReadAllLines(std::string_view txt);
    // None when the file does not exist or cannot be read.
    static std::optional<std::string> ReadAllText(const std::string& path);
    static void WriteOutText(const std::string& path, std::string_view text);
    static void WriteAllBytes(const std::string& path, std::span<const std::uint8_t> buff);
    // A free-form message buffer that WriteMsg writes to the out folder's "testmsg.txt".
    static void AppendLine(std::string_view msg);
    static void WriteMsg();
    // A GET request whose body streams into the file outPath of the platform folder; not yet sent.
    static std::shared_ptr<WebRequest> GetDownloadHandlerFile(const std::string& loadPath,
                                                              const std::string& outPath);

    static inline std::string sb;
};

}  // namespace qelt
