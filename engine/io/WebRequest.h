#pragma once

#include "engine/assets/Bytes.h"
#include "engine/core/Object.h"
#include "engine/io/WebForm.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelt {

class AssetBundle;
class Texture2D;
struct WebTransfer;

enum class WebRequestResult {
    InProgress,
    Success,
    ConnectionError,      // no answer: name, connection, time-out, TLS, abort, unreadable local file
    ProtocolError,        // the server answered with a status of 400 or more
    DataProcessingError,  // the body arrived but could not be turned into the asked-for result
};

// Finer reason behind a failed result, for callers that react to one cause (e.g. a name that
// does not resolve).
enum class WebErrorKind {
    None,
    NameResolution,
    Connect,
    Timeout,
    Tls,
    Aborted,
    Transfer,
    Http,
    File,
    Decode,
    BodyTooLarge
};

// What a request's body becomes; each kind has its own default body limit.
enum class WebBodyKind { Text, Texture, Bundle, File };

// One request for an HTTP(S), "file://" or "jar:file://<archive>!/<entry>" address. Build it, adjust
// it, send() it, then poll isDone() (routines co_await it) and take the result. HTTP runs on
// WebRequestDriver; local addresses complete inside send(). Every state change a caller can see
// happens on the thread that pumps the driver (or sends a local request), except with sendAndWait().
// Redirects are followed (up to 10), proxies come only from setProxy(), TLS peers are verified.
class WebRequest : public Object, public std::enable_shared_from_this<WebRequest> {
    QELT_OBJECT(WebRequest)
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    enum class Handler { Buffer, Texture, AssetBundle };

    static std::shared_ptr<WebRequest> get(std::string url);
    static std::shared_ptr<WebRequest> post(std::string url, const WebForm& form);
    static std::shared_ptr<WebRequest> post(std::string url, std::string body, std::string contentType);
    // The body is decoded as a PNG or JPEG picture into texture().
    static std::shared_ptr<WebRequest> getTexture(std::string url);
    // The body is opened as a resource bundle into assetBundle().
    static std::shared_ptr<WebRequest> getAssetBundle(std::string url);

    WebRequest(std::string method, std::string url, Handler handler);
    ~WebRequest() override;

    const std::string& url() const noexcept { return url_; }
    const std::string& method() const noexcept { return method_; }
    Handler handler() const noexcept { return handler_; }

    // Whole-request time-out in seconds; 0 (the default) waits as long as it takes.
    void setTimeout(int seconds) { timeout_ = seconds < 0 ? 0 : seconds; }
    int timeout() const noexcept { return timeout_; }
    // Replaces a header of the same name (names compare without case).
    void setRequestHeader(std::string name, std::string value);
    std::optional<std::string> requestHeader(std::string_view name) const;
    const Headers& requestHeaders() const noexcept { return requestHeaders_; }
    // Streams the body into `path` (folders created) instead of memory; the file is removed again
    // when the request does not succeed.
    void setDownloadFile(std::filesystem::path path) { downloadFile_ = std::move(path); }
    const std::optional<std::filesystem::path>& downloadFile() const noexcept { return downloadFile_; }
    // "host:port" (or a proxy address) for this request; by default no proxy, whatever the environment says.
    void setProxy(std::string proxy) { proxy_ = std::move(proxy); }
    const std::string& proxy() const noexcept { return proxy_; }
    void setFollowRedirects(bool follow) { followRedirects_ = follow; }
    // The most body bytes this request takes (after any content decoding). An answer that declares a
    // longer length is refused before its body is read, and one that runs past the limit is cut off;
    // either fails as a network error "Body too large". Unset, the default of the request's kind holds.
    void setBodyLimit(std::uint64_t bytes) { bodyLimit_ = bytes; }
    std::uint64_t bodyLimit() const;
    // Text for plain requests (text or bytes in memory), Texture, Bundle, or File once a download file is
    // set.
    WebBodyKind bodyKind() const noexcept;
    static std::uint64_t defaultBodyLimit(WebBodyKind kind);
    static void setDefaultBodyLimit(WebBodyKind kind, std::uint64_t bytes);
    const Bytes& uploadBody() const noexcept { return upload_; }

    // Starts the request (once; later calls do nothing).
    WebRequest& send();
    // Runs the whole request on the calling thread and returns when it is done (for worker threads).
    WebRequest& sendAndWait();
    // Ends the request as a connection error "Request aborted". From another thread only while
    // sendAndWait() runs.
    void abort();
    // Aborts if needed and frees the body and results; the request then counts as destroyed.
    void dispose();

    bool isSent() const noexcept { return sent_; }
    bool isDone() const noexcept { return done_; }
    float downloadProgress() const;
    std::uint64_t downloadedBytes() const;
    WebRequestResult result() const noexcept { return result_; }
    bool isNetworkError() const noexcept { return result_ == WebRequestResult::ConnectionError; }
    bool isHttpError() const noexcept { return result_ == WebRequestResult::ProtocolError; }
    WebErrorKind errorKind() const noexcept { return errorKind_; }
    // Empty unless the request failed.
    const std::string& error() const noexcept { return error_; }
    // The HTTP status of the last answer (0 for local addresses and when nothing answered).
    long long responseCode() const noexcept { return responseCode_; }
    // The final answer's headers in the order received.
    const Headers& responseHeaders() const noexcept { return responseHeaders_; }
    std::optional<std::string> responseHeader(std::string_view name) const;
    // The address that answered last (after redirects).
    const std::string& finalUrl() const noexcept { return finalUrl_; }

    const Bytes& data() const noexcept { return body_; }
    // The body moved out, leaving none: for a caller that disposes the request next and would
    // otherwise copy a body that dispose() throws away.
    Bytes takeData() noexcept { return std::move(body_); }
    std::string text() const { return toText(body_); }
    std::shared_ptr<Texture2D> texture() const { return texture_; }
    std::shared_ptr<AssetBundle> assetBundle() const { return bundle_; }

    // Used by WebRequestDriver.
    struct Completion {
        WebRequestResult result = WebRequestResult::Success;
        WebErrorKind errorKind = WebErrorKind::None;
        std::string error;
        long long responseCode = 0;
        Headers headers;
        Bytes body;
        std::string finalUrl;
    };
    void complete(Completion completion);
    const std::shared_ptr<WebTransfer>& transfer() const noexcept { return transfer_; }

    // Used by WebRequestDriver: answers a "file://" or "jar:file://" address.
    void completeLocal();

protected:
    // destroy(request) disposes it.
    void destroyObject(bool immediate) override;

private:
    std::shared_ptr<WebTransfer> makeTransfer();
    void finishBody();
    void fail(WebRequestResult result, WebErrorKind kind, std::string error);

    std::string method_;
    std::string url_;
    Handler handler_;
    int timeout_ = 0;
    Headers requestHeaders_;
    Bytes upload_;
    std::optional<std::filesystem::path> downloadFile_;
    std::string proxy_;
    bool followRedirects_ = true;
    std::optional<std::uint64_t> bodyLimit_;

    bool sent_ = false;
    std::atomic<bool> blocking_{false};
    bool done_ = false;
    WebRequestResult result_ = WebRequestResult::InProgress;
    WebErrorKind errorKind_ = WebErrorKind::None;
    std::string error_;
    long long responseCode_ = 0;
    Headers responseHeaders_;
    std::string finalUrl_;
    Bytes body_;
    std::shared_ptr<Texture2D> texture_;
    std::shared_ptr<AssetBundle> bundle_;
    std::shared_ptr<WebTransfer> transfer_;

    friend class WebRequestDriver;
};

}  // namespace qelt
