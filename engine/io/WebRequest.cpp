/*
 * Runs one request from its address to a finished result: text, a decoded texture, a loaded bundle
 * or a file on disk. Web addresses become a transfer that is either queued with the driver or run
 * on the spot, and its outcome comes back through complete(). File and package addresses are read
 * directly during the send. Both paths end in finishBody() on success or fail() otherwise, which
 * set the result and mark the request done. A request is sent once, and results that arrive after
 * it is done or destroyed are ignored. The last part registers the class for scripts.
 */
#include "engine/io/WebRequest.h"
#include "engine/core/Text.h"

#include "engine/assets/Texture2D.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/PackageArchive.h"
#include "engine/io/WebRequestDriver.h"
#include "engine/io/WebTransfer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>

namespace qelt {

namespace {

constexpr std::string_view FilePrefix = "file://";
constexpr std::string_view JarPrefix = "jar:file://";

bool isHttpAddress(std::string_view url) {
    auto lower = [&](std::string_view prefix) {
        return url.size() > prefix.size() && text::equalsNoCase(url.substr(0, prefix.size()), prefix);
    };
    return lower("http://") || lower("https://");
}

// Package archives stay open between requests: the launcher reads many small files from one package.
class ArchiveCache {
public:
    // Returns the kept archive only while the file's time and size are unchanged, so a package
    // replaced on disk is opened anew. The list runs from most to least recently used.
    std::shared_ptr<PackageArchive> open(const std::filesystem::path& path, std::string* error) {
        std::error_code ec;
        auto stamp = std::filesystem::last_write_time(path, ec);
        auto size = ec ? 0 : std::filesystem::file_size(path, ec);
        // Held while opening as well, so two threads asking for the same package don't both open
        // it.
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->path != path) continue;
            if (!ec && it->stamp == stamp && it->size == size) {
                // splice moves the node without copying it, so the iterator still points to the
                // entry on the next line.
                entries_.splice(entries_.begin(), entries_, it);
                return it->archive;
            }
            entries_.erase(it);
            break;
        }
        auto archive = PackageArchive::open(path, error);
        // If the time or size couldn't be read, the archive is returned but not kept, since there
        // would be nothing to check it against later.
        if (archive && !ec) {
            entries_.push_front(Entry{path, stamp, size, archive});
            // A fifth archive pushes out the least recently used one. Requests still reading from
            // that one hold their own pointer, so it closes only when they let go.
            if (entries_.size() > 4) entries_.pop_back();
        }
        return archive;
    }

private:
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type stamp;
        std::uintmax_t size;
        std::shared_ptr<PackageArchive> archive;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;
};

ArchiveCache& archiveCache() {
    static ArchiveCache cache;
    return cache;
}

constexpr std::uint64_t MiB = 1024 * 1024;

// Large enough for the biggest file of its kind a content host serves (a script bundle fetched as
// bytes, a full-screen picture, a resource bundle held in memory, a package written to disk), small
// enough that a host sending without end cannot exhaust memory or disk.
std::atomic<std::uint64_t>& defaultLimitOf(WebBodyKind kind) {
    // Indexed by the number of the kind, so the order here must follow the order of WebBodyKind.
    // Being atomic, a limit can be changed while other threads read it.
    static std::atomic<std::uint64_t> limits[] = {64 * MiB, 32 * MiB, 256 * MiB, 2048 * MiB};
    return limits[static_cast<std::size_t>(kind)];
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::get(std::string url) {
    return std::make_shared<WebRequest>("GET", std::move(url), Handler::Buffer);
}

std::shared_ptr<WebRequest> WebRequest::post(std::string url, const WebForm& form) {
    return post(std::move(url), form.encode(), std::string(WebForm::ContentType));
}

std::shared_ptr<WebRequest> WebRequest::post(std::string url, std::string body, std::string contentType) {
    auto request = std::make_shared<WebRequest>("POST", std::move(url), Handler::Buffer);
    request->upload_ = toBytes(body);
    // An empty content type adds no header at all.
    if (!contentType.empty()) request->setRequestHeader("Content-Type", std::move(contentType));
    return request;
}

std::shared_ptr<WebRequest> WebRequest::getTexture(std::string url) {
    return std::make_shared<WebRequest>("GET", std::move(url), Handler::Texture);
}

std::shared_ptr<WebRequest> WebRequest::getAssetBundle(std::string url) {
    return std::make_shared<WebRequest>("GET", std::move(url), Handler::AssetBundle);
}

WebRequest::WebRequest(std::string method, std::string url, Handler handler)
    : Object(url), method_(std::move(method)), url_(std::move(url)), handler_(handler) {}

WebRequest::~WebRequest() {
    // A transfer still under way has nobody left to receive its result.
    if (transfer_ && !done_) WebRequestDriver::instance().cancel(transfer_);
}

void WebRequest::setRequestHeader(std::string name, std::string value) {
    for (auto& header : requestHeaders_) {
        // Header names are compared without regard to case: setting "content-type" after
        // "Content-Type" replaces the value and keeps the first spelling, so a name is never
        // listed twice.
        if (text::equalsNoCase(header.first, name)) {
            header.second = std::move(value);
            return;
        }
    }
    requestHeaders_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> WebRequest::requestHeader(std::string_view name) const {
    for (const auto& [key, value] : requestHeaders_)
        if (text::equalsNoCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> WebRequest::responseHeader(std::string_view name) const {
    // When the server sent a header several times, the first one is returned.
    for (const auto& [key, value] : responseHeaders_)
        if (text::equalsNoCase(key, name)) return value;
    return std::nullopt;
}

std::uint64_t WebRequest::defaultBodyLimit(WebBodyKind kind) {
    return defaultLimitOf(kind).load();
}

void WebRequest::setDefaultBodyLimit(WebBodyKind kind, std::uint64_t bytes) {
    defaultLimitOf(kind).store(bytes);
}

WebBodyKind WebRequest::bodyKind() const noexcept {
    // A download file decides the kind before the handler does, so any request written to disk
    // gets the file limit.
    if (downloadFile_) return WebBodyKind::File;
    if (handler_ == Handler::Texture) return WebBodyKind::Texture;
    if (handler_ == Handler::AssetBundle) return WebBodyKind::Bundle;
    return WebBodyKind::Text;
}

std::uint64_t WebRequest::bodyLimit() const {
    // A limit set on the request wins, even one of 0; otherwise the default for its kind is looked
    // up at the time of the call.
    return bodyLimit_ ? *bodyLimit_ : defaultBodyLimit(bodyKind());
}

// Copies the settings, so changing the request after sending doesn't affect the transfer under
// way.
std::shared_ptr<WebTransfer> WebRequest::makeTransfer() {
    auto transfer = std::make_shared<WebTransfer>();
    transfer->method = method_;
    transfer->url = url_;
    transfer->requestHeaders = requestHeaders_;
    transfer->upload = upload_;
    transfer->timeoutSeconds = timeout_;
    transfer->proxy = proxy_;
    transfer->followRedirects = followRedirects_;
    transfer->bodyLimit = bodyLimit();
    transfer->downloadFile = downloadFile_;
    // The link back is weak: the request owns the transfer, and a strong link would keep both
    // alive forever.
    transfer->owner = weak_from_this();
    return transfer;
}

WebRequest& WebRequest::send() {
    if (sent_ || isDestroyed()) return *this;
    // Set before anything can fail, so a request that fails at once can't be sent again either.
    sent_ = true;
    // lock() gives null for a request not owned by a shared_ptr, where shared_from_this() would
    // throw.
    auto self = weak_from_this().lock();
    if (!self) {
        fail(WebRequestResult::ConnectionError, WebErrorKind::Transfer,
             "A request must be made by WebRequest::get, post, getTexture or getAssetBundle");
        return *this;
    }
    // A local file or a package entry is read at once: waiting for a pump would only add a frame.
    if (!isHttpAddress(url_)) {
        completeLocal();
        return *this;
    }
    // Must be set before the request is queued, because the driver is handed only the request, and
    // abort() and the progress calls look for the transfer here.
    transfer_ = makeTransfer();
    WebRequestDriver::instance().enqueue(std::move(self));
    return *this;
}

// Returns with the request finished. It hands no shared pointer to the driver, so unlike send() it
// doesn't need the request to be owned by one.
WebRequest& WebRequest::sendAndWait() {
    if (sent_ || isDestroyed()) return *this;
    sent_ = true;
    if (!isHttpAddress(url_)) {
        completeLocal();
        return *this;
    }
    transfer_ = makeTransfer();
    blocking_ = true;
    transfer_->runBlocking();
    blocking_ = false;
    // If the request was disposed of during the blocking call, complete() sees that it is
    // destroyed and drops the outcome.
    complete(std::move(transfer_->completion));
    return *this;
}

void WebRequest::abort() {
    if (blocking_) {
        transfer_->cancelled = true;  // the blocking call notices it and finishes as aborted
        return;
    }
    // Aborting before the send does nothing, and the request can still be sent. A local request is
    // already done when send() returns, so it can't be aborted afterwards.
    if (!sent_ || done_) return;
    if (transfer_) WebRequestDriver::instance().cancel(transfer_);
    // Marks the request done, so a completion that still arrives is ignored by complete().
    fail(WebRequestResult::ConnectionError, WebErrorKind::Aborted, "Request aborted");
}

void WebRequest::dispose() {
    if (isDestroyed()) return;
    // Comes first, while the transfer can still be cancelled; for a request not yet sent or
    // already done it changes nothing.
    abort();
    // Swapping with an empty buffer gives the memory back, where clear() would keep the capacity.
    Bytes().swap(body_);
    texture_.reset();
    bundle_.reset();
    responseHeaders_.clear();
    markDestroyed();
}

void WebRequest::destroyObject(bool) {
    dispose();
}

float WebRequest::downloadProgress() const {
    if (done_) return 1.0f;
    if (!transfer_) return 0.0f;
    auto total = transfer_->expected.load(std::memory_order_relaxed);
    auto got = transfer_->received.load(std::memory_order_relaxed);
    // An expected size of 0 means it isn't known, so progress stays at 0 until the request is
    // done.
    if (total == 0) return 0.0f;
    // 512 of 2048 bytes gives 0.25. The two counters are read separately, and the cap keeps the
    // result at 1 if more arrives than was expected.
    return std::min(1.0f, static_cast<float>(static_cast<double>(got) / static_cast<double>(total)));
}

std::uint64_t WebRequest::downloadedBytes() const {
    if (transfer_) return transfer_->received.load(std::memory_order_relaxed);
    // A local read has no transfer, so the size of the body held in memory is given.
    return body_.size();
}

void WebRequest::fail(WebRequestResult result, WebErrorKind kind, std::string error) {
    result_ = result;
    errorKind_ = kind;
    error_ = std::move(error);
    // A failure before any response leaves no final address, so the requested one stands in for
    // it.
    if (finalUrl_.empty()) finalUrl_ = url_;
    done_ = true;
}

void WebRequest::complete(Completion completion) {
    if (done_ || isDestroyed()) return;
    responseCode_ = completion.responseCode;
    responseHeaders_ = std::move(completion.headers);
    finalUrl_ = std::move(completion.finalUrl);
    // Code, headers and body are taken over before the result is checked, so an error response can
    // still be examined.
    body_ = std::move(completion.body);
    if (completion.result != WebRequestResult::Success) {
        fail(completion.result, completion.errorKind, std::move(completion.error));
        return;
    }
    finishBody();
}

void WebRequest::finishBody() {
    std::string error;
    if (handler_ == Handler::Texture) {
        texture_ = Texture2D::decode(body_, {}, &error);
        if (!texture_) return fail(WebRequestResult::DataProcessingError, WebErrorKind::Decode, error);
    } else if (handler_ == Handler::AssetBundle) {
        // The bundle is named after the last part of the address: one ending in "bundles/ui.ab"
        // gives "ui.ab".
        bundle_ = AssetBundle::loadFromMemory(body_, &error, std::filesystem::path(url_).filename().string());
        if (!bundle_) return fail(WebRequestResult::DataProcessingError, WebErrorKind::Decode, error);
    }
    result_ = WebRequestResult::Success;
    done_ = true;
}

// Reads the body within the call. The errors are reported through fail() as for a web request, so
// callers handle both alike.
void WebRequest::completeLocal() {
    if (done_ || isDestroyed()) return;
    finalUrl_ = url_;
    std::string_view url = url_;
    if (url.starts_with(JarPrefix)) {
        url.remove_prefix(JarPrefix.size());
        // "/data/app.zip!/assets/a.txt" splits at position 13 into the archive "/data/app.zip"
        // and, after skipping the two characters of the mark, the entry "assets/a.txt".
        auto bang = url.find("!/");
        if (bang == std::string_view::npos)
            return fail(WebRequestResult::ConnectionError, WebErrorKind::File,
                        "Malformed package address: " + url_);
        std::filesystem::path archivePath(std::string(url.substr(0, bang)));
        std::string entry(url.substr(bang + 2));
        std::string error;
        auto archive = archiveCache().open(archivePath, &error);
        if (!archive) return fail(WebRequestResult::ConnectionError, WebErrorKind::File, error);
        auto bytes = archive->read(entry, &error);
        if (!bytes) return fail(WebRequestResult::ConnectionError, WebErrorKind::File, error);
        body_ = std::move(*bytes);
    } else if (url.starts_with(FilePrefix)) {
        url.remove_prefix(FilePrefix.size());
        std::filesystem::path path{std::string(url)};
        std::error_code ec;
        // Checked on its own because on some platforms a folder can be opened as a stream and
        // fails only when read.
        if (std::filesystem::is_directory(path, ec))
            return fail(WebRequestResult::ConnectionError, WebErrorKind::File,
                        "Cannot read " + path.string() + ": a folder");
        // Checked before reading, so an oversized file never reaches memory; one exactly at the
        // limit passes. With the default text limit of 64 MiB, a file of 65 MiB is refused. If the
        // size can't be read, opening the file below reports the problem.
        if (auto size = std::filesystem::file_size(path, ec); !ec && size > bodyLimit())
            return fail(WebRequestResult::ConnectionError, WebErrorKind::BodyTooLarge,
                        "Body too large: " + std::to_string(size) + " bytes declared, more than " +
                            std::to_string(bodyLimit()) + " bytes");
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return fail(WebRequestResult::ConnectionError, WebErrorKind::File,
                        "Cannot read " + path.string() + ": " + std::strerror(errno));
        body_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return fail(WebRequestResult::ConnectionError, WebErrorKind::File,
                        "Cannot read " + path.string());
    } else {
        return fail(WebRequestResult::ConnectionError, WebErrorKind::Connect, "Unsupported address: " + url_);
    }
    if (downloadFile_) {
        std::error_code ec;
        // An error here needs no check of its own, because opening the file then fails and is
        // reported below.
        if (downloadFile_->has_parent_path())
            std::filesystem::create_directories(downloadFile_->parent_path(), ec);
        std::ofstream out(*downloadFile_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(body_.data()), static_cast<std::streamsize>(body_.size()));
        // Closing flushes the last bytes, so a full disk shows in the stream state only after
        // this. A file cut short is then removed.
        out.close();
        if (!out) {
            std::filesystem::remove(*downloadFile_, ec);
            return fail(WebRequestResult::DataProcessingError, WebErrorKind::File,
                        "Cannot write " + downloadFile_->string());
        }
        // The content is on disk now, so the copy in memory is released.
        Bytes().swap(body_);
    }
    finishBody();
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"
#include "engine/core/reflect/Value.h"

namespace qelt {

// Scripts hold requests as shared records, so a request a script keeps stays alive after the C++
// side that made it lets go.
QELT_REFLECT(WebRequest) {
    using R = WebRequestResult;
    cls.base<Object>();
    cls.enumeration<R>("Result", {{"InProgress", R::InProgress},
                                  {"Success", R::Success},
                                  {"ConnectionError", R::ConnectionError},
                                  {"ProtocolError", R::ProtocolError},
                                  {"DataProcessingError", R::DataProcessingError}});
    cls.staticMethod("Get", [](const std::string& url) { return WebRequest::get(url); });
    cls.staticMethod("Post", [](const std::string& url, const std::shared_ptr<WebForm>& form) {
        // A script passing no form posts an empty one.
        return WebRequest::post(url, form ? *form : WebForm());
    });
    cls.staticMethod("Post",
                     [](const std::string& url, const std::string& body, const std::string& contentType) {
                         return WebRequest::post(url, body, contentType);
                     });
    cls.staticMethod("GetTexture", [](const std::string& url) { return WebRequest::getTexture(url); });
    cls.staticMethod("GetAssetBundle",
                     [](const std::string& url) { return WebRequest::getAssetBundle(url); });

    // A lambda with a deduced return type returns a copy, so the script's string doesn't depend on
    // the request staying alive.
    cls.property("url", [](const WebRequest& r) { return r.url(); });
    cls.property("method", [](const WebRequest& r) { return r.method(); });
    cls.property("timeout", &WebRequest::timeout, &WebRequest::setTimeout);
    cls.method("SetRequestHeader", [](WebRequest& r, const std::string& name, const std::string& value) {
        r.setRequestHeader(name, value);
    });
    cls.method("GetRequestHeader", [](const WebRequest& r, const std::string& name) {
        auto value = r.requestHeader(name);
        // A header that was never set comes back as an empty Value, which a script can tell from a
        // header with empty text.
        return value ? Value(*value) : Value();
    });
    // The body goes to this file instead of memory, as a file download handler does.
    cls.method("SetDownloadFile", [](WebRequest& r, const std::string& path) { r.setDownloadFile(path); });
    cls.property(
        "bodyLimit", [](const WebRequest& r) { return static_cast<long long>(r.bodyLimit()); },
        [](WebRequest& r, long long bytes) {
            // Without the clamp, -1 would convert to the largest 64-bit number and lift the limit
            // altogether.
            r.setBodyLimit(bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes));
        });
    // Scripts get only the send that doesn't wait for the network, and they poll isDone for the
    // end. The lambda drops the returned reference.
    cls.method("SendWebRequest", [](WebRequest& r) { r.send(); });
    cls.method("Abort", &WebRequest::abort);
    cls.method("Dispose", &WebRequest::dispose);

    cls.property("isDone", &WebRequest::isDone);
    cls.property("result", &WebRequest::result);
    cls.property("isNetworkError", &WebRequest::isNetworkError);
    cls.property("isHttpError", &WebRequest::isHttpError);
    cls.property("error", [](const WebRequest& r) { return r.error(); });
    cls.property("responseCode", &WebRequest::responseCode);
    cls.property("downloadProgress", &WebRequest::downloadProgress);
    cls.property("downloadedBytes",
                 [](const WebRequest& r) { return static_cast<long long>(r.downloadedBytes()); });
    cls.method("GetResponseHeader", [](const WebRequest& r, const std::string& name) {
        auto value = r.responseHeader(name);
        return value ? Value(*value) : Value();
    });
    cls.property("text", &WebRequest::text);
    cls.property("data", [](const WebRequest& r) { return r.data(); });
    cls.property("texture", &WebRequest::texture);
    cls.property("assetBundle", &WebRequest::assetBundle);
}

}  // namespace qelt
