// Fuzz target: the JIG's answers to the ene operations (the
// scenarios of ScenariosOf(JigFamily::Ene)), with the properties of
// RunJigAnswers (tests/fuzz/support/jig_harness.h).
#include "tests/fuzz/support/jig_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zjig::fuzz;
    static const auto scenarios = ScenariosOf(JigFamily::Ene);
    RunJigAnswers(scenarios, data, size);
    return 0;
}
