#include "app/main_form.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "app/jig_open.h"
#include "app/log.h"
#include "app/operation.h"
#include "link/jig_link.h"

namespace zjig {

std::string FormatProgramVersion(unsigned major, unsigned minor, unsigned patch, unsigned build) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", major & 0xFFFF, minor & 0xFFFF, patch & 0xFFFF,
                  build & 0xFF);
    return buf;
}

std::string MainCaption(const std::string& version) {
    return std::string(kAppTitle) + " ver. " + version + "    (only for pcb ver. 3.X)";
}

const std::vector<WebLink>& WebLinks() {
    static const std::vector<WebLink> links = {
        {"BitBtn_ytb", "Video guides",
         "https://www.youtube.com/results?search_query=laptop+EC+KB9012+programming"},
        {"BitBtn_sup1", "Forum (2)", "https://www.badcaps.net/forum/"},
        {"BitBtn_sup", "Forum (1)", "https://www.eevblog.com/forum/repair/"},
    };
    return links;
}

namespace {

ControlState Ctl(std::string text = {}, bool enabled = true, bool visible = true) {
    ControlState c;
    c.text = std::move(text);
    c.enabled = enabled;
    c.visible = visible;
    return c;
}

ControlState List(std::vector<std::string> items, int index) {
    ControlState c;
    c.items = std::move(items);
    c.itemIndex = index;
    c.text = index >= 0 ? c.items[static_cast<size_t>(index)] : std::string{};
    return c;
}

void DefineControls(Program& p) {
    auto& f = p.form;
    f.Define("TForm_MAIN", Ctl(kAppTitle));
    f.Define("TForm_message", Ctl("", true, false));
    f.Define("TENE_for_solder", Ctl("ENE point for soldering", true, false));
    f.Define("TForm_KEYB", Ctl("Keyboard test ", true, false));
    f.Define("TForm_MEC", Ctl("MEC point for soldering", true, false));

    f.Define("CBox_Selector", List(p.families.SelectorItems(), 0));
    f.Define("BitBtn_Settings", Ctl("View Settings/Log"));
    f.Define("BitBtn_CheckConn", Ctl("Check connection"));
    f.Define("BitBtn_READ", Ctl("READ"));
    f.Define("BitBtn_WRITE", Ctl("WRITE"));
    f.Define("RichEdit", Ctl());
    f.Define("GroupBox1", Ctl(" Settings  for MB via FFC cable "));
    f.Define("ComboBox_MB", List({"Select MB"}, 0));
    f.Define("ComboBox_FFC", List(kCableItems, 0));
    ControlState oneToOne = Ctl("   << 1 pin JIG connected to 1 pin kb_conn MB");
    oneToOne.checked = true;
    f.Define("CheckBox_OneToOne", oneToOne);
    ControlState radio = List(p.families.ExternalItems(), -1);
    radio.enabled = false;
    f.Define("RadioGroup_EXT_BOARD", radio);
    f.Define("GroupBoxMEC", Ctl(" Settings for MEC chip"));
    f.Define("ComboBox_MEC_CHIP", List({}, -1));
    f.Define("ComboBox_MEC_flash_info", List({}, -1));
    f.Define("BitBtn_clear", Ctl("Clear log"));
    f.Define("BitBtn_SendSettings", Ctl("Send settings to the programmer"));
    for (const auto& link : WebLinks()) f.Define(link.control, Ctl(""));
}

}  // namespace

void FormCreate(Program& p) {
    DefineControls(p);
    ShowLog(p);
    ApplyUiState(p, UiState::AllOff);
    p.form.SetText("TForm_MAIN", MainCaption(p.programVersion));
    for (const auto& link : WebLinks()) p.form.SetText(link.control, link.caption);
}

void ShowLog(Program& p) { p.form.SetVisible("RichEdit", true); }

const char* UiStateName(UiState state) {
    switch (state) {
        case UiState::AllOff: return "ALL OFF";
        case UiState::EneIteOn: return "ENE_ITE_ON";
        case UiState::NuvotonJtag: return "NUVOTON_JTAG";
        case UiState::RdWrOn: return "RD_WR_ON";
        case UiState::RdWrOff: return "RD_WR_OFF";
        case UiState::NuvotonSpiOn: return "NUVOTON_SPI_ON";
    }
    return "";
}

std::optional<UiState> UiStateFromName(const std::string& name) {
    for (UiState s : {UiState::AllOff, UiState::EneIteOn, UiState::NuvotonJtag, UiState::RdWrOn,
                      UiState::RdWrOff, UiState::NuvotonSpiOn})
        if (name == UiStateName(s)) return s;
    return std::nullopt;
}

void ApplyUiState(Program& p, UiState state) {
    auto& f = p.form;
    auto set = [&](const char* c, bool on) { f.SetEnabled(c, on); };
    switch (state) {
        case UiState::AllOff:
            for (const char* c :
                 {"BitBtn_Settings", "BitBtn_READ", "BitBtn_WRITE", "ComboBox_MB", "ComboBox_FFC",
                  "BitBtn_SendSettings", "CheckBox_OneToOne", "RadioGroup_EXT_BOARD",
                  "ComboBox_MEC_CHIP", "ComboBox_MEC_flash_info"})
                set(c, false);
            set("BitBtn_CheckConn", true);
            break;
        case UiState::EneIteOn:
            set("BitBtn_Settings", true);
            set("BitBtn_READ", false);
            set("BitBtn_WRITE", false);
            set("ComboBox_MB", true);
            set("ComboBox_FFC", true);
            set("BitBtn_SendSettings", false);
            set("CheckBox_OneToOne", true);
            f.SetVisible("RichEdit", false);
            break;
        case UiState::NuvotonJtag:
            set("BitBtn_Settings", true);
            set("BitBtn_READ", false);
            set("BitBtn_WRITE", false);
            set("ComboBox_MB", true);
            f.SetItemIndex("ComboBox_MB", 0);
            set("ComboBox_FFC", false);
            f.SetItemIndex("ComboBox_FFC", 0);
            set("BitBtn_SendSettings", true);
            set("CheckBox_OneToOne", true);
            f.SetVisible("RichEdit", false);
            break;
        case UiState::RdWrOn:
            set("BitBtn_READ", true);
            set("BitBtn_WRITE", true);
            break;
        case UiState::RdWrOff:
            set("BitBtn_READ", false);
            set("BitBtn_WRITE", false);
            break;
        case UiState::NuvotonSpiOn:
            set("BitBtn_Settings", false);
            set("BitBtn_READ", true);
            set("BitBtn_WRITE", true);
            set("ComboBox_MB", false);
            set("ComboBox_FFC", false);
            set("BitBtn_SendSettings", false);
            set("CheckBox_OneToOne", false);
            break;
    }
}

void RefreshModeItems(Program& p) {
    if (!p.form.Has("CBox_Selector")) return;
    const std::string chosen = p.form.Text("CBox_Selector");
    const auto items = p.families.SelectorItems();
    p.form.SetItems("CBox_Selector", items);
    int index = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == chosen) index = static_cast<int>(i);
    p.form.SetItemIndex("CBox_Selector", index);
    p.form.SetItems("RadioGroup_EXT_BOARD", p.families.ExternalItems());
}

bool ExternalBoardModeChosen(Program& p) {
    const Family* mode = p.families.BySelectorItem(p.form.Text("CBox_Selector"));
    return mode && mode->choosesExternalBoard;
}

const Family* FindFamily(Program& p, bool forCheck) {
    const std::string text = p.form.Text("CBox_Selector");
    // External mode: the chosen board's family.
    const bool external = ExternalBoardModeChosen(p);
    const Family* f = external
                          ? p.families.ByExternalRadio(p.form.ItemIndex("RadioGroup_EXT_BOARD"))
                          : p.families.BySelectorItem(text);
    if (!f) return nullptr;
    if (forCheck && !external && f->checkNeedsSettings && !p.SettingsSent.load()) return nullptr;
    return f;
}

void RecordOperationHeader(Program& p, const std::string& action) {
    if (!p.record.Active()) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string text = std::string("\n==== ") + stamp + "  " + action + " ====\n";

    const std::string mode = p.form.Text("CBox_Selector");
    const bool external = ExternalBoardModeChosen(p);
    std::string modeLine = "Mode: " + mode;
    if (external && p.form.ItemIndex("RadioGroup_EXT_BOARD") >= 0)
        modeLine += ", " + p.form.Text("RadioGroup_EXT_BOARD");
    text += modeLine + "\n";
    const Family* family = FindFamily(p, false);
    if (family && family->hasBoardList && !external && p.form.ItemIndex("ComboBox_MB") > 0)
        text += "Board: " + p.form.Text("ComboBox_MB") + "\n";
    if (family && family->hasCable && !external && p.form.ItemIndex("ComboBox_FFC") > 0) {
        const std::string cable = p.form.Text("ComboBox_FFC");
        const bool mirrored = family->hasOneToOne && p.form.Enabled("CheckBox_OneToOne") &&
                              !p.form.Checked("CheckBox_OneToOne");
        text += "Cable: " + cable + (mirrored ? ", mirrored" : "") + "\n";
    }
    if (family && family->chosenChip) {
        // Only the mode's own choice: another mode's controls keep theirs.
        const Family::ChosenChip chip = family->chosenChip(p);
        if (!chip.name.empty())
            text += "Chip: " + chip.name + (chip.detail.empty() ? "" : ", " + chip.detail) + "\n";
    }
    const std::string jig = p.JigVersion.Get();
    if (!jig.empty()) text += "JIG: " + jig + "\n";
    p.record.Append(text);
}

void CBox_SelectorClick(Program& p) {
    if (!p.CurrentJob.Is("NONE")) return;
    RecordOperationHeader(p, "Mode selection");
    ApplyUiState(p, UiState::AllOff);
    p.SettingsSent = false;
    p.form.SetVisible("TENE_for_solder", false);
    p.gauge.SetProgress(0);
    p.form.SetItemIndex("RadioGroup_EXT_BOARD", -1);

    const std::string text = p.form.Text("CBox_Selector");
    AppendLog(p, "================================\n", colors::Purple);
    AppendLog(p, "Soft version  --> " + p.programVersion + "\n", colors::Purple);
    AppendLog(p, "Mode selected --> " + text + "\n", colors::Purple);

    const Family* f = p.families.BySelectorItem(text);
    if (!f) return;
    if (f->onSelect) f->onSelect(p);
    // Its buttons say the same in red when pressed.
    if (!f->built) AppendLog(p, kModeNotBuilt, colors::Red);
}

void SelectMode(Program& p, const std::string& item) {
    if (!p.CurrentJob.Is("NONE")) return;
    const auto items = p.families.SelectorItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item) {
            p.form.SetItemIndex("CBox_Selector", static_cast<int>(i));
            CBox_SelectorClick(p);
            return;
        }
    }
}

void BitBtn_CheckConnClick(Program& p) {
    if (!p.CurrentJob.Is("NONE")) return;
    RecordOperationHeader(p, "Check connection");
    ShowLog(p);
    AppendTimestampLine(p);
    BeginOperation(p);
    RunGuarded(p, [&] {
        if (!OpenJigLinkChecked(p)) return;
        const Family* family = FindFamily(p, true);
        if (family && !family->built) {
            AppendLog(p, kModeNotBuilt, colors::Red);
        } else if (!family || !family->check) {
            // The family's check needs the settings (the only reason the
            // family is not found for the check when it is for READ).
            if (!family && FindFamily(p, false)) AppendLog(p, kSendSettingsFirst, colors::Red);
            AppendLog(p, "\n", colors::Black);
        } else {
            family->check(p);
        }
        // A job started by the branch owns the link from now on.
        if (p.CurrentJob.Is("NONE")) CloseJigLink(p);
    });
}

namespace {

void ReadOrWrite(Program& p, bool write) {
    if (!p.CurrentJob.Is("NONE")) return;
    ShowLog(p);
    BeginOperation(p);
    RunGuarded(p, [&] {
        if (!OpenJigLink(p, false)) {
            ApplyUiState(p, UiState::AllOff);
            p.SettingsSent = false;
            p.form.SetVisible("TENE_for_solder", false);
            p.form.SetItemIndex("CBox_Selector", 0);
            AppendLog(p, "Error communication to JIG (READ)\n", colors::Red);
            return;
        }
        const Family* family = FindFamily(p, false);
        if (!family || !family->built) {
            if (family) AppendLog(p, kModeNotBuilt, colors::Red);
            CloseJigLink(p);
            return;
        }
        if (family->checkBeforeTransfer && !family->checkBeforeTransfer(p)) {
            CloseJigLink(p);
            return;
        }
        const auto& branch = write ? family->write : family->read;
        if (branch)
            branch(p);
        else
            CloseJigLink(p);
    });
}

}  // namespace

void BitBtn_READClick(Program& p) {
    if (!p.CurrentJob.Is("NONE")) return;
    RecordOperationHeader(p, "READ");
    ReadOrWrite(p, false);
}

void BitBtn_WRITEClick(Program& p) {
    if (!p.CurrentJob.Is("NONE")) return;
    RecordOperationHeader(p, "WRITE");
    // The family's write branch keeps the chip's image (BackupBeforeWrite)
    // once its file is loaded, before anything is erased.
    ReadOrWrite(p, true);
}

void BitBtn_SettingsClick(Program& p) {
    p.form.SetVisible("RichEdit", !p.form.Visible("RichEdit"));
}

void BitBtn_clearClick(Program& p) { p.ui.ClearLog(); }

namespace {
void OpenLink(Program& p, const char* control) {
    for (const auto& link : WebLinks())
        if (std::string(link.control) == control) p.ui.OpenUrl(link.url);
}
}  // namespace

void BitBtn_supClick(Program& p) { OpenLink(p, "BitBtn_sup"); }
void BitBtn_sup1Click(Program& p) { OpenLink(p, "BitBtn_sup1"); }
void BitBtn_ytbClick(Program& p) { OpenLink(p, "BitBtn_ytb"); }

bool Fire(Program& p, Event event) { return p.handlers.Fire(p, event); }

bool FormCloseQuery(Program& p) {
    if (p.CurrentJob.Is("NONE") && !p.jobs.HandlerWaiting()) return true;
    AppendLog(p, kCloseWhileJobRuns, colors::Red);
    return false;
}

}  // namespace zjig
