#pragma once
// A fixed, reproducible set of memory facts and search texts for the knowledge store benchmark.

#include <string>
#include <vector>

#include "knowledge/facts.h"

namespace kestrune::bench {

// `count` facts of 8 to 16 words each from a vocabulary of pronounceable words, with tags and
// one of twenty projects; the same seed always gives the same facts.
std::vector<knowledge::MemoryFact> make_fact_corpus(std::size_t count);

// One- and two-word search texts over the same vocabulary, common and rare words mixed.
std::vector<std::string> make_search_texts(std::size_t count);

}  // namespace kestrune::bench
