#pragma once
// How a child's result and exception travel on the data channel (JSON), and the
// tags of the control channel.

#include <exception>
#include <string>

#include <QJsonValue>

namespace seqloom {

inline constexpr const char* kResultTag = "RESULT";
inline constexpr const char* kExceptionTag = "EXCEPTION";

std::string encode_result(const QJsonValue& value);
QJsonValue decode_result(const std::string& payload);

// Keeps the kind's name, the message and the code of FailedError / CancelledError.
std::string encode_exception(const std::exception_ptr& error);
std::exception_ptr decode_exception(const std::string& payload);

}  // namespace seqloom
