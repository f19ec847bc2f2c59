// Generated data files of the old formats: German references with umlauts, the euro sign and
// line breaks of every kind. Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/satzformate.hpp"

namespace beispiel {

// Record i (from 0) of a generated file.
std::vector<unsigned char> altsatz(const konv::Altsatzlayout& format, std::uint64_t i,
                                   std::uint64_t seed = 1);

// n records back to back.
std::vector<unsigned char> altdatei(const konv::Altsatzlayout& format, std::uint64_t n,
                                    std::uint64_t seed = 1);

// Writes n records to a file, streaming; returns false when the file cannot be written.
bool altdatei_schreiben(const std::string& pfad, const konv::Altsatzlayout& format, std::uint64_t n,
                        std::uint64_t seed = 1);

}  // namespace beispiel
