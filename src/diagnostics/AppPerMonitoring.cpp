/*
 * Posts diagnostic records as URL-encoded forms from one background thread, so that Run returns
 * without waiting for the network. Run builds the body and queues it with a copy of the whole
 * object, which keeps later changes to the shared instance out of a queued post. On the worker,
 * Commit sends the body; if the host name cannot be resolved, it asks an HTTP DNS service for an
 * address, retries with that address as the proxy and posts a follow-up record about the first
 * failure. A post that ends, well or badly, is reported through FirstRecordMsg::APMBack, but posts
 * still queued at exit are dropped.
 */
#include "src/diagnostics/AppPerMonitoring.h"

#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"

namespace qelt {

namespace {

// The worker that runs the posts: one thread, tasks in order, the running request abortable at exit.
class ApmWorker {
public:
    static ApmWorker& instance() {
        static ApmWorker worker;
        return worker;
    }

    // Drops the queued tasks and aborts the running request, so that exit does not wait for a
    // network timeout. The join comes after the lock is released, because the thread needs the
    // same mutex to finish its task.
    ~ApmWorker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            tasks_.clear();
            if (running_) running_->abort();
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            // Once stopping, a new task is dropped silently; a thread started now would never be
            // joined.
            if (stopping_) return;
            tasks_.push_back(std::move(task));
            ++unfinished_;
            // The thread starts with the first task, so a process that posts nothing never has
            // one. The mutex keeps two callers from both starting it.
            if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        }
        wake_.notify_all();
    }

    // True at once when nothing is pending, false when maxWait runs out first.
    bool waitIdle(std::chrono::milliseconds maxWait) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, maxWait, [this] { return unfinished_ == 0; });
    }

    // Sends a request on this thread, where shutting down can abort it.
    void send(const std::shared_ptr<WebRequest>& request) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Registered before sending so that the destructor can find it; the shared pointer
            // keeps the request alive while another thread aborts it.
            running_ = request;
        }
        // Sent without the lock, since the destructor needs the mutex to abort and other threads
        // need it to queue tasks.
        request->sendAndWait();
        std::lock_guard lock(mutex_);
        running_.reset();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // Checked before the queue is read, so stopping wins over tasks that still wait.
                if (stopping_) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            try {
                task();
            } catch (...) {
                // A post reports its own failures; nothing may end this thread.
            }
            {
                // Counted down only after the task has returned or thrown, so waitIdle also covers
                // its retry and follow-up.
                std::lock_guard lock(mutex_);
                --unfinished_;
            }
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    // Tasks queued plus the one running; an empty queue alone would not mean idle, as the running
    // task has already left it.
    std::size_t unfinished_ = 0;
    std::shared_ptr<WebRequest> running_;
    bool stopping_ = false;
    std::thread thread_;
};

// Without a current engine, as may happen during exit, the line is dropped.
void consoleException(const std::string& line) {
    if (Engine* engine = Engine::currentOrNull()) engine->console().exception(line);
}

// The names the usual platform gives the failure kinds of a web request.
std::string_view statusName(const WebRequest& request) {
    // Having no default lets the compiler warn about a kind added later; the return below the
    // switch covers values outside the enumeration.
    switch (request.errorKind()) {
        case WebErrorKind::None:
            // A request can complete without a transport error and still carry an HTTP error
            // status.
            return request.isHttpError() ? "ProtocolError" : "Success";
        case WebErrorKind::NameResolution:
            return "NameResolutionFailure";
        case WebErrorKind::Connect:
            return "ConnectFailure";
        case WebErrorKind::Timeout:
            return "Timeout";
        case WebErrorKind::Tls:
            return "SecureChannelFailure";
        case WebErrorKind::Aborted:
            return "RequestCanceled";
        case WebErrorKind::Transfer:
            return "ReceiveFailure";
        case WebErrorKind::BodyTooLarge:
            return "MessageLengthLimitExceeded";
        case WebErrorKind::Http:
            return "ProtocolError";
        case WebErrorKind::File:
        case WebErrorKind::Decode:
            return "UnknownError";
    }
    return "UnknownError";
}

// The request's own error text comes first; without one the status code is used, such as "HTTP
// 503".
std::string errorText(const WebRequest& request) {
    if (!request.error().empty()) return request.error();
    return "HTTP " + std::to_string(request.responseCode());
}

// Rounds up, so that a short timeout does not become 0: 1 gives 1, 1500 gives 2, 2000 stays 2.
int timeoutSeconds(int milliseconds) {
    return milliseconds <= 0 ? 0 : (milliseconds + 999) / 1000;
}

std::shared_ptr<WebRequest> formPost(const std::string& url, const std::string& body, int timeoutMs,
                                     const std::string& proxy) {
    auto request = WebRequest::post(url, body, std::string(WebForm::ContentType));
    request->setTimeout(timeoutSeconds(timeoutMs));
    // Empty on the first attempt, "address:port" on the retry and the follow-up.
    request->setProxy(proxy);
    return request;
}

// Replaces the whole value of one form field ("&name=value" up to the next "&").
void replaceField(std::string& body, std::string_view name, std::string_view from, std::string_view to) {
    // The "&" and "=" make the name match as a whole: "&code=" does not match "&code_msg=". The
    // body must therefore start with "&", as PostUri writes it.
    const std::string key = "&" + std::string(name) + "=";
    for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        // Only a field that still holds the expected value is changed. In "&code=5&code_msg=x" the
        // value of "code" runs from index 6 up to 7; if it is not equal to `from`, the search goes
        // on, and without a match the body stays as it is.
        if (std::string_view(body).substr(start, end - start) == from) {
            body.replace(start, end - start, to);
            return;
        }
    }
}

// Compiled once, as building a std::regex is costly. The three alternatives cover 200 to 249, 250
// to 255 and 0 to 199.
const std::regex& ipv4Pattern() {
    static const std::regex pattern(R"(((2[0-4]\d|25[0-5]|[01]?\d\d?)\.){3}(2[0-4]\d|25[0-5]|[01]?\d\d?))");
    return pattern;
}

}  // namespace

AppPerMonitoring& AppPerMonitoring::Inst() {
    static AppPerMonitoring inst;
    return inst;
}

std::string AppPerMonitoring::PostUri() {
    // The time is stored in the field, so later calls on the same object reuse it until log_time
    // is set back to 0.
    if (log_time <= 0) log_time = static_cast<int>(std::time(nullptr));
    // Record texts hold stack traces and addresses, whose "&" and "=" would break an unencoded form.
    auto field = [](std::string& out, std::string_view name, std::string_view value) {
        out.append("&").append(name).append("=").append(WebForm::escape(value));
    };
    std::string body;
    body.reserve(256 + code_msg.size());
    field(body, "server_id", std::to_string(server_id));
    field(body, "uid", uid);
    field(body, "log_time", std::to_string(log_time));
    field(body, "code", std::to_string(code));
    field(body, "code_msg", code_msg);
    field(body, "did", did);
    field(body, "device", device);
    field(body, "device_name", device_name);
    field(body, "game_version", game_version);
    field(body, "os", os);
    field(body, "os_version", os_version);
    field(body, "Mno", Mno);
    field(body, "Nm", Nm);
    field(body, "channel", channel);
    field(body, "geo", geo);
    return body;
}

void AppPerMonitoring::Run() {
    // Built before the copy below, so that the copy also holds the log_time that PostUri may have
    // filled in.
    std::string body = PostUri();
    apmHost_ = DiagnosticsSettings::apmHost;
    apmDnsIp_ = DiagnosticsSettings::apmDnsIp.value_or("");
    // The worker reads only this copy; the shared instance may be changed for the next record as
    // soon as Run returns.
    AppPerMonitoring task = *this;
    ApmWorker::instance().post([task = std::move(task), body = std::move(body)]() mutable {
        try {
            task.Commit(body, "");
        } catch (const std::exception& e) {
            consoleException(std::string("[AppPerMonitoring] ") + e.what());
            // Reached when Commit threw instead of ending normally, so that the record is still
            // reported as done.
            FirstRecordMsg::APMBack();
        }
    });
}

// Runs on the worker thread and blocks it until the request ends. An empty proxy marks the first
// attempt.
void AppPerMonitoring::Commit(const std::string& sendmsg, const std::string& proxy) {
    auto request = formPost(apiUrl, sendmsg, timeout, proxy);
    ApmWorker::instance().send(request);
    if (request->result() == WebRequestResult::Success) {
        request->dispose();
        FirstRecordMsg::APMBack();
        return;
    }
    // Everything needed later is copied out before the request is disposed of.
    const std::string status(statusName(*request));
    const std::string error = errorText(*request);
    const WebErrorKind kind = request->errorKind();
    request->dispose();
    consoleException("[AppPerMonitoring] " + apiUrl + ": " + status + ": " + error);

    // The retry goes through an address, so a second name failure (on a retry) is not retried again.
    if (kind == WebErrorKind::NameResolution && proxy.empty() && !apmHost_.empty()) {
        const std::string ip = DnsRetryGet(apmHost_);
        // "0" is the marker for "no address found".
        if (ip != "0") {
            // Goes one level deep at most, because the proxy is now set. The inner call reports
            // through APMBack itself, hence the return below without another call.
            Commit(sendmsg, ip + ":" + std::to_string(ProxyPort));
            // Sent whether or not the retry succeeded; the status and message are those of the
            // first attempt.
            PostApmFail(sendmsg, ip, fmt::format("ip:'{0}',status:'{1}',msg:'{2}'", ip, status, error));
            return;
        }
    }
    FirstRecordMsg::APMBack();
}

std::string AppPerMonitoring::DnsRetryGet(const std::string& doMain) {
    if (apmDnsIp_.empty()) return "0";
    try {
        // The configured prefix must end with its separator, since "d?dn=" is joined directly to
        // it.
        const std::string url = doMain.size() < 2 ? std::string() : apmDnsIp_ + "d?dn=" + doMain;
        auto request = WebRequest::get(url);
        request->setTimeout(timeoutSeconds(timeout));
        // Also sent through the worker, so that shutting down can abort the look-up.
        ApmWorker::instance().send(request);
        if (request->result() != WebRequestResult::Success) {
            consoleException("[AppPerMonitoring] HTTP-DNS " + url + ": " + std::string(statusName(*request)) +
                             ": " + errorText(*request));
            request->dispose();
            return "0";
        }
        std::string answer = request->text();
        request->dispose();
        return ParseDnsAnswer(answer);
    } catch (const std::exception& e) {
        consoleException(std::string("[AppPerMonitoring] HTTP-DNS: ") + e.what());
        return "0";
    }
}

std::string AppPerMonitoring::ParseDnsAnswer(std::string_view answer) {
    // The address itself rather than the whole piece: a line end or stray text around it would make
    // an unusable proxy address.
    const std::string first(answer.substr(0, answer.find(';')));
    std::smatch match;
    return std::regex_search(first, match, ipv4Pattern()) ? match.str(0) : "0";
}

void AppPerMonitoring::PostApmFail(const std::string& sendmsg, const std::string& retip,
                                   const std::string& err_msg) {
    // A zero f_code turns the follow-up off.
    if (f_code == 0) return;
    std::string body = sendmsg;
    replaceField(body, "code", std::to_string(code), std::to_string(f_code));
    // Both texts are escaped because the body holds escaped values; the raw text would not be
    // found, and a raw "&" in the new one would split the field.
    replaceField(body, "code_msg", WebForm::escape(code_msg), WebForm::escape(err_msg));
    // Failures end here: the retry has already called APMBack, and an exception passed on to Run's
    // handler would call it again.
    try {
        auto request = formPost(apiUrl, body, timeout, retip + ":" + std::to_string(ProxyPort));
        ApmWorker::instance().send(request);
        if (request->result() != WebRequestResult::Success)
            consoleException("[AppPerMonitoring] follow-up " + apiUrl + ": " +
                             std::string(statusName(*request)) + ": " + errorText(*request));
        request->dispose();
    } catch (const std::exception& e) {
        consoleException(std::string("[AppPerMonitoring] follow-up: ") + e.what());
    }
}

// Must not be called from a task on the worker, which would wait for itself until maxWait runs
// out.
bool AppPerMonitoring::WaitIdle(std::chrono::milliseconds maxWait) {
    return ApmWorker::instance().waitIdle(maxWait);
}

QELT_REFLECT(AppPerMonitoring) {
    // Hands out a pointer to the shared instance, not a copy, so fields set through it take effect
    // in the next Run.
    cls.staticProperty("Inst", [] { return &AppPerMonitoring::Inst(); });
    cls.field("server_id", &AppPerMonitoring::server_id);
    cls.field("uid", &AppPerMonitoring::uid);
    cls.field("log_time", &AppPerMonitoring::log_time);
    cls.field("code", &AppPerMonitoring::code);
    cls.field("code_msg", &AppPerMonitoring::code_msg);
    cls.field("did", &AppPerMonitoring::did);
    cls.field("device", &AppPerMonitoring::device);
    cls.field("device_name", &AppPerMonitoring::device_name);
    cls.field("game_version", &AppPerMonitoring::game_version);
    cls.field("os", &AppPerMonitoring::os);
    cls.field("os_version", &AppPerMonitoring::os_version);
    cls.field("Mno", &AppPerMonitoring::Mno);
    cls.field("Nm", &AppPerMonitoring::Nm);
    cls.field("channel", &AppPerMonitoring::channel);
    cls.field("geo", &AppPerMonitoring::geo);
    cls.field("f_code", &AppPerMonitoring::f_code);
    cls.field("apiUrl", &AppPerMonitoring::apiUrl);
    cls.field("timeout", &AppPerMonitoring::timeout);
    cls.method("Run", &AppPerMonitoring::Run);
    cls.method("PostUri", &AppPerMonitoring::PostUri);
}

}  // namespace qelt
