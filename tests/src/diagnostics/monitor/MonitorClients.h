#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace qelt::test {

using testing::ChildProcess;

// What the python client reported: the messages in order of arrival, and how the connection went.
struct PythonRun {
    bool opened = false;
    std::optional<int> refusedStatus;
    bool done = false;
    std::vector<std::string> received;
    std::string error;
    std::string rawOut, rawErr;
};

std::vector<std::string> pythonArgs(int port, const std::optional<std::string>& key,
                                    const nlohmann::json& plan, bool keyInHeader = false);
PythonRun parsePython(const ChildProcess& child);

std::vector<std::string> qeltMonArgs(int port, std::vector<std::string> args,
                                     const std::string& key = "mutrefa");

// Steps of a plan for the python client.
nlohmann::json sendStep(const std::string& task, const std::string& cmd, const std::string& path,
                        const std::string& content, int frames = 1);
nlohmann::json expectStep(const std::string& prefix);

// The messages that are not flow-control replies.
std::vector<std::string> withoutFlowControl(const std::vector<std::string>& messages);
int countFlowControl(const std::vector<std::string>& messages);

}  // namespace qelt::test
