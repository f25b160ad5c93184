#pragma once
// The operator family in one include.

#include "library/operators/basic_operators.hpp"
#include "library/operators/check_operators.hpp"
#include "library/operators/frame_operators.hpp"
#include "library/operators/gene_operators.hpp"
#include "library/operators/index_operators.hpp"
#include "library/operators/invalid_gene_series.hpp"
#include "library/operators/sequence_operators.hpp"
