/*
 * Builds, checks, masks and lays out client content from the command line. PackTool::Run chooses a
 * function by the first argument; that function typically parses its options, loads its input into
 * memory, works on it there and writes the result only when the checks have passed. Problems
 * travel as exceptions, UsageError for a wrong call and Failure for work that went wrong, and Run
 * turns them into a message and an exit status. Bundles, banks and host folders are written
 * through writeFile, while packages are written by PackageWriter and serving is left to
 * PackServer.
 */
#include "tools/qelt-pack/PackTool.h"
#include "engine/core/Text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "engine/anim/AnimationClip.h"
#include "engine/audio/SoundBank.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/io/PackageArchive.h"
#include "engine/io/PackageWriter.h"
#include "src/content/CrcText.h"
#include "src/content/Masking.h"
#include "src/scene/TileBlockDescription.h"
#include "src/scene/TileBlockReader.h"
#include "src/scene/TileBlockWriter.h"
#include "tools/qelt-pack/PackServer.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

// Thrown for a wrong command line. It does not derive from std::exception, so it needs the handler
// of its own in Run.
struct UsageError {
    std::string message;
};

// Thrown when the call was right but the work could not be done, such as an unreadable file or two
// assets with one name. Run reports it without pointing to the help.
struct Failure {
    std::string message;
};

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{"cannot read " + path.string()};
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure{"cannot read " + path.string()};
    return bytes;
}

// Through a temporary file beside the target, so that a failed write never leaves half a file.
void writeFile(const fs::path& path, const Bytes& bytes) {
    fs::path temporary = path;
    // Appends to the whole name, so "a/out.ab" goes through "a/out.ab.tmp". Being in the same
    // folder keeps the rename within one file system.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test flushes what is still buffered, so the one test below covers a
        // failed open, a failed write and a disk that filled up at the end.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            throw Failure{"cannot write " + path.string()};
        }
    }
    std::error_code ec;
    // Replaces a target that already exists, which is what lets mask and xor write back over their
    // own input.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw Failure{"cannot write " + path.string() + ": " + ec.message()};
    }
}

// Positional arguments and options of one subcommand; options that take a value are listed.
struct Arguments {
    std::vector<std::string> positional;
    // Keyed by the option as typed, dashes included; when an option is repeated the last value
    // wins.
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;

    bool flag(std::string_view name) const {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
    // An option that was not given yields nullopt, while one given as "" yields an empty string.
    // layout relies on this to refuse an empty version separately.
    std::optional<std::string> value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

// The callers pass 1 as from to skip the subcommand's name. Options and positional arguments may
// be mixed in any order, and a lone "-" counts as positional.
Arguments parse(const std::vector<std::string>& args, std::size_t from,
                const std::vector<std::string>& valueOptions, const std::vector<std::string>& flagOptions) {
    Arguments parsed;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (std::find(valueOptions.begin(), valueOptions.end(), arg) != valueOptions.end()) {
                // The word after a value option is taken whatever it looks like, so "--name -x"
                // sets the name "-x".
                if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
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

// The count must match exactly, so a forgotten or surplus file name is caught before anything is
// read or written.
void requirePositional(const Arguments& arguments, std::size_t count, std::string_view command) {
    if (arguments.positional.size() != count)
        throw UsageError{fmt::format("{0} takes {1} file argument(s)", command, count)};
}

// Lets callers compare against lowercase literals: "Icon.PNG" gives ".png", and a file without an
// extension gives an empty string.
std::string lowercaseExtension(const fs::path& path) {
    return text::toLowerAscii(path.extension().string());
}

// Files below dir in a stable order, so that the same folder always gives the same bundle.
std::vector<fs::path> filesBelow(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure{dir.string() + " is not a folder"};
    std::vector<fs::path> files;
    // Errors while walking go into ec and end the loop early. The test after the loop turns them
    // into a Failure, so a folder that was only partly listed never becomes a bundle with files
    // left out.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir));
    if (ec) throw Failure{"cannot list " + dir.string() + ": " + ec.message()};
    std::sort(files.begin(), files.end());
    return files;
}

// "First/FirstLua.lua" -> "First.FirstLua".
std::string luaModuleName(const fs::path& relative) {
    fs::path withoutExtension = relative;
    // Only the last extension goes, so "A/B.C.lua" gives "A.B.C", the same as "A/B/C.lua".
    // collectBundle refuses such a pair as duplicates.
    withoutExtension.replace_extension();
    std::string name;
    for (const fs::path& part : withoutExtension) {
        if (!name.empty()) name += '.';
        name += part.string();
    }
    return name;
}

// Every file below dir as one bundle; with lua only the .lua files, as text assets named by module.
AssetBundleWriter collectBundle(const fs::path& dir, bool lua) {
    AssetBundleWriter writer;
    // Maps each asset name to the file that gave it. Outside Lua mode the folder is not part of
    // the name, so "ui/Icon.png" and "bg/Icon.jpg" both give "Icon" and the second one is refused.
    std::map<std::string, fs::path> named;
    for (const fs::path& relative : filesBelow(dir)) {
        std::string extension = lowercaseExtension(relative);
        if (lua && extension != ".lua") continue;
        std::string name = lua ? luaModuleName(relative) : relative.stem().string();
        // emplace leaves an existing entry alone, so on a clash it->second is still the earlier
        // file and the message can name both.
        auto [it, fresh] = named.emplace(name, relative);
        if (!fresh)
            throw Failure{fmt::format("{0} and {1} both give the asset name \"{2}\"", it->second.string(),
                                      relative.string(), name)};
        Bytes data = readFile(dir / relative);
        // In Lua mode only .lua files get this far, and all of them are added as text. In the
        // other mode the extension picks the asset kind, and one that is not listed falls through
        // to raw bytes.
        if (lua || extension == ".txt" || extension == ".json")
            writer.addText(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        else if (extension == ".png" || extension == ".jpg" || extension == ".jpeg")
            writer.addPicture(name, std::move(data));
        else if (extension == ".ttf" || extension == ".otf" || extension == ".ttc")
            writer.addFont(name, std::move(data));
        else if (extension == ".prefab")
            writer.addTemplate(name, std::string(data.begin(), data.end()));
        else if (extension == ".anim") {
            // A clip the client could not read is refused here rather than on the phone.
            std::string json(data.begin(), data.end()), problem;
            if (!AnimationClip::fromJson(json, &problem, name))
                throw Failure{fmt::format("{0}: not a clip: {1}", relative.string(), problem)};
            writer.addClip(name, std::move(json));
        } else if (extension == ".controller")
            writer.addController(name, std::string(data.begin(), data.end()));
        else
            writer.addBytes(name, std::move(data));
    }
    // An empty result is treated as a mistyped folder rather than written as a bundle without
    // assets.
    if (writer.empty()) throw Failure{dir.string() + (lua ? " holds no .lua file" : " holds no file")};
    return writer;
}

// The key bytes of a key text, refused unless the client would accept the same text.
Bytes xorKeyBytes(const std::string& text) {
    std::string rejection;
    Bytes key = Masking::ParseXorKey(text, &rejection);
    // An empty key is the sign of refusal; rejection adds the reason when the parser gave one.
    if (key.empty())
        throw Failure{"the key text must be groups of three decimal digits, each 0 to 255" +
                      (rejection.empty() ? std::string() : " (" + rejection + ")")};
    return key;
}

// nullopt means only that the option was not given. A key text that cannot be used throws instead,
// so a caller that gets a value has a usable key.
std::optional<Bytes> xorKeyOption(const Arguments& arguments) {
    std::optional<std::string> text = arguments.value("--xor-key");
    return text ? std::optional<Bytes>(xorKeyBytes(*text)) : std::nullopt;
}

// The output comes first among the positional arguments and the source folder second.
int bundle(const std::vector<std::string>& args, std::ostream& out) {
    Arguments arguments = parse(args, 1, {"--xor-key"}, {"--lua", "--mask"});
    requirePositional(arguments, 2, "bundle");
    std::optional<Bytes> xorKey = xorKeyOption(arguments);
    // The client never XOR-unmasks a Lua bundle, so a bundle masked both ways could not be read at all.
    if (xorKey && arguments.flag("--mask"))
        throw UsageError{"--mask (Lua bundles) and --xor-key (other built-in bundles) exclude each other"};
    fs::path output = arguments.positional[0];
    AssetBundleWriter writer = collectBundle(arguments.positional[1], arguments.flag("--lua"));
    // Masking works on the finished bundle in memory, before it is written, so the size and
    // checksum printed below describe the file as it lies on disk.
    Bytes bytes = writer.writeToMemory();
    if (arguments.flag("--mask")) Masking::_MaskData(bytes);
    if (xorKey) Masking::SimpleXor(bytes, *xorKey);
    writeFile(output, bytes);
    out << fmt::format("{0}: {1} assets, {2} bytes, crc {3}\n", output.string(), writer.size(), bytes.size(),
                       CrcText::CRC32string(bytes));
    return PackTool::Ok;
}

// A sound bank from DIR's sounds and its event text: every sound an event names must decode.
int bank(const std::vector<std::string>& args, std::ostream& out) {
    Arguments arguments = parse(args, 1, {"--events"}, {});
    requirePositional(arguments, 2, "bank");
    fs::path output = arguments.positional[0];
    fs::path dir = arguments.positional[1];
    // A path given with --events is used as it stands, not relative to DIR; only the default lies
    // inside DIR.
    fs::path eventsFile = arguments.value("--events").value_or((dir / "events.txt").string());
    std::string error;
    std::optional<SoundBank> built = SoundBank::parseEventText(toText(readFile(eventsFile)), &error);
    if (!built) throw Failure{eventsFile.string() + ": " + error};
    // An event text that names no bank takes the name of the output file: "out/Music.bank" gives
    // "Music".
    if (built->name.empty()) built->name = output.stem().string();
    for (const SoundBank::Event& event : built->events)
        for (const std::string& sound : event.sounds) {
            // Several events may share a sound; it is read and decoded only for the first of them.
            if (built->sounds.count(sound)) continue;
            // Checked before the name is joined to dir, because the event text could otherwise
            // lead the read out of that folder.
            if (!PackageArchive::isSafeEntryName(sound))
                throw Failure{"event " + event.path + " names a sound outside " + dir.string() + ": " +
                              sound};
            Bytes data = readFile(dir / sound);
            DecodedSound decoded;
            // The decoded samples are thrown away. Decoding only proves that the file is playable,
            // and the bank stores the original encoded bytes.
            if (!SoundDecoder::decode(data, decoded, &error))
                throw Failure{(dir / sound).string() + ": " + error};
            built->sounds[sound] = std::move(data);
        }
    // Runs after the name and the sounds have been filled in, so it judges the bank as it is about
    // to be written.
    if (std::string problem = built->check(); !problem.empty())
        throw Failure{eventsFile.string() + ": " + problem};
    Bytes bytes = built->toBytes();
    writeFile(output, bytes);
    out << fmt::format("{0}: {1} events, {2} sounds, {3} bytes\n", output.string(), built->events.size(),
                       built->sounds.size(), bytes.size());
    return PackTool::Ok;
}

// A folder that already exists is no error, so layout can be run again over an earlier result.
void createFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Failure{"cannot create " + dir.string() + ": " + ec.message()};
}

void writeText(const fs::path& path, std::string_view text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

// Empty items are dropped, so "cn,,en," gives "cn" and "en", and empty text gives an empty list.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t from = 0;
    // The test allows from to equal the size, which happens after a trailing comma. For "cn," the
    // second round starts at 3, where substr is still valid and gives an empty item, and the loop
    // then ends.
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return items;
}

// A content-host folder: check data and version data at the top, and a version folder (one per
// language when given) holding the masked first-script bundle, the resource files and their list.
int layout(const std::vector<std::string>& args, std::ostream& out) {
    Arguments arguments = parse(args, 1,
                                {"--version", "--first", "--first-ab", "--files", "--check", "--id",
                                 "--update-url", "--server-list", "--langs"},
                                {});
    requirePositional(arguments, 1, "layout");
    std::optional<std::string> version = arguments.value("--version");
    if (!version || version->empty()) throw UsageError{"layout needs --version V"};
    // The version becomes a folder below root, so separators and the two dot names are refused to
    // keep the output inside it.
    if (version->find_first_of("/\\") != std::string::npos || *version == "." || *version == "..")
        throw UsageError{"--version must be a plain folder name"};
    std::optional<std::string> first = arguments.value("--first");
    std::optional<std::string> firstAb = arguments.value("--first-ab");
    // Equal means both or neither were given, so one test covers both mistakes.
    if (first.has_value() == firstAb.has_value())
        throw UsageError{"layout needs either --first LUA_DIR or --first-ab FILE"};

    fs::path root = arguments.positional[0];
    Bytes firstBundle;
    if (first) {
        // A bundle built here still has to be masked. The file of --first-ab is stored as it is
        // and therefore must already be masked.
        firstBundle = collectBundle(*first, true).writeToMemory();
        Masking::_MaskData(firstBundle);
    } else {
        firstBundle = readFile(*firstAb);
    }
    // Taken after masking, so it matches the bytes of lua_first.ab as a client downloads them.
    std::string firstCrc = CrcText::CRC32string(firstBundle);

    // The resource files and their list "path,crc,size", read before anything is written.
    std::vector<std::pair<std::string, Bytes>> files;
    std::string fileList;
    if (std::optional<std::string> filesDir = arguments.value("--files")) {
        for (const fs::path& relative : filesBelow(*filesDir)) {
            std::string name = relative.generic_string();
            // The comma separates the fields of a list line, so one inside a name would shift the
            // checksum and the size.
            if (name.find(',') != std::string::npos)
                throw Failure{"a resource file name may not hold a comma: " + name};
            Bytes data = readFile(fs::path(*filesDir) / relative);
            fileList += fmt::format("{0},{1},{2}\n", name, CrcText::CRC32string(data), data.size());
            files.emplace_back(name, std::move(data));
        }
    }

    std::vector<std::string> langs = splitList(arguments.value("--langs").value_or(""));
    std::vector<fs::path> versionFolders;
    // Without languages the version folder itself is filled. With version 1.0 and "cn,en" the
    // folders are 1.0/cn and 1.0/en, and 1.0 holds nothing else.
    if (langs.empty()) versionFolders.push_back(root / *version);
    for (const std::string& lang : langs) {
        // The dot is refused as well, which also rules out "..". This happens before the first
        // write, so a bad code leaves no partial output.
        if (lang.find_first_of("/\\.") != std::string::npos)
            throw UsageError{"a language code must be a plain folder name: " + lang};
        versionFolders.push_back(root / *version / lang);
    }

    for (const fs::path& folder : versionFolders) {
        createFolder(folder);
        writeFile(folder / "lua_first.ab", firstBundle);
        writeText(folder / "files.txt", fileList);
        for (const auto& [name, data] : files) {
            // A name such as "ui/a.png" needs its "ui" folder first, since writeFile does not
            // create folders.
            createFolder((folder / name).parent_path());
            writeFile(folder / name, data);
        }
    }

    std::string versionText = fmt::format("version={0}\nfirstVersion={1}\n", *version, firstCrc);
    // Each language has a line of its own, for example "firstVersioncn=...", but the checksum is
    // the same because every folder holds the same bundle.
    for (const std::string& lang : langs) versionText += fmt::format("firstVersion{0}={1}\n", lang, firstCrc);

    std::string checkText;
    // A file given with --check is copied as it is and takes precedence over --id, --update-url
    // and --server-list.
    if (std::optional<std::string> check = arguments.value("--check")) {
        Bytes data = readFile(*check);
        checkText.assign(data.begin(), data.end());
    } else if (std::optional<std::string> id = arguments.value("--id")) {
        // An address that was not given leaves its field empty, so the later fields keep their
        // positions.
        checkText = fmt::format("{0};{1};{2};0\n", *id, arguments.value("--update-url").value_or(""),
                                arguments.value("--server-list").value_or(""));
    } else {
        // No package entry: every package keeps the update root it was built with.
        checkText = "ctr,0,0\n";
    }
    // Version data last, so that a host being laid out never publishes a version whose folder is incomplete.
    writeText(root / "check.txt", checkText);
    writeText(root / "version.txt", versionText);
    out << fmt::format("{0}: version {1}, lua_first.ab crc {2}, {3} resource files\n", root.string(),
                       *version, firstCrc, files.size());
    return PackTool::Ok;
}

// Masking and unmasking are the same operation on the bytes; the unmask flag only changes the
// wording of messages.
int mask(const std::vector<std::string>& args, bool unmask) {
    Arguments arguments = parse(args, 1, {"-o"}, {});
    requirePositional(arguments, 1, unmask ? "unmask" : "mask");
    fs::path input = arguments.positional[0];
    Bytes bytes = readFile(input);
    // A file of three bytes is refused here and one of four is accepted. The test comes before the
    // write, so an in-place call leaves a short file untouched.
    if (bytes.size() < 4)
        throw Failure{input.string() + " is shorter than four bytes and cannot be " +
                      (unmask ? "unmasked" : "masked")};
    Masking::_MaskData(bytes);
    // Without -o this writes over the input, which is possible because the whole file is already
    // in memory.
    writeFile(arguments.value("-o").value_or(input.string()), bytes);
    return PackTool::Ok;
}

int xorFile(const std::vector<std::string>& args) {
    Arguments arguments = parse(args, 1, {"-o", "--key"}, {});
    requirePositional(arguments, 1, "xor");
    std::optional<std::string> keyText = arguments.value("--key");
    if (!keyText) throw UsageError{"xor needs --key TEXT"};
    // The key is checked before the input is read, so a bad key text never touches the file.
    Bytes key = xorKeyBytes(*keyText);
    fs::path input = arguments.positional[0];
    Bytes bytes = readFile(input);
    Masking::SimpleXor(bytes, key);
    writeFile(arguments.value("-o").value_or(input.string()), bytes);
    return PackTool::Ok;
}

// The slash belongs to the prefix: cutting it off an entry leaves a path without a leading slash,
// and a folder such as "AndroidX/" does not match.
constexpr std::string_view PlatformFolder = "Android/";

// The launcher files the client reads XOR-unmasked from the installed package: its text files and its
// two platform bundles. The first-script bundle has a masking of its own, and pictures are never masked.
bool isXorMaskedLauncherFile(std::string_view entry) {
    static const std::string_view texts[] = {"firstVersion.txt", "version.txt",  "gameDefine.txt",
                                             "ConstDefine.txt",  "initPack.txt", "FirstLang.txt"};
    static const std::string_view bundles[] = {"Android/lib/ttffont/gamefont.ab",
                                               "Android/firstui/firstloadingview.ab"};
    // Compares the whole entry with exact case, so "sub/version.txt" is not taken for the
    // launcher's own version.txt.
    if (std::find(std::begin(texts), std::end(texts), entry) != std::end(texts) ||
        std::find(std::begin(bundles), std::end(bundles), entry) != std::end(bundles))
        return true;
    // Per-language launcher texts: "Langs/<code>/FirstLang.txt".
    constexpr std::string_view langs = "Langs/", file = "/FirstLang.txt";
    // The fixed parts take 6 and 14 characters, so "Langs/en/FirstLang.txt" with 22 leaves "en".
    // Requiring more than 20 demands a code and keeps the subtraction below from going negative.
    // "Langs/a/b/FirstLang.txt" leaves "a/b" and is refused for its slash.
    return entry.size() > langs.size() + file.size() && entry.starts_with(langs) && entry.ends_with(file) &&
           entry.substr(langs.size(), entry.size() - langs.size() - file.size()).find('/') ==
               std::string_view::npos;
}

// Files the launcher finds through the replacement map of the key file, besides the masked ones.
bool isRenamedLauncherFile(std::string_view entry) {
    // The two entries added here get a new name but keep their bytes, since maskedPackage masks
    // only what isXorMaskedLauncherFile accepts.
    return isXorMaskedLauncherFile(entry) || entry == "lua_first.ab" || entry == "Loading/bg_loading.png";
}

// A masked package: every launcher file XOR-masked with the key and stored under a name of its own, and
// the key file "firstkey.txt" (masked as well) mapping each file's name to its stored name. The launcher
// maps a platform bundle by its name below the platform folder and keeps the folder in front.
PackageWriter maskedPackage(const PackageWriter& plain, const std::string& id, const std::string& name,
                            const std::string& keyText, const Bytes& key) {
    if (std::any_of(plain.assets().begin(), plain.assets().end(),
                    [](const auto& asset) { return asset.first == "firstkey.txt"; }))
        throw Failure{"the assets folder already holds a firstkey.txt; a masked package writes its own"};
    PackageWriter masked(id, name);
    masked.setMaskKey(keyText);
    std::map<std::string, std::string> stored;  // stored entry -> the entry it came from
    std::string keyFile;
    for (const auto& [entry, data] : plain.assets()) {
        // A copy, because masking changes the bytes in place and the plain package must stay as it
        // was.
        Bytes bytes = data;
        std::string target = entry;
        // "Android/firstui/firstloadingview.ab" is listed in the key file as
        // "firstui/firstloadingview.ab" and stored as "Android/q<crc>.dat"; "version.txt" is
        // listed under its full name and stored at the top. Entries that are not renamed keep both
        // name and bytes.
        if (isRenamedLauncherFile(entry)) {
            bool platform = entry.starts_with(PlatformFolder);
            std::string mapped = platform ? entry.substr(PlatformFolder.size()) : entry;
            // Derived from the key and the name, so the same input always gives the same package.
            std::string replacement = "q" + CrcText::CRC32string(toBytes(keyText + "/" + mapped)) + ".dat";
            keyFile += mapped + "\t" + replacement + "\n";
            target = platform ? std::string(PlatformFolder) + replacement : replacement;
            if (isXorMaskedLauncherFile(entry)) Masking::SimpleXor(bytes, key);
        }
        // Two checksums may coincide, or an ordinary asset may already carry a generated name.
        // Either would make one entry hide the other, so it is refused.
        auto [it, fresh] = stored.emplace(target, entry);
        if (!fresh)
            throw Failure{fmt::format("{0} and {1} would both be stored as {2}", it->second, entry, target)};
        masked.addAsset(target, std::move(bytes));
    }
    Bytes keyBytes = toBytes(keyFile);
    // Masked with the same key as the launcher files, once the loop has added every line.
    Masking::SimpleXor(keyBytes, key);
    if (!stored.emplace("firstkey.txt", "firstkey.txt").second)
        throw Failure{"a stored name collides with firstkey.txt"};
    masked.addAsset("firstkey.txt", std::move(keyBytes));
    return masked;
}

int package(const std::vector<std::string>& args, std::ostream& out) {
    Arguments arguments = parse(args, 1, {"--id", "--name", "--xor-key"}, {});
    requirePositional(arguments, 2, "package");
    std::optional<std::string> id = arguments.value("--id");
    std::optional<std::string> name = arguments.value("--name");
    // Both are tested before they are dereferenced below, and an empty value still counts as
    // given.
    if (!id || !name) throw UsageError{"package needs --id ID and --name NAME"};
    std::optional<Bytes> xorKey = xorKeyOption(arguments);
    PackageWriter writer(*id, *name);
    std::string error;
    if (!writer.addAssetsFolder(arguments.positional[1], &error)) throw Failure{error};
    // The key option is certain to be present when xorKey holds a value, so dereferencing it is
    // valid. The plain writer is replaced as a whole, and the write below does not need to know
    // which kind it has.
    if (xorKey) writer = maskedPackage(writer, *id, *name, *arguments.value("--xor-key"), *xorKey);
    if (!writer.write(arguments.positional[0], &error)) throw Failure{error};
    // A masked package counts one asset more than the folder holds, because firstkey.txt is added
    // to it.
    out << fmt::format("{0}: {1} assets{2}\n", arguments.positional[0], writer.assets().size(),
                       xorKey ? ", launcher files masked" : "");
    return PackTool::Ok;
}

// Prints the same checksum text that layout puts into files.txt and version.txt, so the two can be
// compared directly.
int crc(const std::vector<std::string>& args, std::ostream& out) {
    Arguments arguments = parse(args, 1, {}, {});
    requirePositional(arguments, 1, "crc");
    Bytes bytes = readFile(arguments.positional[0]);
    out << CrcText::CRC32string(bytes) << '\n';
    return PackTool::Ok;
}

// A grass tile block from its text description, read back as the client reads it before it is written.
int grassTile(const std::vector<std::string>& args, std::ostream& out) {
    Arguments arguments = parse(args, 1, {}, {});
    requirePositional(arguments, 2, "grass-tile");
    const fs::path output = arguments.positional[0];
    const fs::path input = arguments.positional[1];
    const Bytes text = readFile(input);
    std::vector<TileBlockWriter::Tile> tiles;
    std::string error;
    if (!TileBlockDescription::parse(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), tiles, error))
        throw Failure{input.string() + ": " + error};
    Bytes block;
    // Caught here only to put the name of the description file in front of the message; other
    // exceptions go on to Run.
    try {
        block = TileBlockWriter::encode(tiles);
    } catch (const std::invalid_argument& e) {
        throw Failure{input.string() + ": " + e.what()};
    }
    std::vector<TileData> check;
    // The headers read into check are not used further; what counts is whether reading succeeds.
    // It has to come before writeFile so that a refused block never replaces an earlier good
    // output.
    if (!TileBlockReader::readHeaders(block, check, error))
        throw Failure{input.string() + ": the written block does not read back: " + error};
    // A total over all tiles for the summary line: tiles with 3 and 5 instances are reported as 8.
    std::size_t instances = 0;
    for (const TileBlockWriter::Tile& tile : tiles) instances += tile.instances.size();
    writeFile(output, block);
    out << fmt::format("{0}: {1} tiles, {2} instances, {3} bytes\n", output.string(), tiles.size(), instances,
                       block.size());
    return PackTool::Ok;
}

}  // namespace

// Used for the help command on the normal output and for a call without arguments on the error
// stream. The options listed here are not tied to the lists passed to parse, so both have to be
// changed together.
void PackTool::PrintHelp(std::ostream& out) {
    out << "qelt-pack: builds and prepares the content of qelt-client\n"
           "\n"
           "usage:\n"
           "  qelt-pack bundle OUT.ab DIR [--lua] [--mask | --xor-key TEXT]\n"
           "      a resource bundle of every file below DIR. With --lua only .lua files, each a text asset\n"
           "      named by its path with dots (First/FirstLua.lua -> First.FirstLua); otherwise assets are\n"
           "      named by file name without extension: .png/.jpg pictures, .ttf/.otf fonts, .prefab\n"
           "      scene-object templates, .txt/.json texts, anything else raw bytes. --mask masks the\n"
           "      written bundle as the client unmasks Lua bundles; --xor-key XOR-masks it as the client\n"
           "      unmasks the other bundles of a masked package.\n"
           "  qelt-pack bank OUT.bank DIR [--events FILE]\n"
           "      a sound bank of the sounds (WAV, Ogg Vorbis) in DIR that the event text (DIR/events.txt\n"
           "      by default) names: \"bus PATH volume=V\" and \"event PATH sounds=a.wav,b.ogg bus=PATH\n"
           "      loop=BOOL 3d=BOOL volume=V pitch=P fadeout=SECONDS min=M max=M param:NAME=V\" lines.\n"
           "  qelt-pack mask FILE [-o OUT]\n"
           "  qelt-pack unmask FILE [-o OUT]\n"
           "      masks or unmasks a Lua bundle (the same operation both ways); in place without -o.\n"
           "  qelt-pack xor FILE --key TEXT [-o OUT]\n"
           "      XOR-masks a launcher file with a key text of three-digit decimal groups (\"0121800\").\n"
           "  qelt-pack package OUT.apk ASSETS_DIR --id ID --name NAME [--xor-key TEXT]\n"
           "      an installed package holding every file of ASSETS_DIR under assets/. --xor-key makes a\n"
           "      masked package: the launcher's files are XOR-masked and stored under other names, which\n"
           "      the masked key file firstkey.txt maps; the manifest names the key for the client.\n"
           "  qelt-pack crc FILE\n"
           "      prints the CRC text of the file (lowercase hexadecimal without leading zeros).\n"
           "  qelt-pack layout OUT_DIR --version V (--first LUA_DIR | --first-ab FILE) [--files DIR]\n"
           "                   [--langs cn,en] [--check FILE | --id ID [--update-url URL] [--server-list "
           "URL]]\n"
           "      a content-host folder: check.txt, version.txt and the version folder V (or V/<lang>/ for\n"
           "      each language) holding lua_first.ab, the files of DIR and their list files.txt.\n"
           "  qelt-pack serve DIR [--port N] [--port-file FILE]\n"
           "      serves DIR over HTTP on 127.0.0.1 until interrupted (port 0, the default, picks a free "
           "one).\n"
           "  qelt-pack grass-tile OUT.bytes DESCRIPTION.txt\n"
           "      a packed grass tile block for WindBlows from a text description: \"tile X Y Z\" starts a\n"
           "      tile, \"draw MESH MATERIAL\" a draw call of it, \"instance X Y Z [RX RY RZ [SX SY SZ "
           "[VALUE]]]\"\n"
           "      and \"grid NX NZ SPACING [...]\" add instances to it; \"meshes\" and \"materials\" name "
           "the\n"
           "      table entries; \"#\" starts a comment.\n"
           "  qelt-pack --help\n"
           "\n"
           "exit status: 0 done, 1 failed, 2 wrong usage\n";
}

// args holds no program name: args[0] is already the subcommand. The subcommands report trouble by
// throwing, and this is the one place where their exceptions become exit statuses.
int PackTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
        if (command == "bundle") return bundle(args, out);
        if (command == "bank") return bank(args, out);
        // One function serves both names, and the comparison tells it which one was typed.
        if (command == "mask" || command == "unmask") return mask(args, command == "unmask");
        if (command == "xor") return xorFile(args);
        if (command == "package") return package(args, out);
        if (command == "crc") return crc(args, out);
        if (command == "layout") return layout(args, out);
        if (command == "grass-tile") return grassTile(args, out);
        // The server gets the error stream because it prints its own messages and returns its
        // status instead of throwing UsageError or Failure.
        if (command == "serve") return PackServer::Run(args, out, err);
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& e) {
        err << "qelt-pack: " << e.message << "\n(qelt-pack --help lists the commands)\n";
        return Usage;
    } catch (const Failure& e) {
        err << "qelt-pack: " << e.message << '\n';
        return Failed;
    } catch (const std::exception& e) {
        // Takes what the libraries throw themselves, such as a file system error from the calls
        // that have no error code argument.
        err << "qelt-pack: " << e.what() << '\n';
        return Failed;
    }
}

}  // namespace qelt
