/*
 * Carries one HTTP request through libcurl, one redirect hop at a time. begin() sets up the easy
 * handle and configureHop() the address, name lookup and remaining time of each hop; during the
 * hop the callbacks collect headers and body into completion, or refuse them by setting a flag and
 * returning an error to libcurl. endHop() then turns libcurl's code and those flags into a final
 * result or prepares the next hop. Either runBlocking() or the driver's worker performs the hops.
 * Both fail() and a successful finish() free the handle, so nothing may be performed after them.
 */
#include "engine/io/WebTransfer.h"
#include "engine/core/Text.h"

#include "engine/io/HostResolver.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>

#include <unistd.h>

namespace qelt {

namespace {

using text::startsWithNoCase;

// Ten redirects are followed; the eleventh fails the request.
constexpr int MaxRedirects = 10;

std::string trim(std::string_view line) {
    return std::string(text::trim(line));
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The length the final answer declares for its body; none for answers that have no body.
std::optional<std::uint64_t> declaredLength(const WebTransfer& t) {
    // An answer to HEAD may declare the length of a body it does not carry, and 1xx, 204 and 304
    // answers have none, so a large number there must not fail the request.
    if (t.method == "HEAD" || t.status < 200 || t.status == 204 || t.status == 304) return std::nullopt;
    // Searched from the back, so the last of several lengths counts.
    for (auto it = t.completion.headers.rbegin(); it != t.completion.headers.rend(); ++it) {
        // The size check makes the prefix comparison an exact one, as "content-length" has 14
        // characters.
        if (it->first.size() != 14 || !startsWithNoCase(it->first, "content-length")) continue;
        std::uint64_t length = 0;
        const char* end = it->second.data() + it->second.size();
        auto [at, ec] = std::from_chars(it->second.data(), end, length);
        // A number too big for 64 bits, such as one of 30 digits, counts as the largest length
        // rather than as none, so it still exceeds an ordinary limit.
        if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
        if (ec != std::errc() || at != end) return std::nullopt;  // libcurl refuses a malformed length itself
        return length;
    }
    return std::nullopt;
}

// Returning fewer bytes than were given makes libcurl end the transfer with an error; the flag set
// before the return tells endHop() the real cause.
size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<WebTransfer*>(context);
    size_t bytes = size * count;
    if (t->cancelled.load(std::memory_order_relaxed)) return 0;
    // Counted before anything is kept, so that an endless answer stops at the limit whatever it is.
    if (bytes > t->bodyLimit - t->answerBytes) {
        t->overLimit = "Body too large: more than " + std::to_string(t->bodyLimit) + " bytes";
        return 0;
    }
    // The count never passes bodyLimit, so the subtraction in the check above cannot wrap, while a
    // sum could. With a limit of 1000 and 900 bytes taken, a piece of 100 still fits and one of
    // 101 ends the transfer.
    t->answerBytes += bytes;
    // The body of a redirect is reported as taken, so that the hop ends normally, but it is
    // neither kept nor shown as progress. It still counts towards the limit.
    if (t->discardBody) return bytes;
    if (t->file) {
        if (std::fwrite(data, 1, bytes, t->file) != bytes) {
            t->fileFailed = true;
            return 0;
        }
    } else {
        t->completion.body.insert(t->completion.body.end(), data, data + bytes);
    }
    t->received.fetch_add(bytes, std::memory_order_relaxed);
    return bytes;
}

// libcurl calls this once for each header line, the status line and the closing blank line
// included.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<WebTransfer*>(context);
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new answer (an interim 1xx, or the next hop): only the last one's headers count.
        t->completion.headers.clear();
        t->statusLine = trim(line);
        t->sawLocation = false;
        t->discardBody = false;
        // The limit applies to each answer by itself, not to the sum over all hops.
        t->answerBytes = 0;
        auto space = t->statusLine.find(' ');
        // "HTTP/1.1 404 Not Found" gives 404, as atol() stops after the digits; a line without a
        // space gives 0.
        t->status = space == std::string::npos ? 0 : std::atol(t->statusLine.c_str() + space + 1);
        return bytes;
    }
    std::string trimmed = trim(line);
    // The blank line ends the headers, so status, Location and length are all known here and the
    // body has not begun.
    if (trimmed.empty()) {
        // A redirect status without a Location cannot be followed, so its body is kept as the
        // final answer.
        if (t->followRedirects && isRedirectStatus(t->status) && t->sawLocation) t->discardBody = true;
        // A length above the limit is refused before a byte of the body is read.
        if (auto declared = declaredLength(*t); declared && *declared > t->bodyLimit) {
            t->overLimit = "Body too large: " + std::to_string(*declared) + " bytes declared, more than " +
                           std::to_string(t->bodyLimit) + " bytes";
            return 0;
        }
        return bytes;
    }
    // A line that begins with a space or tab continues the header before it: "X-Note: one"
    // followed by "  two" is stored as "one two".
    if ((line.front() == ' ' || line.front() == '\t') && !t->completion.headers.empty()) {
        t->completion.headers.back().second += " " + trimmed;
        return bytes;
    }
    // Split at the first colon only, since values such as addresses and times contain colons too.
    auto colon = trimmed.find(':');
    if (colon == std::string::npos) return bytes;
    std::string name = trim(std::string_view(trimmed).substr(0, colon));
    std::string value = trim(std::string_view(trimmed).substr(colon + 1));
    if (startsWithNoCase(name, "location") && name.size() == 8) t->sawLocation = true;
    t->completion.headers.emplace_back(std::move(name), std::move(value));
    return bytes;
}

int onProgress(void* context, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<WebTransfer*>(context);
    // The total is 0 while libcurl does not know the length, and the length of a discarded
    // redirect body would mislead downloadProgress().
    if (!t->discardBody && total > 0)
        t->expected.store(static_cast<std::uint64_t>(total), std::memory_order_relaxed);
    // A nonzero return aborts the transfer. libcurl also calls this while no data moves, so a
    // cancelled request ends even when the server stays silent.
    return t->cancelled.load(std::memory_order_relaxed) ? 1 : 0;
}

struct UrlHost {
    std::string host;
    long port = 0;
};

std::optional<UrlHost> hostOf(const std::string& url) {
    CURLU* parsed = curl_url();
    std::optional<UrlHost> out;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            out = UrlHost{host, std::atol(port)};
        // Both strings belong to the caller and are freed here, after UrlHost has copied them;
        // curl_free() accepts the null left by a failed call.
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return out;
}

}  // namespace

void WebTransfer::globalInit() {
    // The driver and begin() both come through here, possibly on different threads, and libcurl's
    // global set-up must not run twice at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

WebTransfer::~WebTransfer() {
    releaseHandle();
    if (file) std::fclose(file);
}

// The handle goes first because libcurl does not copy the lists it was given. Pointers are reset,
// so calling this again does nothing. The handle must already be out of any multi handle.
void WebTransfer::releaseHandle() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    curl_slist_free_all(headerList);
    headerList = nullptr;
    curl_slist_free_all(resolveList);
    resolveList = nullptr;
}

void WebTransfer::fail(WebRequestResult result, WebErrorKind kind, std::string error) {
    completion.result = result;
    completion.errorKind = kind;
    completion.error = std::move(error);
    // currentUrl is still empty when a transfer fails before begin(), for example when it is
    // aborted in the queue.
    completion.finalUrl = currentUrl.empty() ? url : currentUrl;
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    // A partial file is not left behind; it is closed first, and a failure to remove it does not
    // replace the error being reported.
    if (downloadFile) {
        std::error_code ignored;
        std::filesystem::remove(*downloadFile, ignored);
    }
    releaseHandle();
}

// Returns false only after fail() has filled in completion, so the caller just hands the transfer
// on. The same holds for configureHop().
bool WebTransfer::begin() {
    globalInit();
    currentUrl = url;
    // Fixed once for the whole request, so redirects share the time instead of each starting it
    // anew.
    if (timeoutSeconds > 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    if (downloadFile) {
        std::error_code ec;
        if (downloadFile->has_parent_path())
            std::filesystem::create_directories(downloadFile->parent_path(), ec);
        file = std::fopen(downloadFile->c_str(), "wb");
        if (!file) {
            fail(WebRequestResult::DataProcessingError, WebErrorKind::File,
                 "Cannot create " + downloadFile->string() + ": " + std::strerror(errno));
            return false;
        }
    }
    easy = curl_easy_init();
    if (!easy) {
        fail(WebRequestResult::ConnectionError, WebErrorKind::Transfer, "Cannot start the request");
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    // Keeps libcurl from using signals for its time-outs, which is unsafe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Progress calls are off by default; without this, onProgress() would never run and a silent
    // transfer could not be cancelled.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that every host goes through the resolver seam.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy switches off the proxy variables of the environment as well.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being contacted.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "qelt-client");
    for (const auto& [name, value] : requestHeaders)
        headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    // A name with nothing after the colon removes a header libcurl would add by itself, here the
    // one that makes larger uploads wait for the server's go-ahead.
    headerList = curl_slist_append(headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size is given explicitly because the body may contain zero bytes. libcurl keeps only
        // the pointer, so upload must stay unchanged until the handle is released.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         upload.empty() ? "" : reinterpret_cast<const char*>(upload.data()));
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        // Changes only the method's name; the body, if there is one, is attached as for a POST.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!upload.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(upload.data()));
        }
    }
    return configureHop();
}

// Runs before each hop, as a redirect may lead to another host and some of the time is already
// used.
bool WebTransfer::configureHop() {
    auto where = hostOf(currentUrl);
    if (!where) {
        fail(WebRequestResult::ConnectionError, WebErrorKind::Connect, "Unsupported address: " + currentUrl);
        return false;
    }
    // Through a proxy the destination is never resolved here (the proxy reaches it); the proxy's name is.
    if (!proxy.empty()) {
        where = hostOf(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy);
        if (!where) {
            fail(WebRequestResult::ConnectionError, WebErrorKind::Connect, "Unsupported proxy: " + proxy);
            return false;
        }
    }
    curl_slist_free_all(resolveList);
    resolveList = nullptr;
    // libcurl looks up pinned addresses by host and port together, so this must match the port it
    // will use.
    std::string hostPort = where->host + ":" + std::to_string(where->port);
    // Drop what an earlier request may have pinned for this name in the shared cache.
    resolveList = curl_slist_append(resolveList, ("-" + hostPort).c_str());
    // Tested before any resolver is asked, so a reserved name fails the same way with each of
    // them.
    if (HostResolver::isReservedInvalidName(where->host)) {
        fail(WebRequestResult::ConnectionError, WebErrorKind::NameResolution,
             "Cannot resolve destination host");
        return false;
    }
    auto resolver = HostResolver::current();
    // With the system resolver libcurl looks the name up itself, and a literal address needs no
    // lookup.
    if (!resolver->isSystemResolver() && !HostResolver::isLiteralAddress(where->host)) {
        std::vector<std::string> addresses;
        try {
            addresses = resolver->hostAddresses(where->host);
        } catch (const std::exception&) {
            addresses.clear();
        }
        if (addresses.empty()) {
            fail(WebRequestResult::ConnectionError, WebErrorKind::NameResolution,
                 "Cannot resolve destination host");
            return false;
        }
        // The entry has the form "host:443:first,second". IPv6 addresses are put in brackets
        // because their own colons would otherwise be taken for separators.
        std::string entry = hostPort + ":";
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            if (i) entry += ",";
            entry += HostResolver::isIPv6Literal(addresses[i]) && addresses[i].front() != '['
                         ? "[" + addresses[i] + "]"
                         : addresses[i];
        }
        resolveList = curl_slist_append(resolveList, entry.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolveList);
    curl_easy_setopt(easy, CURLOPT_URL, currentUrl.c_str());
    if (timeoutSeconds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Must be caught here, because libcurl takes a time-out of 0 as no limit. With 10 seconds
        // allowed and 4 used by earlier hops, the next one gets about 6000 ms.
        if (left.count() <= 0) {
            fail(WebRequestResult::ConnectionError, WebErrorKind::Timeout, "Request timeout");
            return false;
        }
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    // Otherwise a message from an earlier hop could be reported for this one.
    errorBuffer[0] = '\0';
    return true;
}

// Call it once after each hop, with the handle out of any multi handle. Redirected means that the
// same handle is ready to be performed again; after Finished it is gone and completion holds the
// outcome.
WebTransfer::HopEnd WebTransfer::endHop(CURLcode code) {
    if (code != CURLE_OK) {
        // The transfer's own flags come before libcurl's code, which for a stop by a callback says
        // only that writing failed or a callback aborted.
        if (cancelled.load())
            fail(WebRequestResult::ConnectionError, WebErrorKind::Aborted, "Request aborted");
        else if (!overLimit.empty()) {
            Bytes().swap(completion.body);  // what arrived up to the limit is of no use to anyone
            completion.headers.clear();
            fail(WebRequestResult::ConnectionError, WebErrorKind::BodyTooLarge, std::move(overLimit));
        } else if (fileFailed)
            fail(WebRequestResult::DataProcessingError, WebErrorKind::File,
                 "Cannot write " + downloadFile->string() + ": " + std::strerror(errno));
        else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
            fail(WebRequestResult::ConnectionError, WebErrorKind::NameResolution,
                 "Cannot resolve destination host");
        else if (code == CURLE_COULDNT_CONNECT)
            fail(WebRequestResult::ConnectionError, WebErrorKind::Connect,
                 "Cannot connect to destination host");
        else if (code == CURLE_OPERATION_TIMEDOUT)
            fail(WebRequestResult::ConnectionError, WebErrorKind::Timeout, "Request timeout");
        else if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION ||
                 code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER ||
                 code == CURLE_SSL_CACERT_BADFILE)
            fail(WebRequestResult::ConnectionError, WebErrorKind::Tls, "Unable to complete SSL connection");
        else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT)
            fail(WebRequestResult::ConnectionError, WebErrorKind::Connect,
                 "Unsupported address: " + currentUrl);
        else
            fail(WebRequestResult::ConnectionError, WebErrorKind::Transfer,
                 errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(code));
        return HopEnd::Finished;
    }
    long answered = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answered);
    completion.responseCode = answered;
    char* location = nullptr;
    // libcurl gives the full target address here even when the Location header was relative.
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (followRedirects && isRedirectStatus(answered) && location) {
        if (++redirects > MaxRedirects) {
            fail(WebRequestResult::ConnectionError, WebErrorKind::Transfer, "Redirect limit exceeded");
            return HopEnd::Finished;
        }
        // Copied because the string belongs to the handle, which fail() frees.
        std::string next = location;
        if (!startsWithNoCase(next, "http://") && !startsWithNoCase(next, "https://")) {
            fail(WebRequestResult::ConnectionError, WebErrorKind::Connect,
                 "Unsupported redirect address: " + next);
            return HopEnd::Finished;
        }
        // As browsers do, a 303 (and a 301/302 after a POST) continues as a GET without a body.
        if (answered == 303 || ((answered == 301 || answered == 302) && method == "POST")) {
            // Clearing the custom name matters for a 303 after, say, a PUT, which would otherwise
            // be sent as PUT again. Other cases keep method and body: a 307 after a POST posts
            // again, and a 301 after a PUT stays a PUT.
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        }
        currentUrl = std::move(next);
        completion.body.clear();
        completion.headers.clear();
        received = 0;
        expected = 0;
        if (file) {
            // Buffered bytes are written out before the file is cut to zero length, so that none
            // of them land in front of the next answer.
            std::fflush(file);
            if (std::fseek(file, 0, SEEK_SET) != 0 || ftruncate(fileno(file), 0) != 0) {
                fail(WebRequestResult::DataProcessingError, WebErrorKind::File,
                     "Cannot rewrite " + downloadFile->string());
                return HopEnd::Finished;
            }
        }
        return configureHop() ? HopEnd::Redirected : HopEnd::Finished;
    }
    // A redirect that is not followed also ends here and, being below 400, counts as a success
    // with its status in responseCode.
    finish();
    return HopEnd::Finished;
}

void WebTransfer::finish() {
    completion.finalUrl = currentUrl;
    long answered = completion.responseCode;
    if (file) {
        // Writes are buffered, so a full disk may show only now; a file counts as complete only
        // when both the flush and the close succeed.
        bool flushed = std::fflush(file) == 0;
        bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed || !closed) {
            fail(WebRequestResult::DataProcessingError, WebErrorKind::File,
                 "Cannot write " + downloadFile->string());
            return;
        }
    }
    // The server's body and headers stay available to the caller, and the status line becomes the
    // error, such as "HTTP/1.1 404 Not Found". A download file is removed by fail(), so an error
    // page is never left in its place.
    if (answered >= 400) {
        std::string line = statusLine.empty() ? "HTTP " + std::to_string(answered) : statusLine;
        Bytes body = std::move(completion.body);
        auto headers = std::move(completion.headers);
        fail(WebRequestResult::ProtocolError, WebErrorKind::Http, line);
        completion.body = std::move(body);
        completion.headers = std::move(headers);
        completion.responseCode = answered;
        return;
    }
    completion.result = WebRequestResult::Success;
    releaseHandle();
}

// Performs the hops on the calling thread with the same begin() and endHop() steps as the driver's
// worker; completion is filled in when it returns.
void WebTransfer::runBlocking() {
    if (!begin()) return;
    for (;;) {
        CURLcode code = curl_easy_perform(easy);
        if (endHop(code) == HopEnd::Finished) return;
    }
}

}  // namespace qelt
