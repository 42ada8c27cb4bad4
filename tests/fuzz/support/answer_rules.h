// The success answers of each family, as its protocol describes them, read
// off a transcript (the frames the host sent and what the JIG sent after
// each): what an operation must have received before it may end in success,
// the data of the blocks a read received whole, and the image data the host
// sent into the chip. This is a model of the protocol of its own, written
// from the families' descriptions; it does not call the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/jig_harness.h"

namespace zjig::fuzz {

struct RuleInput {
    const Scenario& scenario;
    const std::vector<Exchange>& transcript;
    // The byte the chip should hold at an offset of the stream the write
    // sends (and its verification reads back), 0xFF past the file.
    const std::vector<uint8_t>& expected;
    // The keyboard test: the user pressed "Exit" (or, in the terminal, Ctrl+C).
    bool exitPressed = false;
};

struct RuleResult {
    // The first described success answer that is missing or wrong; empty
    // when every one was received.
    std::string missing;
    // The data of the read's blocks received whole, in order.
    std::vector<std::vector<uint8_t>> blocks;
    // The image data the host sent into the chip, in order.
    std::vector<uint8_t> written;
};

RuleResult ApplyRules(const RuleInput& in);

}  // namespace zjig::fuzz
