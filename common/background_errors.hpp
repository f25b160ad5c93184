#pragma once
// How background work reports interruption and failure, and how any exception
// is described to the user (type name, message, trace).

#include <exception>
#include <string>

#include "core/error.hpp"

namespace seqloom {

class FailedError : public Error {
public:
    explicit FailedError(int code = 1);
    const char* type_name() const noexcept override { return "FailedError"; }
    int code() const { return code_; }

private:
    int code_;
};

class CancelledError : public Error {
public:
    explicit CancelledError(int code = -1);
    const char* type_name() const noexcept override { return "CancelledError"; }
    int code() const { return code_; }

private:
    int code_;
};

// An exception raised in a child process, rebuilt in the program when its kind is
// not one that the program knows: it keeps the original type name and message.
class ChildError : public Error {
public:
    ChildError(std::string type_name, const std::string& message)
        : Error(message), type_name_(std::move(type_name)) {}
    const char* type_name() const noexcept override { return type_name_.c_str(); }

private:
    std::string type_name_;
};

// The kind name of an exception: type_name() for the program's own kinds, the
// C++ type otherwise.
std::string exception_type_name(const std::exception_ptr& error);
std::string exception_message(const std::exception_ptr& error);
// The exit or error code that FailedError and CancelledError carry, else 0.
int exception_code(const std::exception_ptr& error);

// A multi-line description of a failure: every exception it was nested from,
// innermost first, each as "{type}: {message}". The last line names the
// exception itself.
std::string exception_trace(const std::exception_ptr& error);

// An exception of the named kind with that message, as the program would have
// raised it; ChildError for kinds it does not know.
std::exception_ptr rebuild_exception(const std::string& type_name, const std::string& message,
                                     int code = 0);

}  // namespace seqloom
