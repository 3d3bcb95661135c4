#pragma once
// Readable names for parameterised tests: each case prints as its telling fields (a
// PrintTo beside the case's struct), and the test's name is made of them, so the test
// log shows "Wildcards/MaskTest.Matches/txt_a_txt_2" rather than the bytes of an object.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace kwerda::test {

// text as part of a test name: letters and digits as they are, every run of other
// bytes one '_', at most 48 bytes; "empty" for nothing.
inline std::string NamePart(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= 48) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += char(c);
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "empty" : out;
}

// A C string of a case, null shown as "(unset)".
inline std::string Shown(const char* s) { return s ? ::testing::PrintToString(std::string(s)) : "(unset)"; }

// Test name: the case as it prints, then its index (cases may print alike).
struct ReadableName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return NamePart(::testing::PrintToString(info.param)) + "_" + std::to_string(info.index);
    }
};

// Test name: the first element of a tuple case as it prints (a C string as its text),
// then the index.
struct FirstElementName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        const auto& first = std::get<0>(info.param);
        std::string shown;
        if constexpr (std::is_convertible_v<decltype(first), const char*>)
            shown = first ? first : "";
        else
            shown = ::testing::PrintToString(first);
        return NamePart(shown) + "_" + std::to_string(info.index);
    }
};

// Test name: the case's own name field, unique within its suite.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return NamePart(info.param.name);
    }
};

} // namespace kwerda::test
