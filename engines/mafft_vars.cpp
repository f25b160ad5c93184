/*
 * Turns a strategy into the argument lists of the MAFFT programs without starting any of them.
 * mafft_params builds the form, update_from_params carries its choice into a MafftVars,
 * mafft_script settles the remaining variables and lists the calls in the order they must run, and
 * EngineCall::args flattens one call. For "auto" the input has to be measured before mafft_script,
 * with countlen_call and parse_countlen, because the default sizes of zero would pick the accurate
 * path.
 */
#include "engines/mafft_vars.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/error.hpp"
#include "engines/engine.hpp"
#include "core/value.hpp"

namespace seqloom {

EngineOptions parse_options(std::string_view s) {
    EngineOptions options;
    const auto is_key = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '+'; };
    // Needs a character after the "-", so a lone one at the end is ignored, as is one before a
    // digit.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '-' || !is_key(s[i + 1])) continue;
        std::string key(1, s[i + 1]);
        std::size_t j = i + 2;
        while (j < s.size() && s[j] == ' ') ++j;
        const std::size_t start = j;
        while (j < s.size() && s[j] != ' ' && s[j] != '-') ++j;
        std::optional<std::string> value;
        if (j > start) value = std::string(s.substr(start, j - start));
        options.emplace_back(std::move(key), std::move(value));
        // The loop's own step lands on j, which may already be the "-" of the next option, as in "
        // -O -X 0.1 ".
        i = j - 1;
    }
    return options;
}

void MafftVars::apply_strategy(std::string_view strategy) {
    if (strategy == "auto") {
        auto_ = 1;
    } else if (strategy == "ginsi") {
        auto_ = 0;
        fft = 1;
        cycle = 1;
        // A request, cut down later by refinement_limit: to 16 with the default BAATARI2.
        iterate = 1000;
        distance = "global";
    } else if (strategy == "fftns1") {
        auto_ = 0;
        fft = 1;
        cycle = 1;
        distance = "ktuples";
    }
}

void MafftVars::update_from_params(const Group& params) {
    apply_strategy(params.group("general").field("strategy").value().as_text());
}

std::shared_ptr<Group> mafft_params() {
    FieldOptions strategy;
    strategy.label = "Strategy";
    strategy.doc = "Strategy";
    strategy.type = ValueType::Text;
    // The keys must be those that apply_strategy tests, since it ignores a name it does not know.
    strategy.list = {{"auto", "Auto"}, {"fftns1", "FFT-NS-1"}, {"ginsi", "G-INS-i"}};
    strategy.default_value = "auto";
    GroupOptions general;
    general.label = "General";
    general.children = {std::make_shared<Field>("strategy", std::move(strategy))};
    GroupOptions root;
    root.children = {Group::create("general", std::move(general))};
    return Group::create("root", std::move(root));
}

int refinement_limit(std::string_view parallelizationstrategy) {
    return parallelizationstrategy == "BESTFIRST" || parallelizationstrategy == "BAATARI0" ? 254 : 16;
}

std::vector<std::string> EngineCall::args() const {
    std::vector<std::string> argv;
    auto add = [&](const EngineOptions& opts) {
        // Key and value become separate arguments, in list order and with repeats kept. An option
        // without a value adds only its key: {F} gives "-F", while {+: "16"} gives "-+" and "16".
        for (const auto& [key, value] : opts) {
            argv.push_back("-" + key);
            if (value) argv.push_back(*value);
        }
    };
    if (pair) {
        argv.emplace_back("_");
        add(*pair);
        argv.emplace_back("_");
    }
    add(options);
    return argv;
}

// Two levels of optional tell a missing option (outer empty) from one without a value (inner
// empty). Only the main options are searched, not `pair`, and the first match wins.
std::optional<std::optional<std::string>> EngineCall::option(std::string_view key) const {
    for (const auto& [k, v] : options)
        if (k == key) return v;
    return std::nullopt;
}

namespace {

// std::to_string would write 2.7 as "2.700000"; this gives "2.7".
std::string shortest(double d) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

void append(EngineOptions& to, const EngineOptions& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

// Takes the variables by value, so the adjustments below do not reach the caller's set.
MafftScript mafft_script(MafftVars v, long sequences, long length) {
    if (v.auto_ == 1) {
        // Small inputs get the accurate global-pair path, large ones the fast one.
        if (sequences < 200 && length < 10000) {
            // Both limits are exclusive: 199 sequences of length 9999 still go here, 200 sequences
            // do not.
            v.distance = "global";
            v.iterate = 1000;
        } else {
            v.distance = "ktuples";
        }
        v.fft = 1;
        v.cycle = 1;
    }
    MafftScript script;
    script.global = v.distance == "global";
    v.iterate = std::min(v.iterate, refinement_limit(v.parallelizationstrategy));

    // The four pieces are joined without a separator; the blanks at their ends keep one option's
    // value from running into the next piece.
    const EngineOptions model = parse_options(v.sbstmodel + v.kappa + v.fmodel + v.nmodel);
    // The weight is passed for global pairs only. Zeroing it otherwise also keeps the "I" out of
    // the strategy name.
    EngineOptions local;
    if (script.global)
        local = {{"l", shortest(v.weighti)}};
    else
        v.weighti = 0.0;
    // One cycle whatever the caller set; the default of 2 does not reach the calls.
    v.cycle = 1;
    const EngineOptions fft = v.fft == 1 ? EngineOptions{{"F", std::nullopt}} : EngineOptions{};
    const EngineOptions tree = parse_options(v.treealg);

    // ginsi builds "G-", "I", "NS-", "i", so "G-INS-i"; fftns1 with the other defaults builds
    // "FFT-", "NS-", "1", so "FFT-NS-1".
    script.strategy = script.global ? "G-" : v.fft == 1 ? "FFT-" : "NW-";
    if (v.weighti > 0) script.strategy += "I";
    script.strategy += "NS-";
    script.strategy += v.iterate > 0 ? std::string("i") : std::to_string(v.cycle);
    script.iterate = v.iterate;

    // The variable holds the number without its sign, the programs get it negated: "1.53" becomes
    // "-1.53".
    const std::string gop = "-" + v.gop;
    if (script.global) {
        EngineCall tbfast{"tbfast", std::nullopt, {{"i", "infile"}}, ""};
        EngineOptions pair = {{"i", "infile"},      {"u", v.unalignlevel}, {"C", std::to_string(v.numthreads)},
                              {"g", v.pgexp},       {"f", v.pggop},        {"Q", v.spfactor},
                              {"h", v.pgaof},       {"A", v.usenaivepairscore}};
        append(pair, local);
        append(pair, model);
        tbfast.pair = std::move(pair);
        append(tbfast.options, {{"W", v.minimumweight},
                                {"V", gop},
                                {"s", v.unalignlevel},
                                {"C", std::to_string(v.numthreadstb)},
                                {"f", gop},
                                {"Q", v.spfactor},
                                {"h", v.aof},
                                {"+", std::to_string(v.iterate)}});
        append(tbfast.options, model);
        append(tbfast.options, fft);
        append(tbfast.options, local);
        append(tbfast.options, tree);
        script.calls.push_back(std::move(tbfast));
    } else {
        EngineCall disttbfast{"disttbfast", std::nullopt, {}, "pre"};
        disttbfast.options = {{"i", "infile"},
                              {"q", std::to_string(v.npickup)},
                              {"E", std::to_string(v.cycle)},
                              {"V", gop},
                              {"s", v.unalignlevel},
                              {"W", std::to_string(v.tuplesize)},
                              {"C", std::to_string(v.numthreads) + "-" + std::to_string(v.numthreadstb)},
                              {"g", std::to_string(v.gexp)},
                              {"f", gop},
                              {"Q", v.spfactor},
                              {"h", v.aof},
                              {"x", std::to_string(v.maxanchorseparation)}};
        append(disttbfast.options, parse_options(v.termgapopt));
        append(disttbfast.options, model);
        append(disttbfast.options, fft);
        append(disttbfast.options, tree);
        script.calls.push_back(std::move(disttbfast));
    }
    // Reads the file "pre", so it must come after the first call. With fftns1 and otherwise
    // default variables iterate is 0 and the script is a single call.
    if (v.iterate > 0) {
        EngineCall dvtditr{"dvtditr", std::nullopt, {}, ""};
        dvtditr.options = {{"i", "pre"},
                           {"W", v.minimumweight},
                           {"E", v.fixthreshold},
                           {"s", v.unalignlevel},
                           {"C", std::to_string(v.numthreads)},
                           {"t", std::to_string(v.randomseed)},
                           {"z", "50"},
                           {"f", gop},
                           {"Q", v.spfactor},
                           {"h", v.aof},
                           {"I", std::to_string(v.iterate)},
                           {"p", v.parallelizationstrategy},
                           {"K", "0"}};
        append(dvtditr.options, fft);
        append(dvtditr.options, local);
        append(dvtditr.options, model);
        append(dvtditr.options, tree);
        script.calls.push_back(std::move(dvtditr));
    }
    return script;
}

EngineCall countlen_call() { return EngineCall{"countlen", std::nullopt, {{"i", "infile"}}, ""}; }

std::pair<long, long> parse_countlen(std::string_view report) {
    long numbers[2] = {0, 0};
    std::size_t found = 0, i = 0;
    // "8 x 300 - 297 d" gives 8 and 300: whatever is not a digit is skipped, signs too, and the
    // third number is not reached. A number too large for long ends the loop early and leads to
    // the error below, as does an empty report.
    while (found < 2 && i < report.size()) {
        if (!std::isdigit(static_cast<unsigned char>(report[i]))) {
            ++i;
            continue;
        }
        auto [end, ec] = std::from_chars(report.data() + i, report.data() + report.size(), numbers[found]);
        if (ec != std::errc()) break;
        ++found;
        i = static_cast<std::size_t>(end - report.data());
    }
    if (found < 2) throw EngineError("MAFFT could not measure the input: " + Value(report).quoted());
    return {numbers[0], numbers[1]};
}

}  // namespace seqloom
