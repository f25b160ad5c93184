#pragma once
// The error kinds of the sequence core. Every failure that reaches a user is an
// exception whose message is exactly the text shown, and whose kind name
// (type_name) is what dialogs and the command line print before it.

#include <stdexcept>
#include <string>

namespace seqloom {

class Error : public std::runtime_error {
public:
    // `source`: the file, folder or archive the message names, if it names one.
    explicit Error(const std::string& message, std::string source = {})
        : std::runtime_error(message), source_(std::move(source)) {}
    explicit Error(const char* message) : std::runtime_error(message) {}
    virtual const char* type_name() const noexcept { return "Error"; }
    // Where the error comes from, as its message names it; empty when the
    // message names no file. A caller that reports errors of several files
    // adds the file to a message only when this is empty.
    const std::string& source_path() const noexcept { return source_; }

private:
    std::string source_;
};

#define SEQLOOM_ERROR_KIND(Name, Base)                                           \
    class Name : public Base {                                                   \
    public:                                                                      \
        using Base::Base;                                                        \
        const char* type_name() const noexcept override { return #Name; }        \
    }

// Generic kinds, named after the situations they report.
SEQLOOM_ERROR_KIND(TypeError, Error);
SEQLOOM_ERROR_KIND(ValueError, Error);
SEQLOOM_ERROR_KIND(KeyError, Error);
SEQLOOM_ERROR_KIND(NotImplementedError, Error);
SEQLOOM_ERROR_KIND(IOError, Error);
// A caller broke a documented precondition: a programming error, never user data.
SEQLOOM_ERROR_KIND(PreconditionError, Error);

// Throws PreconditionError with `what` when `condition` does not hold.
inline void require(bool condition, const char* what) {
    if (!condition) throw PreconditionError(what);
}

}  // namespace seqloom
