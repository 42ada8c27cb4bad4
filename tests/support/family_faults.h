// One body for the fault suites of every chip family: an operation started
// as the user does, a fault injected where the case says (a JIG unplugged or
// falling silent at a block, a wrong answer, a full disk, a dialog
// cancelled...), and every such operation must end with its red message, the
// operation failed, no job left, the window usable, the link closed, the
// host's traffic ending as the family ends a failure, a read file holding
// exactly the blocks received and, where the family bounds it, no more waited
// for a silent JIG than one limit and the failure tail.
//
// A family provides a table of FaultCase<Family> and a Family type with:
//   kId                 the id of the family the program registers ("ene")
//   Rig                 its rig (a FamilyRig)
//   Setup               its own choices of a case (chip, board, region...)
//   Fault               what injects a fault: a callable on the Rig
//                       (returning nothing or a guard that undoes a change
//                       of the process), or anything with
//                       `static std::shared_ptr<void> Inject(Rig&, const Fault&)`
//   End                 how the host's traffic ends, in the family's terms
//   More                its further expectations of a case
//   kBlockBytes         the bytes of a read block
//   Make(setup)         a rig with the mode chosen, its settings sent and
//                       "image.bin" (the image written) in the folder
//   Content(rig)        what a read file holds of the chip, in order
//   ExpectEnd(rig, c)   the end of the traffic and the family's own checks
// and optionally:
//   WaitLimitMs(c)      the limit of the one wait that may run out after the
//                       fault (the chip's FaultFiredAt() marks the fault)
//   RedText(rig, c)     the red text to compare, where the family's log has
//                       lines before the message that do not depend on it
// then instantiates the body with ZJIG_FAULT_SUITE(SuiteName, Family, cases).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/family_rig.h"

namespace zjig::test {

// What the red text of the log must be: the whole of it, its end, or a part.
struct Red {
    enum class Is { Whole, End, Part };
    Red(std::string text, Is is = Is::Whole) : text(std::move(text)), is(is) {}
    Red(const char* text) : Red(std::string(text)) {}
    std::string text;
    Is is;
};
inline Red RedEnd(std::string text) { return {std::move(text), Red::Is::End}; }
inline Red RedPart(std::string text) { return {std::move(text), Red::Is::Part}; }

// What a read leaves behind, besides a number of blocks.
inline constexpr int kNoFile = -1;         // no file, or an empty one
inline constexpr int kFileNotLooked = -2;  // the case does not look at it

template <class Family>
struct FaultCase {
    std::string name;
    typename Family::Setup setup{};
    Op op = Op::Read;
    typename Family::Fault arrange{};
    Red red = "";
    typename Family::End end{};
    // Read: the blocks the file holds, from the chip's start.
    int fileBlocks = kNoFile;
    typename Family::More more{};
    // A fragment of the black text ("" for none).
    std::string detail{};
    // The fault answers the operation's dialog itself (or leaves it
    // unanswered); otherwise a read saves to "out.bin", a write opens
    // "image.bin".
    bool scripted = false;
};

// The fault tables of the suites in this test program, by family id: the
// names of their cases (the lifecycle over every registered family asks for
// each family's table).
inline std::map<std::string, std::vector<std::string>>& FaultTables() {
    static std::map<std::string, std::vector<std::string>> tables;
    return tables;
}

template <class Family>
bool RegisterFaultTable(const std::vector<FaultCase<Family>>& cases) {
    auto& names = FaultTables()[Family::kId];
    for (const auto& c : cases) names.push_back(c.name);
    return true;
}

template <class Family>
void ExpectEndsCleanly(const FaultCase<Family>& c) {
    using Rig = typename Family::Rig;
    const std::unique_ptr<Rig> rig = Family::Make(c.setup);
    if (::testing::Test::HasFatalFailure()) return;
    Rig& r = *rig;

    std::shared_ptr<void> guard;
    if constexpr (requires { Family::Inject(r, c.arrange); })
        guard = Family::Inject(r, c.arrange);
    else if constexpr (std::is_void_v<decltype(c.arrange(r))>)
        c.arrange(r);
    else
        guard = c.arrange(r);
    if (!c.scripted) r.Answer(c.op, c.op == Op::Read ? "out.bin" : "image.bin");
    const std::vector<uint8_t> content = Family::Content(r);
    const auto clicked = sim::Clock::now();
    r.Click(c.op);
    ASSERT_TRUE(r.s.WaitIdle());
    guard.reset();

    std::string red = r.Red();
    if constexpr (requires { Family::RedText(r, c); }) red = Family::RedText(r, c);
    switch (c.red.is) {
        case Red::Is::Whole: EXPECT_EQ(red, c.red.text) << r.s.ui.LogText(); break;
        case Red::Is::End: EXPECT_TRUE(red.ends_with(c.red.text)) << red; break;
        case Red::Is::Part: EXPECT_NE(red.find(c.red.text), std::string::npos) << red; break;
    }
    if (!c.detail.empty()) {
        EXPECT_NE(r.Black().find(c.detail), std::string::npos) << r.Black();
    }
    EXPECT_EQ(r.p().op.outcome, Outcome::Failed);
    r.ExpectIdleWindow();
    Family::ExpectEnd(r, c);

    if (c.op == Op::Read && c.fileBlocks != kFileNotLooked) {
        const auto out = r.s.dir / "out.bin";
        if (c.fileBlocks == kNoFile) {
            EXPECT_TRUE(!std::filesystem::exists(out) || std::filesystem::file_size(out) == 0);
        } else {
            const size_t bytes = static_cast<size_t>(c.fileBlocks) * Family::kBlockBytes;
            ASSERT_LE(bytes, content.size());
            EXPECT_EQ(
                r.s.dir.Read("out.bin"),
                std::vector<uint8_t>(content.begin(), content.begin() + static_cast<long>(bytes)));
        }
    }
    // What was waited for a JIG that did not answer, counted in the limits
    // the program gave its waits (not on the clock): one wait at its limit
    // and the failure tail.
    if constexpr (requires { Family::WaitLimitMs(c); }) {
        EXPECT_LE(RanOutAfterTheFault(r.s, r.chip().FaultFiredAt(), clicked),
                  Family::WaitLimitMs(c) + r.p().limits.failureMarkMs.load())
            << RanOutWaits(r.s, clicked);
    }
}

}  // namespace zjig::test

// The fault suite `Suite` of a family: the one body over the family's table
// `cases` (a vector of FaultCase<Family>), each case named by its name; the
// table is registered under Family::kId.
#define ZJIG_FAULT_SUITE(Suite, Family, cases)                                                \
    [[maybe_unused]] const bool Suite##Registered =                                           \
        ::zjig::test::RegisterFaultTable<Family>(cases);                                      \
    class Suite : public ::testing::TestWithParam<::zjig::test::FaultCase<Family>> {};        \
    TEST_P(Suite, EndsCleanlyWithItsMessage) { ::zjig::test::ExpectEndsCleanly(GetParam()); } \
    INSTANTIATE_TEST_SUITE_P(Matrix, Suite, ::testing::ValuesIn(cases),                       \
                             [](const auto& info) { return info.param.name; })
