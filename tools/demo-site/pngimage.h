#pragma once

#include <string>

namespace demosite {

// A PNG picture drawn for one product: its own colours and stripe pattern, so
// every product's thumbnail differs. About targetBytes long (stored, not
// compressed, so the size knob is exact enough for benchmarks).
std::string productPng(int productId, int variant, int targetBytes);

} // namespace demosite
