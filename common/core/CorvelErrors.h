#pragma once
// The failures the utilities raise. Messages are UTF-8 and written for a person to read.
#include <stdexcept>
#include <string>

namespace CorvelUtils {

// A child process could not be started, or its output could not be collected.
class EProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream or file operation failed (short read, write error, seek out of range).
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace CorvelUtils
