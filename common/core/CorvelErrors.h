#pragma once
// The failures the utilities raise. Messages are UTF-8 and written for a person to read.
//
// Our own base rather than std::runtime_error: the library's runtime_error keeps its text in the
// old reference-counted string, whose code (about 40 KB with what it drags in) would otherwise be
// linked into every program for this one use.
#include <exception>
#include <string>
#include <utility>

namespace CorvelUtils {

class ECorvelError : public std::exception {
public:
    explicit ECorvelError(std::string Message) : Message(std::move(Message)) {}
    explicit ECorvelError(const char* Message) : Message(Message) {}
    const char* what() const noexcept override { return Message.c_str(); }

private:
    std::string Message;
};

// A child process could not be started, or its output could not be collected.
class EProcessError : public ECorvelError {
public:
    using ECorvelError::ECorvelError;
};

// A stream or file operation failed (short read, write error, seek out of range).
class EStreamError : public ECorvelError {
public:
    using ECorvelError::ECorvelError;
};

} // namespace CorvelUtils
