#pragma once
// Genetic codes, built once at start-up from "genetic_codes.json" (the NCBI
// tables), with the stop-codon tables derived from them.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace seqloom {

// One member: Unknown (id 0, no stops) or one table of the data file.
struct GeneticCodeInfo {
    int id = 0;
    std::string name;      // member name: "Unknown" or "SGC{id - 1}"
    std::string text;      // the table's name
    std::string ncbieaa;   // 64 amino-acid letters, codons TTT..GGG
    std::string sncbieaa;  // 64 start/stop marks; "*" marks a stop codon
    std::string abbr_name;
    std::vector<std::string> stops;  // stop codons in codon order
};

class GeneticCodeTable {
public:
    // Parses the data file's text; each broken rule throws ValueError with the
    // message that names it.
    static GeneticCodeTable parse(std::string_view json_text);
    static GeneticCodeTable load(const std::filesystem::path& path);

    // Unknown first, then the tables in file order.
    const std::vector<GeneticCodeInfo>& members() const { return members_; }
    // nullptr for an id that no member has.
    const GeneticCodeInfo* find(int id) const;

    // Upper-case stop codon -> ids of the tables in which it is a stop.
    const std::map<std::string, std::set<int>>& stop_index() const { return stop_index_; }
    const std::set<std::string>& all_stops() const { return all_stops_; }
    const std::set<int>& all_ids() const { return all_ids_; }

private:
    std::vector<GeneticCodeInfo> members_;
    std::map<std::string, std::set<int>> stop_index_;
    std::set<std::string> all_stops_;
    std::set<int> all_ids_;
};

// The process-wide tables. The first call loads them from the resource folder
// (start-up calls it before any thread starts); a broken file throws.
const GeneticCodeTable& genetic_codes();

// A member of the genetic codes: a light value holding the table id.
class GeneticCode {
public:
    GeneticCode() = default;  // Unknown
    // ValueError "{id} is not a valid GeneticCode" for an id without a table.
    static GeneticCode from_id(int id);

    int id() const { return id_; }
    const GeneticCodeInfo& info() const;
    const std::string& name() const { return info().name; }
    const std::string& text() const { return info().text; }
    const std::vector<std::string>& stops() const { return info().stops; }
    // Unknown is the only false member.
    explicit operator bool() const { return id_ != 0; }

    friend bool operator==(GeneticCode a, GeneticCode b) { return a.id_ == b.id_; }

private:
    explicit GeneticCode(int id) : id_(id) {}
    int id_ = 0;
};

}  // namespace seqloom
