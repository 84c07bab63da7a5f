#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "src/diagnostics/ApmRecord.h"

namespace qelt {

// Posts one diagnostic record at a time to the performance-monitoring service, as a form, on a worker
// thread. When the service's name does not resolve it asks the HTTP-DNS service for the address,
// posts again through that address as a proxy, and files a follow-up report about the failure.
// Every post ends by freeing the sender (FirstRecordMsg::APMBack), so the record queue never stalls.
class AppPerMonitoring : public ApmRecord {
public:
    // The shared record, created at first use; filled on the main thread before Run.
    static AppPerMonitoring& Inst();

    // The record's own fields (server_id, uid, code, code_msg, did, ..., apiUrl) are ApmRecord's.
    int log_time = 0;
    int timeout = 5000;

    // The port of the address the HTTP-DNS service names, used as a proxy on the retry.
    static inline int ProxyPort = 80;

    // Builds the body here, then posts it on the worker thread and returns at once. The post works on
    // a copy of the record, so the next record may be filled while it runs.
    void Run();
    // The form body (every value form-encoded); stamps log_time first when it is 0 or less.
    std::string PostUri();
    // The post itself; proxy "" means none. Blocks: worker thread only.
    void Commit(const std::string& sendmsg, const std::string& proxy);
    // The IPv4 address of doMain from the HTTP-DNS service, or "0".
    std::string DnsRetryGet(const std::string& doMain);
    // The follow-up report through retip: code f_code, text err_msg. Does not free the sender.
    void PostApmFail(const std::string& sendmsg, const std::string& retip, const std::string& err_msg);

    // The dotted IPv4 address in the first ";"-separated piece of an HTTP-DNS answer, else "0".
    static std::string ParseDnsAnswer(std::string_view answer);

    // True once every post handed to the worker has ended (or false when maxWait passed first).
    static bool WaitIdle(std::chrono::milliseconds maxWait = std::chrono::seconds(30));

private:
    // The launcher settings in force when the record was handed over.
    std::string apmHost_;
    std::string apmDnsIp_;
};

}  // namespace qelt
