/*
 * Builds command lines and plan steps for the two monitor clients that tests run as child
 * processes, and turns their output into values to assert on. The Python client gets its plan as
 * JSON and reports in JSON lines, which parsePython gathers into a PythonRun. Two helpers separate
 * flow-control messages from the rest.
 */
#include "tests/src/diagnostics/monitor/MonitorClients.h"

#include <sstream>

namespace qelt::test {

std::vector<std::string> pythonArgs(int port, const std::optional<std::string>& key,
                                    const nlohmann::json& plan, bool keyInHeader) {
    std::vector<std::string> args{QELT_PYTHON, QELT_SOURCE_DIR "/tests/src/diagnostics/monitor/mon_client.py",
                                  "--port", std::to_string(port)};
    // Without a key the option is left out entirely, so a client that sends none can be tested.
    if (key) {
        args.push_back("--key");
        args.push_back(*key);
    }
    if (keyInHeader) args.push_back("--header");
    // The plan goes last, as one argument.
    args.push_back(plan.dump());
    return args;
}

PythonRun parsePython(const ChildProcess& child) {
    PythonRun run;
    run.rawOut = child.out();
    run.rawErr = child.err();
    std::istringstream lines(child.out());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // With exceptions off, a line that is not JSON comes back as discarded and is skipped, so
        // stray output does not end the run.
        auto item = nlohmann::json::parse(line, nullptr, false);
        if (item.is_discarded()) continue;
        if (item.contains("recv")) run.received.push_back(item["recv"].get<std::string>());
        if (item.contains("opened")) run.opened = true;
        if (item.contains("refused")) run.refusedStatus = item["refused"].get<int>();
        if (item.contains("done")) run.done = true;
        if (item.contains("error")) run.error = item["error"].get<std::string>();
    }
    return run;
}

std::vector<std::string> qeltMonArgs(int port, std::vector<std::string> args, const std::string& key) {
    // Connection options come first and the caller's arguments after them.
    std::vector<std::string> all{QELT_MON_PATH, "--host", "127.0.0.1", "--port", std::to_string(port),
                                 "--key",       key,      "--timeout", "20"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

nlohmann::json sendStep(const std::string& task, const std::string& cmd, const std::string& path,
                        const std::string& content, int frames) {
    // A list of pairs that each begin with a string becomes a JSON object, not an array.
    return {{"op", "send"}, {"task", task},       {"cmd", cmd},
            {"path", path}, {"content", content}, {"frames", frames}};
}

nlohmann::json expectStep(const std::string& prefix) {
    return {{"op", "expect"}, {"prefix", prefix}};
}

std::vector<std::string> withoutFlowControl(const std::vector<std::string>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.rfind("90@", 0) != 0) out.push_back(m);
    return out;
}

int countFlowControl(const std::vector<std::string>& messages) {
    int n = 0;
    // Compares the whole message, so a 90@ message with another body is not counted although
    // withoutFlowControl drops it.
    for (const auto& m : messages) n += m == "90@{\"command\":\"nextTask\"}@@@\n\r@@@";
    return n;
}

}  // namespace qelt::test
