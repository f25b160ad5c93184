#pragma once
// The error kinds of the sequence core. Every failure that reaches a user is an
// exception whose message is exactly the text shown, and whose kind name
// (type_name) is what dialogs and the command line print before it.

#include <stdexcept>
#include <string>

namespace seqloom {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* type_name() const noexcept { return "Error"; }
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
SEQLOOM_ERROR_KIND(AttributeError, Error);
SEQLOOM_ERROR_KIND(NotImplementedError, Error);
SEQLOOM_ERROR_KIND(IOError, Error);
// A caller broke a documented precondition: a programming error, never user data.
SEQLOOM_ERROR_KIND(PreconditionError, Error);

// Throws PreconditionError with `what` when `condition` does not hold.
inline void require(bool condition, const char* what) {
    if (!condition) throw PreconditionError(what);
}

}  // namespace seqloom
