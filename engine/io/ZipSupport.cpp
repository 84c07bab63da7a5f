#include "engine/io/ZipSupport.h"

#include <cstdlib>
#include <ctime>

namespace qelt::zipsupport {

namespace {

// libzip turns the DOS time of every entry into a time_t with mktime while it reads an archive's
// directory, and with TZ unset the C library looks at its zone file again on each call (a stat per
// entry, a third of a bundle's open time). Naming that same zone file in TZ, once at start-up before
// any thread runs, leaves the zone as it was and makes the lookup happen once.
[[maybe_unused]] const bool timeZoneNamed = [] {
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    return true;
}();

}  // namespace

std::string errorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string errorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

std::optional<Bytes> readEntry(zip_t* archive, zip_uint64_t index, std::string* error) {
    // No zip_stat here: it converts the entry's DOS time through mktime, which costs a look at the
    // time zone file per entry. The data decides the size instead of the (outside) header.
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) {
        if (error) *error = zip_strerror(archive);
        return std::nullopt;
    }
    Bytes out(4096);
    std::size_t size = 0;
    for (;;) {
        if (size == out.size()) out.resize(out.size() * 2);
        zip_int64_t got = zip_fread(file, out.data() + size, out.size() - size);
        if (got < 0) {
            if (error) *error = zip_file_strerror(file);
            zip_fclose(file);
            return std::nullopt;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    zip_fclose(file);
    out.resize(size);
    return out;
}

}  // namespace qelt::zipsupport
