#pragma once

#include <stdexcept>

namespace qelt {

// A sound-event call that cannot be carried out (an event path no loaded bank knows).
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qelt
