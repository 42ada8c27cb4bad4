// Value-parameterised tests whose cases carry a name: gtest prints a case by
// that name (in --gtest_list_tests, hence in ctest's test names, and in a
// failure's "GetParam() = ..." line) instead of a dump of its bytes. A test
// file brings it into the namespace of its cases:
//
//     namespace {
//     using ::zjig::test::PrintTo;
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace zjig::test {

template <class Case>
concept NamedCase = requires(const Case& c) {
    { std::string_view(c.name) } -> std::same_as<std::string_view>;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << std::string_view(c.name);
}

}  // namespace zjig::test
