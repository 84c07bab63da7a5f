#pragma once

#include "engine/io/WebRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// One HTTP exchange of a WebRequest as libcurl runs it, shared by the driver's worker thread and the
// blocking path. Only WebRequest.cpp and WebRequestDriver.cpp include this.
namespace qelt {

struct WebTransfer {
    enum class HopEnd { Redirected, Finished };

    // Copied from the request when it is sent; not changed afterwards.
    std::string method;
    std::string url;
    WebRequest::Headers requestHeaders;
    Bytes upload;
    int timeoutSeconds = 0;
    std::string proxy;
    bool followRedirects = true;
    std::uint64_t bodyLimit = 0;
    std::optional<std::filesystem::path> downloadFile;
    std::weak_ptr<WebRequest> owner;

    std::atomic<bool> cancelled{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> expected{0};

    // Owned by the thread that runs the transfer.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* resolveList = nullptr;
    std::FILE* file = nullptr;
    bool fileFailed = false;
    // Body bytes of the current answer, kept or not; an answer past bodyLimit stops the transfer.
    std::uint64_t answerBytes = 0;
    std::string overLimit;
    std::string currentUrl;
    std::string statusLine;
    long status = 0;
    bool discardBody = false;
    bool sawLocation = false;
    int redirects = 0;
    std::chrono::steady_clock::time_point deadline{};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    WebRequest::Completion completion;

    WebTransfer() = default;
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;
    ~WebTransfer();

    // Sets up the easy handle for the first exchange; false with `completion` filled on failure.
    bool begin();
    // Decides what the finished exchange means: follow a redirect (handle set up again) or finish
    // (`completion` filled, handle released).
    HopEnd endHop(CURLcode code);
    // Fills `completion` for a failure and releases the handle.
    void fail(WebRequestResult result, WebErrorKind kind, std::string error);
    // Runs every exchange on the calling thread.
    void runBlocking();

    static void globalInit();

private:
    bool configureHop();
    void finish();
    void releaseHandle();
};

}  // namespace qelt
