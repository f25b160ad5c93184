#pragma once
// The variables of MAFFT's driver, the strategy rules, and the engine calls
// they lead to. Pure decisions, without running anything, so that they can be
// checked (and reused by the overhead benchmark) on their own.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/field.hpp"

namespace seqloom {

// Keyword arguments of an engine program: the single-letter option (or "+")
// and its value; no value for an option that takes none.
using EngineOptions = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Every "-" followed by a letter or "+", optional blanks, then a value up to the
// next blank or "-": " -b 62 " gives {b: "62"}, " -O " gives {O: no value}.
EngineOptions parse_options(std::string_view options);

struct MafftVars {
    // `auto` in the driver: 1 chooses the strategy at run time from the input's size.
    int auto_ = 0;
    int fft = 1;
    int cycle = 2;
    int iterate = 0;
    std::string distance = "ktuples";
    double weighti = 2.7;
    std::string sbstmodel = " -b 62 ";
    std::string kappa = " ";
    std::string fmodel = " ";
    std::string nmodel = " ";
    std::string treealg = " -X 0.1 ";
    std::string termgapopt = " -O ";
    int tuplesize = 6;
    int npickup = 0;
    int numthreads = 0;
    int numthreadstb = 0;
    std::optional<std::string> usenaivepairscore;
    std::string gop = "1.53";
    std::string aof = "0.000";
    int gexp = 0;
    std::string pggop = "-2.00";
    std::string pgexp = "-0.10";
    std::string pgaof = "0.10";
    std::string unalignlevel = "0.0";
    std::string spfactor = "100.0";
    std::string minimumweight = "0.00001";
    std::string fixthreshold = "0.0";
    int maxanchorseparation = 1000;
    int randomseed = 0;
    std::string parallelizationstrategy = "BAATARI2";
    int fragment = 0;

    // Applies the strategy of the parameter tree ("general.strategy").
    void update_from_params(const Group& params);
    // auto: chosen at run time; ginsi: global pairs, refined; fftns1: k-mer
    // distances, one cycle; any other value changes nothing.
    void apply_strategy(std::string_view strategy);
};

// The parameter tree of an alignment job: root > general > strategy.
std::shared_ptr<Group> mafft_params();

// Refinement rounds allowed for a parallelisation strategy.
int refinement_limit(std::string_view parallelizationstrategy);

// One call of an engine program inside the working directory.
struct EngineCall {
    std::string program;                 // "tbfast", "disttbfast", "dvtditr", "countlen"
    std::optional<EngineOptions> pair;   // tbfast: the options of its pairwise stage
    EngineOptions options;
    std::string stdout_file;             // empty: the null device

    // The program's argument vector (without its name). The pairwise stage's
    // options come first, between "_" marks.
    std::vector<std::string> args() const;
    // The value of an option, or nothing when the call does not have it.
    std::optional<std::optional<std::string>> option(std::string_view key) const;
};

// What the driver does with the variables once the strategy is applied. With
// auto, `sequences` and `length` are what countlen reported for the input.
struct MafftScript {
    bool global = false;  // the global-pair path (G-INS-i); else the k-mer path
    std::string strategy;
    int iterate = 0;
    std::vector<EngineCall> calls;
};

MafftScript mafft_script(MafftVars vars, long sequences = 0, long length = 0);

// The call that measures the input: number of sequences and length.
EngineCall countlen_call();
// Reads the first two numbers of countlen's report ("8 x 300 - 297 d ...").
std::pair<long, long> parse_countlen(std::string_view report);

}  // namespace seqloom
