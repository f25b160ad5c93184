/*
 * Turns exceptions into text and back, so that a failure can be shown to the user or raised again
 * from its type name, message and code. Describing works by rethrowing the stored exception and
 * catching it by kind; the accessors for type, message and code and the trace share that one step.
 * Rebuilding goes the other way and falls back to ChildError for a name it does not know. A new
 * error kind that should survive the round trip needs an entry there.
 */
#include "common/background_errors.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "common/channel.hpp"

namespace seqloom {

FailedError::FailedError(int code) : Error("Thread failed with code: " + std::to_string(code)), code_(code) {}

CancelledError::CancelledError(int code)
    : Error("Thread cancelled with code: " + std::to_string(code)), code_(code) {}

namespace {

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it is released with std::free and not with
    // delete.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct Described {
    std::string type;
    std::string message;
    int code = 0;
};

Described describe(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered before the try.
    if (!error) return {"None", "", 0};
    try {
        // The handlers are tried in order, so the derived kinds come first; with Error ahead of
        // them their code would be lost and reported as 0.
        std::rethrow_exception(error);
    } catch (const FailedError& e) {
        return {e.type_name(), e.what(), e.code()};
    } catch (const CancelledError& e) {
        return {e.type_name(), e.what(), e.code()};
    } catch (const Error& e) {
        return {e.type_name(), e.what(), 0};
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), e.what(), 0};
    } catch (...) {
        // Reached for thrown values outside std::exception; "throw 42" is described as type "int"
        // with an empty message.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? demangle(type->name()) : "unknown exception", "", 0};
    }
}

// The exception this one was raised from, if it was raised with std::throw_with_nested.
std::exception_ptr nested_cause(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& nested) {
        return nested.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

template <class E>
std::exception_ptr make_error(const std::string& message) {
    return std::make_exception_ptr(E(message));
}

}  // namespace

std::string exception_type_name(const std::exception_ptr& error) { return describe(error).type; }
std::string exception_message(const std::exception_ptr& error) { return describe(error).message; }
int exception_code(const std::exception_ptr& error) { return describe(error).code; }

std::string exception_trace(const std::exception_ptr& error) {
    std::vector<Described> chain;
    // Collects from the outermost exception inward and stops at 64 entries, which bounds the
    // output for very deep nesting.
    for (auto e = error; e && chain.size() < 64; e = nested_cause(e)) chain.push_back(describe(e));
    std::string trace = "Traceback (innermost cause first):\n";
    // Walks backwards: a ValueError nested from an IOError prints the IOError line, "which was the
    // cause of:", then the ValueError line.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) trace += "\nwhich was the cause of:\n";
        trace += it->type + ": " + it->message;
    }
    return trace + "\n";
}

std::exception_ptr rebuild_exception(const std::string& type_name, const std::string& message, int code) {
    // These two make their message from the code, so the message argument is ignored: code 3 gives
    // "Thread failed with code: 3".
    if (type_name == "FailedError") return std::make_exception_ptr(FailedError(code));
    if (type_name == "CancelledError") return std::make_exception_ptr(CancelledError(code));
    using Factory = std::exception_ptr (*)(const std::string&);
    static const std::map<std::string, Factory> kinds = {
        {"Error", &make_error<Error>},
        {"TypeError", &make_error<TypeError>},
        {"ValueError", &make_error<ValueError>},
        {"KeyError", &make_error<KeyError>},
        {"NotImplementedError", &make_error<NotImplementedError>},
        {"IOError", &make_error<IOError>},
        {"PreconditionError", &make_error<PreconditionError>},
        {"EOFError", &make_error<EOFError>},
        {"UnsupportedOperation", &make_error<UnsupportedOperation>},
    };
    if (auto it = kinds.find(type_name); it != kinds.end()) return it->second(message);
    return std::make_exception_ptr(ChildError(type_name, message));
}

}  // namespace seqloom
