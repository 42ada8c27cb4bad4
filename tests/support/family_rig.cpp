#include "tests/support/family_rig.h"

#include <filesystem>

#include "sim/reach.h"

namespace zjig::test {

FamilyRig::FamilyRig(uint32_t idleMs, FamilyTraits traits)
    : s("M328_EPM240_v20", idleMs), traits_(std::move(traits)) {}

void FamilyRig::ClearRecords() {
    s.jig->Serial()->ClearHostWrittenLog();
    s.ui.ClearRecords();
}

void FamilyRig::CopyExample(const std::string& name) const {
    std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / name, s.dir / name,
                               std::filesystem::copy_options::overwrite_existing);
}

void FamilyRig::ListMode(const std::string& mode, const std::string& list, int line,
                         const std::string& cable) {
    CopyExample(list);
    SelectMode(p(), mode);
    p().form.SetItemIndex("ComboBox_MB", line);
    Fire(p(), Event::ComboBox_MBClick);
    if (!cable.empty()) {
        p().form.SetItemIndex("ComboBox_FFC", ItemIndexOf(kCableItems, cable));
        Fire(p(), Event::ComboBox_FFCClick);
    }
    SendSettings();
}

void FamilyRig::ExternalBoard(sim::SimExtType type, int item, bool mirrored) {
    sim::SetBench(*s.jig, sim::ExternalBench(type, mirrored));
    SelectMode(p(), "External board");
    p().form.SetItemIndex("RadioGroup_EXT_BOARD", item);
    Fire(p(), Event::RadioGroup_EXT_BOARDClick);
    SendSettings();
}

void FamilyRig::SendSettings() {
    ASSERT_TRUE(Fire(p(), Event::BitBtn_SendSettingsClick));
    ASSERT_EQ(p().op.outcome, Outcome::Succeeded) << s.ui.LogText();
    ClearRecords();
}

void FamilyRig::Unreachable() {
    sim::RegisterReach(*s.jig, traits_.simFamily, [](const sim::SimJig&) { return false; });
}

void FamilyRig::Answer(Op op, const std::string& fileName) {
    if (op == Op::Read)
        s.ui.AnswerSave((s.dir / fileName).string());
    else if (op == Op::Write)
        s.ui.AnswerOpen((s.dir / fileName).string());
}

void FamilyRig::Click(Op op) {
    switch (op) {
        case Op::Check: BitBtn_CheckConnClick(p()); break;
        case Op::Read: BitBtn_READClick(p()); break;
        case Op::Write: BitBtn_WRITEClick(p()); break;
    }
}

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
    EXPECT_EQ(s.driver.OpenCount(), 0);
    EXPECT_LT(p().files.ImageFile, 0);
}

}  // namespace zjig::test
