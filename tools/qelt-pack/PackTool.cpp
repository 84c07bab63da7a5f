#include "tools/qelt-pack/PackTool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "engine/io/AssetBundleWriter.h"
#include "engine/io/PackageWriter.h"
#include "src/launcher/FirstUtil.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

struct UsageError {
    std::string message;
};

struct Failure {
    std::string message;
};

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{"cannot read " + path.string()};
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw Failure{"cannot read " + path.string()};
    return bytes;
}

// Through a temporary file beside the target, so that a failed write never leaves half a file.
void writeFile(const fs::path& path, const Bytes& bytes)
{
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            throw Failure{"cannot write " + path.string()};
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw Failure{"cannot write " + path.string() + ": " + ec.message()};
    }
}

// Positional arguments and options of one subcommand; options that take a value are listed.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;

    bool flag(std::string_view name) const { return std::find(flags.begin(), flags.end(), name) != flags.end(); }
    std::optional<std::string> value(const std::string& name) const
    {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

Arguments parse(const std::vector<std::string>& args, std::size_t from, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& flagOptions)
{
    Arguments parsed;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (std::find(valueOptions.begin(), valueOptions.end(), arg) != valueOptions.end()) {
                if (i + 1 >= args.size())
                    throw UsageError{arg + " needs a value"};
                parsed.values[arg] = args[++i];
            } else if (std::find(flagOptions.begin(), flagOptions.end(), arg) != flagOptions.end()) {
                parsed.flags.push_back(arg);
            } else {
                throw UsageError{"unknown option " + arg};
            }
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

void requirePositional(const Arguments& arguments, std::size_t count, std::string_view command)
{
    if (arguments.positional.size() != count)
        throw UsageError{fmt::format("{0} takes {1} file argument(s)", command, count)};
}

std::string lowercaseExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Files below dir in a stable order, so that the same folder always gives the same bundle.
std::vector<fs::path> filesBelow(const fs::path& dir)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw Failure{dir.string() + " is not a folder"};
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), dir));
    if (ec)
        throw Failure{"cannot list " + dir.string() + ": " + ec.message()};
    std::sort(files.begin(), files.end());
    return files;
}

// "First/FirstLua.lua" -> "First.FirstLua".
std::string luaModuleName(const fs::path& relative)
{
    fs::path withoutExtension = relative;
    withoutExtension.replace_extension();
    std::string name;
    for (const fs::path& part : withoutExtension) {
        if (!name.empty())
            name += '.';
        name += part.string();
    }
    return name;
}

int bundle(const std::vector<std::string>& args, std::ostream& out)
{
    Arguments arguments = parse(args, 1, {}, {"--lua", "--mask"});
    requirePositional(arguments, 2, "bundle");
    fs::path output = arguments.positional[0];
    fs::path dir = arguments.positional[1];
    bool lua = arguments.flag("--lua");

    AssetBundleWriter writer;
    std::map<std::string, fs::path> named;
    for (const fs::path& relative : filesBelow(dir)) {
        std::string extension = lowercaseExtension(relative);
        if (lua && extension != ".lua")
            continue;
        std::string name = lua ? luaModuleName(relative) : relative.stem().string();
        auto [it, fresh] = named.emplace(name, relative);
        if (!fresh)
            throw Failure{fmt::format("{0} and {1} both give the asset name \"{2}\"", it->second.string(),
                                      relative.string(), name)};
        Bytes data = readFile(dir / relative);
        if (lua || extension == ".txt" || extension == ".json")
            writer.addText(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        else if (extension == ".png" || extension == ".jpg" || extension == ".jpeg")
            writer.addPicture(name, std::move(data));
        else if (extension == ".ttf" || extension == ".otf" || extension == ".ttc")
            writer.addFont(name, std::move(data));
        else if (extension == ".prefab")
            writer.addTemplate(name, std::string(data.begin(), data.end()));
        else
            writer.addBytes(name, std::move(data));
    }
    if (writer.empty())
        throw Failure{dir.string() + (lua ? " holds no .lua file" : " holds no file")};

    Bytes bytes = writer.writeToMemory();
    if (arguments.flag("--mask"))
        FirstUtil::_MaskData(bytes);
    writeFile(output, bytes);
    out << fmt::format("{0}: {1} assets, {2} bytes, crc {3}\n", output.string(), writer.size(), bytes.size(),
                       FirstUtil::CRC32string(bytes));
    return PackTool::Ok;
}

int mask(const std::vector<std::string>& args, bool unmask)
{
    Arguments arguments = parse(args, 1, {"-o"}, {});
    requirePositional(arguments, 1, unmask ? "unmask" : "mask");
    fs::path input = arguments.positional[0];
    Bytes bytes = readFile(input);
    if (bytes.size() < 4)
        throw Failure{input.string() + " is shorter than four bytes and cannot be " + (unmask ? "unmasked" : "masked")};
    FirstUtil::_MaskData(bytes);
    writeFile(arguments.value("-o").value_or(input.string()), bytes);
    return PackTool::Ok;
}

int xorFile(const std::vector<std::string>& args)
{
    Arguments arguments = parse(args, 1, {"-o", "--key"}, {});
    requirePositional(arguments, 1, "xor");
    std::optional<std::string> keyText = arguments.value("--key");
    if (!keyText)
        throw UsageError{"xor needs --key TEXT"};
    Bytes key = FirstUtil::ParseXorKey(*keyText);
    if (key.empty())
        throw Failure{"the key text must be groups of three decimal digits, each 0 to 255"};
    fs::path input = arguments.positional[0];
    Bytes bytes = readFile(input);
    FirstUtil::SimpleXor(bytes, key);
    writeFile(arguments.value("-o").value_or(input.string()), bytes);
    return PackTool::Ok;
}

int package(const std::vector<std::string>& args, std::ostream& out)
{
    Arguments arguments = parse(args, 1, {"--id", "--name"}, {});
    requirePositional(arguments, 2, "package");
    std::optional<std::string> id = arguments.value("--id");
    std::optional<std::string> name = arguments.value("--name");
    if (!id || !name)
        throw UsageError{"package needs --id ID and --name NAME"};
    PackageWriter writer(*id, *name);
    std::string error;
    if (!writer.addAssetsFolder(arguments.positional[1], &error))
        throw Failure{error};
    if (!writer.write(arguments.positional[0], &error))
        throw Failure{error};
    out << fmt::format("{0}: {1} assets\n", arguments.positional[0], writer.assets().size());
    return PackTool::Ok;
}

int crc(const std::vector<std::string>& args, std::ostream& out)
{
    Arguments arguments = parse(args, 1, {}, {});
    requirePositional(arguments, 1, "crc");
    Bytes bytes = readFile(arguments.positional[0]);
    out << FirstUtil::CRC32string(bytes) << '\n';
    return PackTool::Ok;
}

} // namespace

void PackTool::PrintHelp(std::ostream& out)
{
    out << "qelt-pack: builds and prepares the content of qelt-client\n"
           "\n"
           "usage:\n"
           "  qelt-pack bundle OUT.ab DIR [--lua] [--mask]\n"
           "      a resource bundle of every file below DIR. With --lua only .lua files, each a text asset\n"
           "      named by its path with dots (First/FirstLua.lua -> First.FirstLua); otherwise assets are\n"
           "      named by file name without extension: .png/.jpg pictures, .ttf/.otf fonts, .prefab\n"
           "      scene-object templates, .txt/.json texts, anything else raw bytes. --mask masks the\n"
           "      written bundle as the client unmasks Lua bundles.\n"
           "  qelt-pack mask FILE [-o OUT]\n"
           "  qelt-pack unmask FILE [-o OUT]\n"
           "      masks or unmasks a Lua bundle (the same operation both ways); in place without -o.\n"
           "  qelt-pack xor FILE --key TEXT [-o OUT]\n"
           "      XOR-masks a launcher file with a key text of three-digit decimal groups (\"0121800\").\n"
           "  qelt-pack package OUT.apk ASSETS_DIR --id ID --name NAME\n"
           "      an installed package holding every file of ASSETS_DIR under assets/.\n"
           "  qelt-pack crc FILE\n"
           "      prints the CRC text of the file (lowercase hexadecimal without leading zeros).\n"
           "  qelt-pack --help\n"
           "\n"
           "exit status: 0 done, 1 failed, 2 wrong usage\n";
}

int PackTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        PrintHelp(err);
        return Usage;
    }
    const std::string& command = args[0];
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            PrintHelp(out);
            return Ok;
        }
        if (command == "bundle")
            return bundle(args, out);
        if (command == "mask" || command == "unmask")
            return mask(args, command == "unmask");
        if (command == "xor")
            return xorFile(args);
        if (command == "package")
            return package(args, out);
        if (command == "crc")
            return crc(args, out);
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& e) {
        err << "qelt-pack: " << e.message << "\n(qelt-pack --help lists the commands)\n";
        return Usage;
    } catch (const Failure& e) {
        err << "qelt-pack: " << e.message << '\n';
        return Failed;
    } catch (const std::exception& e) {
        err << "qelt-pack: " << e.what() << '\n';
        return Failed;
    }
}

} // namespace qelt
