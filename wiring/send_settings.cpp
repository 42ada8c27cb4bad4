#include "wiring/send_settings.h"

#include <functional>
#include <string>

#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "app/program.h"
#include "link/jig_link.h"
#include "link/protocol.h"
#include "wiring/pin_map.h"
#include "wiring/routing.h"

namespace zjig {

namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A transfer that ends without sending its end mark: close and record.
void Refuse(Program& p) {
    CloseJigLink(p);
    RecordOutcome(p, false);
}

// Every contact must be one of the cable's 1..n (a contact beyond the cable
// would be mirrored around to a wrong contact, contact 0 to contact n + 1).
// Refuses the transfer in red before anything is routed.
bool ContactsOnCable(Program& p, std::initializer_list<std::pair<const char*, uint8_t>> contacts,
                     uint8_t n) {
    for (const auto& [name, c] : contacts) {
        if (c > n) {
            AppendLog(p, "Please select big pins FFC!\n", colors::Red);
            Refuse(p);
            return false;
        }
        if (c < 1) {
            AppendLog(p,
                      std::string("Error. ") + name + "=" + std::to_string(c) +
                          " is not a contact of the " + std::to_string(n) + " pin FFC.\n",
                      colors::Red);
            Refuse(p);
            return false;
        }
    }
    return true;
}

void LogUserSelect(Program& p, bool straight, uint8_t n, const std::string& line) {
    AppendLog(p, "User select   --> ", colors::Black);
    AppendLog(
        p, std::string(straight ? "1 to 1" : "mirrored") + " (" + std::to_string(n) + " pin FFC)\n",
        colors::Blue);
    AppendLog(p, line + "\n", colors::Blue);
}

void SendEneSettings(Program& p, const std::string& line, const std::string& ffc) {
    if (ParseEnePins(p) != 0) {
        AppendLog(p, "Error. Not found settings for KSO or KSI\n", colors::Red);
        Refuse(p);
        return;
    }
    auto& pins = p.State<EnePinMap>();
    if (SolderingChosen(ffc)) {
        SendJigCommand(p.link, Frame::RESET_ALTERA);
        AppendLog(p, "The user chose programming with wire soldering!\n", colors::Red);
        // No routing: with soldered wires the CPLD stays in its reset state.
    } else {
        const uint8_t n = CableSize(ffc);
        uint8_t* contacts[] = {&pins.KSO3, &pins.KSI4, &pins.KSI5, &pins.KSI6, &pins.KSI7};
        if (!ContactsOnCable(p,
                             {{"KSO3", pins.KSO3},
                              {"KSI4", pins.KSI4},
                              {"KSI5", pins.KSI5},
                              {"KSI6", pins.KSI6},
                              {"KSI7", pins.KSI7}},
                             n))
            return;
        const bool straight = p.form.Checked("CheckBox_OneToOne");
        LogUserSelect(p, straight, n, line);
        if (!straight)
            for (uint8_t* c : contacts) *c = MirrorContact(*c, n);
        SendJigCommand(p.link, Frame::RESET_ALTERA);
        auto& r = p.State<CpldRouting>();
        ClearRouting(r);
        RouteEne(p);
        WriteRouting(p.link, r, WriteOrder::A);
    }
    SendEndMark(p, true);
    CloseJigLink(p);
    AppendLog(p, "Settings sent successfully!\n", colors::Black);
    AppendLog(p,
              std::string("\n Check GND.\n Connect the motherboard power adapter.\n") +
                  " We are ready for reading or writing.\n\n",
              colors::Blue);
    p.SettingsSent = true;
    ApplyUiState(p, UiState::RdWrOn);
}

void SendIteSettings(Program& p, const std::string& line, const std::string& ffc) {
    const uint8_t n = CableSize(ffc);
    const bool straight = p.form.Checked("CheckBox_OneToOne");
    LogUserSelect(p, straight, n, line);
    if (!ParseItePins(p, line)) {
        Refuse(p);
        return;
    }
    auto& pins = p.State<ItePinMap>();
    // A contact beyond the cable cannot be mirrored: n - c + 1 would wrap
    // around in 8 bits and hand the firmware a meaningless contact; nor can a
    // straight cable reach it.
    if (!straight || n > 0) {
        static const char* const kNames[15] = {"INIT", "AFD", "SLIN", "STB", "KSI4",
                                               "KSI5", "BUSY", "PD0",  "PD1", "PD2",
                                               "PD3",  "PD4",  "PD5",  "PD6", "PD7"};
        const auto contacts = pins.Contacts();
        for (size_t i = 0; i < contacts.size(); ++i)
            if (!ContactsOnCable(p, {{kNames[i], *contacts[i]}}, n)) return;
    }
    if (!straight) {
        for (uint8_t* c : pins.Contacts()) *c = MirrorContact(*c, n);
    }
    SendJigCommand(p.link, Frame::RESET_ALTERA);
    const int result = SendItePinFrames(p, ItePinFrames(p, false));
    if (result == 0) {
        SendEndMark(p, true);
        AppendLog(p, "Settings sent successfully!\n", colors::Black);
        AppendLog(p,
                  std::string("Check GND. Connect the motherboard power adapter.\n") +
                      "We are ready for reading or writing.\n",
                  colors::Blue);
        p.SettingsSent = true;
        ApplyUiState(p, UiState::RdWrOn);
    } else {
        RecordOutcome(p, false);
        if (result == 2) {
            ApplyUiState(p, UiState::RdWrOff);
            p.SettingsSent = false;
        }
    }
    CloseJigLink(p);
}

void SendExternalSettings(Program& p) {
    if (SendExtBoardSettings(p, p.form.ItemIndex("RadioGroup_EXT_BOARD"))) {
        for (const char* c : {"BitBtn_Settings", "BitBtn_CheckConn", "BitBtn_READ", "BitBtn_WRITE"})
            p.form.SetEnabled(c, true);
        SendEndMark(p, true);
        AppendLog(p, "Settings for external board sent successfully!\n", colors::Black);
        p.State<ItePinMap>().flash192 = false;
    } else {
        for (const char* c : {"BitBtn_Settings", "BitBtn_READ", "BitBtn_WRITE"})
            p.form.SetEnabled(c, false);
        SendEndMark(p, false);
    }
    CloseJigLink(p);
}

}  // namespace

void SendBoardLineSettings(Program& p,
                           const std::function<void(Program&, const std::string& line,
                                                    const std::string& ffc)>& send) {
    const std::string line = p.form.Text("ComboBox_MB");
    if (!Has(line, "KS") && !Has(line, "PD")) {
        AppendLog(p, "Please select the correct settings MB!\n", colors::Red);
        Refuse(p);
        return;
    }
    if (send)
        send(p, line, p.form.Text("ComboBox_FFC"));
    else
        Refuse(p);
}

void SendEneSettingsFor(Program& p) { SendBoardLineSettings(p, SendEneSettings); }
void SendIteSettingsFor(Program& p) { SendBoardLineSettings(p, SendIteSettings); }
void SendExternalBoardSettings(Program& p) { SendExternalSettings(p); }

namespace {
}  // namespace

void SendNuvotonJtagSettings(Program& p) {
    auto& pins = p.State<NuvotonPinMap>();
    pins = kNuvotonDefaults;
    auto& r = p.State<CpldRouting>();
    ClearRouting(r);
    SendJigCommand(p.link, Frame::RESET_ALTERA);
    SendJigCommand(p.link, Frame::SPI_ON);

    const std::string line = p.form.Text("ComboBox_MB");
    if (!Has(line, "default")) {
        AppendLog(p, line + "\n", colors::Black);
        if (ParseNuvotonPins(p, line) == NuvParse::NuvFormatError) {
            AppendLog(p, "Error settings format -> " + line + "\n\n", colors::Red);
            SendEndMark(p, false);
            CloseJigLink(p);
            p.SettingsSent = false;
            return;
        }
    } else {
        ParseNuvotonPins(p, line);
        AppendLog(p, "Selected default pinout MB for NUVOTON JTAG\n", colors::Blue);
    }
    // Every contact on the line's cable (a mirrored contact 0 or beyond the
    // cable would land on a wrong contact).
    for (uint8_t c : {pins.JENK, pins.TCK, pins.TMS, pins.TDI, pins.TDO}) {
        if (c < 1 || c > pins.FFC_PINS || pins.FFC_PINS > 32) {
            AppendLog(p,
                      "Error. Contact " + std::to_string(c) + " is not a contact of the " +
                          std::to_string(pins.FFC_PINS) + " pin FFC -> " + line + "\n\n",
                      colors::Red);
            SendEndMark(p, false);
            CloseJigLink(p);
            p.SettingsSent = false;
            return;
        }
    }
    RouteNuvotonJtag(p);
    WriteRouting(p.link, r, WriteOrder::B);

    const std::string frame = " " + std::string(31, '+') + "\n";
    AppendLog(p, "Settings for NUVOTON send\n\n", colors::Blue);
    AppendLog(p, frame, colors::Red);
    AppendLog(p, " Now \n Please connect the power supply\n to the motherboard, then click\n",
              colors::Red);
    AppendLog(p, " *Check connection*\n", colors::Blue);
    AppendLog(p, frame + "\n", colors::Red);
    SendEndMark(p, true);
    CloseJigLink(p);
    p.SettingsSent = true;
}

void BitBtn_SendSettingsClick(Program& p) {
    if (!p.CurrentJob.Is("NONE")) return;
    p.SettingsSent = false;
    ShowLog(p);
    BeginOperation(p);
    const std::string mode = p.form.Text("CBox_Selector");
    const Family* family = p.families.BySelectorItem(mode);
    // A JIG lost in the middle leaves the controls as a refused transfer does.
    if (family && family->afterSettingsFailure)
        p.op.afterFailure.push_back(family->afterSettingsFailure);
    RunGuarded(p, [&] {
        if (!OpenJigLinkChecked(p)) {
            // A started firmware update owns the operation record from now on.
            if (p.CurrentJob.Is("NONE")) RecordOutcome(p, false);
            return;
        }
        p.link.context = "sending the settings";
        try {
            if (family && family->sendSettings)
                family->sendSettings(p);
            else
                SendBoardLineSettings(p, nullptr);
        } catch (const MbListFormatError& e) {
            // Nothing more goes to the JIG after a malformed value.
            Refuse(p);
            p.ui.ErrorBox(e.what());
        }
    });
}

void RadioGroup_EXT_BOARDClick(Program& p) { p.form.SetEnabled("BitBtn_SendSettings", true); }

void RegisterWiring(Program& p) {
    p.handlers.On(Event::ComboBox_MBClick, ComboBox_MBClick);
    p.handlers.On(Event::ComboBox_FFCClick, ComboBox_FFCClick);
    p.handlers.On(Event::BitBtn_SendSettingsClick, BitBtn_SendSettingsClick);
    p.handlers.On(Event::RadioGroup_EXT_BOARDClick, RadioGroup_EXT_BOARDClick);

    // The labels of the ENE soldering window, with their design-time captions.
    auto label = [&](const char* name, const char* caption) {
        ControlState c;
        c.text = caption;
        p.form.Define(name, c);
    };
    label("KSI5", "KSI5");
    label("KSI7", "KSI7");
    label("KSI6", "KSI6");
    label("KSI4", "KSI4");
    label("KSO3", "KSO3");
    label("Label_MB_NAME", "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6");
}

}  // namespace zjig

namespace zjig {

bool SelectWithMbList(Program& p, const std::string& listFamily) {
    if (LoadMbList(p, listFamily) == 0) return true;
    AppendLog(p, "Not found file: ", colors::Red);
    AppendLog(p, MbListFileName(listFamily) + "\n", colors::Black);
    AppendFolderSearched(p);
    return false;
}

Family ExternalBoardMode() {
    Family f;
    f.id = "external-board";
    f.selectorItem = "External board";
    f.selectorOrder = 80;
    f.onSelect = [](Program& p) {
        p.form.SetEnabled("BitBtn_CheckConn", false);
        p.form.SetEnabled("RadioGroup_EXT_BOARD", true);
        p.form.SetVisible("RichEdit", false);
    };
    f.sendSettings = SendExternalBoardSettings;
    f.afterSettingsFailure = [](Program& q) {
        for (const char* c : {"BitBtn_Settings", "BitBtn_READ", "BitBtn_WRITE"})
            q.form.SetEnabled(c, false);
    };
    return f;
}

}  // namespace zjig
