/*
 * Packs a child's outcome into compact JSON and unpacks it in the parent. A result is wrapped in a
 * one-element array, so 5 travels as [5]; an exception travels as its type name, message and code,
 * from which an equivalent is rebuilt.
 */
#include "common/process_codec.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/background_errors.hpp"

namespace seqloom {

std::string encode_result(const QJsonValue& value) {
    // Wrapped in an array: a document cannot be a bare value.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// A payload that is not a non-empty array gives a null value rather than an error.
QJsonValue decode_result(const std::string& payload) {
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(payload));
    return doc.isArray() && !doc.array().isEmpty() ? doc.array().first() : QJsonValue();
}

std::string encode_exception(const std::exception_ptr& error) {
    QJsonObject object{
        {"type", QString::fromStdString(exception_type_name(error))},
        {"message", QString::fromStdString(exception_message(error))},
        {"code", exception_code(error)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Unreadable JSON yields an empty object, and so an exception of type "Error" with an empty
// message and code 0.
std::exception_ptr decode_exception(const std::string& payload) {
    const auto object = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    const auto type = object.value("type").toString();
    return rebuild_exception(type.isEmpty() ? std::string("Error") : type.toStdString(),
                             object.value("message").toString().toStdString(), object.value("code").toInt());
}

}  // namespace seqloom
