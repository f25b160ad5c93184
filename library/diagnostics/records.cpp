/*
 * Turns validation results into text: record data into report files, and records and their log
 * into short descriptions. Tables, the totals among them, share one path, from RecordTable::text
 * through the value formatter and the field quoting to the file, while groups, pairs and outliers
 * write plain layouts of their own. The export name is settled once, when the data is constructed;
 * export_to does not use it and writes to the path it is given.
 */
#include "library/diagnostics/records.hpp"

#include <cstdio>

#include "core/text_utils.hpp"
#include "core/value.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom {

std::string_view member_name(RecordFlag flag) {
    switch (flag) {
        case RecordFlag::Void: return "Void";
        case RecordFlag::Info: return "Info";
        case RecordFlag::Warn: return "Warn";
        case RecordFlag::Fail: return "Fail";
    }
    return "";
}

std::string_view glyph(RecordFlag flag) {
    switch (flag) {
        case RecordFlag::Void: return "\u27A4";
        case RecordFlag::Info: return "\u2714";
        case RecordFlag::Warn:
        case RecordFlag::Fail: return "\u2718";
    }
    return "";
}

std::string format_report_value(const ReportValue& value, int decimals) {
    // A whole number prints without decimals and a fraction with the given count, so the integer 3
    // gives "3" but the double 3.0 gives "3.0" at one decimal; an empty value gives an empty
    // field. The last branch takes whatever type remains, so a new alternative must convert to
    // std::string or get a branch of its own.
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
                return buf;
            } else {
                return v;
            }
        },
        value);
}

namespace {

// A field as a table file holds it: quoted when it holds a tab, a double quote
// or a line break, with inner double quotes doubled.
std::string table_field(const std::string& text) {
    if (text.find_first_of("\t\"\r\n") == std::string::npos) return text;
    std::string quoted(1, '"');
    // Inner quotes are doubled before the outer pair is closed, so a"b is saved as "a""b".
    quoted += replace_all(text, "\"", "\"\"");
    quoted += '"';
    return quoted;
}

}  // namespace

// The pattern "run_{}" with the declared name "outliers.txt" gives "run_outliers.txt". A pattern
// without "{}" is used as it stands, and records sharing it would then share one export name.
RecordData::RecordData(std::string_view declared_name, const std::optional<std::string>& pattern)
    : export_name_(pattern ? replace_all(*pattern, "{}", declared_name) : std::string(declared_name)) {}

RecordTable::RecordTable(std::string_view declared_name, ReportTable data, bool header,
                         const std::optional<std::string>& pattern)
    : RecordData(declared_name, pattern), data_(std::move(data)), header_(header) {}

std::string RecordTable::text() const {
    std::string out;
    if (header_) {
        out += table_field(data_.key_name);
        for (const auto& c : data_.columns) out.append("\t").append(table_field(c));
        out += '\n';
    }
    for (const auto& row : data_.rows) {
        out += table_field(row.key);
        for (const auto& v : row.values) out.append("\t").append(table_field(format_report_value(v)));
        out += '\n';
    }
    return out;
}

void RecordTable::export_to(const std::filesystem::path& path) const {
    formats::TextFileWriter out(path);
    out << text();
    out.close();
}

namespace {

ReportTable totals_table(const NamedReportValues& values) {
    ReportTable t;
    // The single column has an empty name that is not written, because RecordTotal passes false
    // for the header.
    t.columns = {""};
    for (const auto& [name, value] : values) t.rows.push_back({name, {value}});
    return t;
}

}  // namespace

RecordTotal::RecordTotal(const NamedReportValues& values, const std::optional<std::string>& pattern)
    : RecordTable(kExportName, totals_table(values), false, pattern) {}

RecordDisjoint::RecordDisjoint(Groups groups, const std::optional<std::string>& pattern)
    : RecordData(kExportName, pattern), groups_(std::move(groups)) {}

void RecordDisjoint::export_to(const std::filesystem::path& path) const {
    formats::TextFileWriter out(path);
    for (std::size_t n = 0; n < groups_.size(); ++n) {
        // Groups are numbered from 1 in the file, though the vector counts from 0.
        out << "Group " << std::to_string(n + 1) << "\n-------------\n";
        for (const auto& sample : groups_[n]) out << sample << "\n";
        out << "\n";
    }
    out.close();
}

RecordForeign::RecordForeign(Pairs pairs, const std::optional<std::string>& pattern)
    : RecordData(kExportName, pattern), pairs_(std::move(pairs)) {}

void RecordForeign::export_to(const std::filesystem::path& path) const {
    formats::TextFileWriter out(path);
    for (const auto& [a, b] : pairs_) out << a << "\t" << b << "\n";
    out.close();
}

RecordOutliers::RecordOutliers(OutlierMap outliers, const std::optional<std::string>& pattern)
    : RecordData(kExportName, pattern), outliers_(std::move(outliers)) {}

void RecordOutliers::export_to(const std::filesystem::path& path) const {
    formats::TextFileWriter out(path);
    for (const auto& [marker, entry] : outliers_) {
        if (const auto* error = std::get_if<std::string>(&entry)) {
            // An empty error text is passed over just as an empty sample list is below, so the
            // file names only markers with something to tell, and is empty when there are none.
            if (error->empty()) continue;
            out << marker << "\n-------------\n" << *error << "\n\n";
            continue;
        }
        const auto& samples = std::get<std::vector<std::string>>(entry);
        if (samples.empty()) continue;
        out << marker << "\n-------------\n";
        for (const auto& s : samples) out << s << "\n";
        out << "\n";
    }
    out.close();
}

std::string Record::text() const {
    return "Record(" + std::string(member_name(type)) + ": " + Value(title).quoted() + ")";
}

void RecordLog::append(std::optional<Record> record) {
    if (record) records_.push_back(std::move(*record));
}

// One pass per flag keeps the order of appending within each kind. Void records match no pass and
// are left out, so the result can be shorter than size(). The copies share their data with the log
// through the pointer.
std::vector<Record> RecordLog::sorted() const {
    std::vector<Record> out;
    for (RecordFlag flag : {RecordFlag::Fail, RecordFlag::Warn, RecordFlag::Info})
        for (const auto& r : records_)
            if (r.type == flag) out.push_back(r);
    return out;
}

std::string RecordLog::text() const {
    std::string out = "RecordLog(";
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (i) out += ", ";
        out += records_[i].text();
    }
    return out + ")";
}

}  // namespace seqloom
