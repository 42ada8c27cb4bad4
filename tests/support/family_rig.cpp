/*
 * Implements the rig's steps as a technician takes them: a mode item looked up among the
 * selector's items and chosen, a list line, cable or external board picked, and the settings sent,
 * which must succeed and then empties the wire log and the window's records. An operation is run
 * by answering its file dialog, pressing its button and waiting for the worker. ExpectIdleWindow
 * then checks the state that any outcome must leave, using the controls the family declared in its
 * traits.
 */
#include "tests/support/family_rig.h"

#include <filesystem>

#include "sim/reach.h"

namespace zjig::test {

// `session` is built from s.p(), so it relies on `s` being declared before it in the class, as it
// is.
FamilyRig::FamilyRig(uint32_t idleMs, FamilyTraits traits)
    : s("M328_EPM240_v20", idleMs), session(s.p()), traits_(std::move(traits)) {}

void FamilyRig::ClearRecords() {
    s.jig->Serial()->ClearHostWrittenLog();
    s.ui.ClearRecords();
}

void FamilyRig::CopyExample(const std::string& name) const {
    std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / name, s.dir / name,
                               std::filesystem::copy_options::overwrite_existing);
}

void FamilyRig::ChooseMode(const std::string& item) {
    // ItemIndexOf gives -1 for an absent item; the assertion then ends this step before Choose is
    // called with that index.
    const int index = ItemIndexOf(p().form.Items("CBox_Selector"), item);
    ASSERT_GE(index, 0) << item;
    session.Choose("CBox_Selector", index);
}

void FamilyRig::ListMode(const std::string& mode, const std::string& list, int line,
                         const std::string& cable) {
    CopyExample(list);
    ChooseMode(mode);
    session.Choose("ComboBox_MB", line);
    if (!cable.empty()) session.Choose("ComboBox_FFC", ItemIndexOf(kCableItems, cable));
    SendSettings();
}

void FamilyRig::ExternalBoard(const std::string& family, int item, bool mirrored) {
    sim::SetBench(*s.jig, sim::ExternalBench(family, mirrored));
    ChooseMode("External board");
    session.Choose("RadioGroup_EXT_BOARD", item);
    SendSettings();
}

void FamilyRig::SendSettings() {
    ASSERT_TRUE(p().form.Enabled("BitBtn_SendSettings"));
    session.Press(SessionVerb::SendSettings);
    ASSERT_EQ(p().op.outcome, Outcome::Succeeded) << s.ui.LogText();
    // Clearing here means Wire() and the log afterwards hold only what the following operation
    // produced, not the settings' traffic.
    ClearRecords();
}

void FamilyRig::Unreachable() {
    // The reach test registered under the family's key answers false for any JIG, so the chip
    // cannot be found.
    sim::RegisterReach(*s.jig, traits_.simFamily, [](const sim::SimJig&) { return false; });
}

// Only Read and Write open a dialog, so Check answers nothing.
void FamilyRig::Answer(Op op, const std::string& fileName) {
    if (op == Op::Read)
        s.ui.AnswerSave((s.dir / fileName).string());
    else if (op == Op::Write)
        s.ui.AnswerOpen((s.dir / fileName).string());
}

void FamilyRig::Click(Op op) {
    switch (op) {
        case Op::Check: session.Press(SessionVerb::Check); break;
        case Op::Read: session.Press(SessionVerb::Read); break;
        case Op::Write: session.Press(SessionVerb::Write); break;
    }
}

// The answer is queued before the press so it is ready when the operation opens its dialog.
void FamilyRig::Operate(Op op, const std::string& fileName) {
    Answer(op, fileName);
    Click(op);
    EXPECT_TRUE(s.WaitIdle());
}

void FamilyRig::ExpectIdleWindow() {
    EXPECT_TRUE(p().CurrentJob.Idle());
    EXPECT_TRUE(p().form.Enabled("CBox_Selector"));
    for (const auto& name : traits_.enabledAfter) EXPECT_TRUE(p().form.Enabled(name)) << name;
    for (const auto& name : traits_.disabledAfter) EXPECT_FALSE(p().form.Enabled(name)) << name;
    EXPECT_FALSE(p().link.isOpen);
    // Zero opens at the driver shows the link was released, not only marked closed.
    EXPECT_EQ(s.driver.OpenCount(), 0);
    EXPECT_LT(p().files.ImageFile, 0);
}

}  // namespace zjig::test
