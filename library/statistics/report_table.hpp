#pragma once
// The small tables in which the statistics report: named rows with named
// columns, or a list of named values. Numbers stay at full precision here;
// whoever shows or saves a report formats them.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace seqloom {

// Empty, a whole number, a fractional number, or a text.
using ReportValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct ReportTable {
    std::string key_name;              // header of the key column
    std::vector<std::string> columns;  // headers of the value columns
    struct Row {
        std::string key;
        std::vector<ReportValue> values;  // one per column
    };
    std::vector<Row> rows;

    // The value in the row of `key` under `column`; PreconditionError when absent.
    const ReportValue& at(std::string_view key, std::string_view column) const;
};

using NamedReportValues = std::vector<std::pair<std::string, ReportValue>>;

}  // namespace seqloom
