/*
 * Reads genetic code tables from JSON, checks them strictly and answers lookups by id. parse works
 * in two passes: it first validates each table and collects one description per id, then builds
 * the member list and the stop codon sets from what remains. genetic_codes holds the one shared
 * table, loaded on first use, and GeneticCode is a small id that looks its details up there.
 * Malformed content raises ValueError.
 */
#include "core/genetic_code.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/error.hpp"
#include "core/resource.hpp"

namespace seqloom {

namespace {

using nlohmann::json;

const std::string kTables = "'Genetic_code_tables'";

[[noreturn]] void fail(const std::string& message) { throw ValueError(message); }

// The 64 codons in table order: bases T, C, A, G, the first varying slowest.
const std::vector<std::string>& codon_order() {
    // The position of a codon is 16a + 4b + c with T=0, C=1, A=2, G=3, so TAA is at 0 + 8 + 2 =
    // 10. The strings in the JSON are read by this position, so the order must not change.
    static const std::vector<std::string> codons = [] {
        std::vector<std::string> out;
        const char bases[] = "TCAG";
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int c = 0; c < 4; ++c) out.push_back({bases[a], bases[b], bases[c]});
        return out;
    }();
    return codons;
}

void check_field(const json& table, const char* field, bool want_string) {
    const std::string head = "In genetic_codes.json, in " + kTables + " the field '" + field + "'";
    // Presence is tested before at(), which would otherwise throw the JSON library's own exception
    // instead of ValueError.
    if (!table.contains(field)) fail(head + " of one of the values is missing");
    const json& v = table.at(field);
    // An integer must be written as one: 1.0 and true are both refused.
    if (want_string ? !v.is_string() : !v.is_number_integer())
        fail(head + " of one of the values is not an " + (want_string ? "str" : "int"));
}

}  // namespace

GeneticCodeTable GeneticCodeTable::parse(std::string_view json_text) {
    json root;
    try {
        root = json::parse(json_text.begin(), json_text.end());
    } catch (const json::parse_error&) {
        fail("genetic_codes.json is not a valid JSON");
    }
    if (!root.is_object()) fail("genetic_codes.json is not a dictionary");
    if (!root.contains("Genetic_code_tables"))
        fail("genetic_codes.json is missing " + kTables + " field");
    const json& tables = root.at("Genetic_code_tables");
    if (!tables.is_array()) fail("In genetic_codes.json " + kTables + " is not an array");

    // Descriptions by id, in the order ids were first seen; a repeated id
    // replaces the earlier description in place.
    std::vector<GeneticCodeInfo> described;
    for (const json& table : tables) {
        if (!table.is_object())
            fail("In genetic_codes.json, in " + kTables + " one of the values is not a dictionary");
        check_field(table, "name", true);
        check_field(table, "id", false);
        check_field(table, "ncbieaa", true);
        check_field(table, "sncbieaa", true);
        // Read as 64 bits so that the range check further down sees the full value before it is
        // narrowed to int.
        const auto id = table.at("id").get<std::int64_t>();
        // Zero stands for the unknown code, so no table may claim it.
        if (id == 0) fail("In genetic_codes.json, a table has an invalid 'id' 0");
        // The stop scan below reads positions 0 to 63 unchecked and relies on this length.
        for (const char* field : {"ncbieaa", "sncbieaa"})
            if (table.at(field).get_ref<const std::string&>().size() != 64)
                fail("In genetic_codes.json, in " + kTables + " the field '" + field +
                     "' of all of the values should be 64 bytes");
        if (table.contains("abbr_name") && !table.at("abbr_name").is_string())
            fail("In genetic_codes.json, in " + kTables +
                 " the optional field 'abbr_name' of one of the values is not an str");
        for (const auto& item : table.items()) {
            const auto& k = item.key();
            if (k != "name" && k != "id" && k != "ncbieaa" && k != "sncbieaa" && k != "abbr_name")
                fail("In genetic_codes.json, in " + kTables + " one of the values has an unexpected field '" +
                     k + "'");
        }
        if (id < 0 || id > 1000000) fail("In genetic_codes.json, a table has an invalid 'id' " + std::to_string(id));

        GeneticCodeInfo info;
        info.id = static_cast<int>(id);
        // The number in the name is one less than the id, so id 1 becomes "SGC0".
        info.name = "SGC" + std::to_string(id - 1);
        info.text = table.at("name").get<std::string>();
        info.ncbieaa = table.at("ncbieaa").get<std::string>();
        info.sncbieaa = table.at("sncbieaa").get<std::string>();
        if (table.contains("abbr_name")) info.abbr_name = table.at("abbr_name").get<std::string>();
        for (std::size_t i = 0; i < 64; ++i)
            if (info.sncbieaa[i] == '*') info.stops.push_back(codon_order()[i]);

        auto same = std::find_if(described.begin(), described.end(),
                                 [&](const GeneticCodeInfo& d) { return d.id == info.id; });
        if (same != described.end())
            *same = std::move(info);
        else
            described.push_back(std::move(info));
    }

    // The stop sets are built after repeated ids are settled, so a replaced description leaves no
    // codons behind in them.
    GeneticCodeTable out;
    GeneticCodeInfo unknown;
    unknown.name = "Unknown";
    unknown.text = "Unknown";
    // The unknown entry comes first among the members but is not added to all_ids_.
    out.members_.push_back(std::move(unknown));
    for (auto& info : described) {
        for (const auto& codon : info.stops) {
            out.stop_index_[codon].insert(info.id);
            out.all_stops_.insert(codon);
        }
        out.all_ids_.insert(info.id);
        out.members_.push_back(std::move(info));
    }
    return out;
}

GeneticCodeTable GeneticCodeTable::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOError("Cannot read genetic codes from \"" + path.string() + "\"");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str());
}

const GeneticCodeInfo* GeneticCodeTable::find(int id) const {
    // The pointer refers into members_, so it is good only while this table exists and its members
    // stay in place.
    for (const auto& m : members_)
        if (m.id == id) return &m;
    return nullptr;
}

const GeneticCodeTable& genetic_codes() {
    // Initialised once, even with several threads calling. If loading throws, the exception
    // reaches the caller and the next call tries again.
    static const GeneticCodeTable table = GeneticCodeTable::load(get_resource("genetic_codes.json"));
    return table;
}

GeneticCode GeneticCode::from_id(int id) {
    // Id 0 is accepted without touching the table, so an unknown code can be made without reading
    // the JSON file.
    if (id != 0 && !genetic_codes().find(id))
        throw ValueError(std::to_string(id) + " is not a valid GeneticCode");
    return GeneticCode(id);
}

const GeneticCodeInfo& GeneticCode::info() const {
    // Id 0 is answered from a local constant, again without loading the file. Other ids rely on
    // from_id having found them, since the pointer from find is dereferenced directly.
    if (id_ == 0) {
        static const GeneticCodeInfo unknown{0, "Unknown", "Unknown", {}, {}, {}, {}};
        return unknown;
    }
    return *genetic_codes().find(id_);
}

}  // namespace seqloom
