#include "compose/subsystems.h"

#include "app/family.h"
#include "app/main_form.h"
#include "app/program.h"
#include "chips/edid/edid.h"
#include "chips/ene/ene.h"
#include "chips/ite/ite.h"
#include "chips/mec/mec.h"
#include "chips/nuvoton_jtag/nuvoton_jtag.h"
#include "chips/nuvoton_spi/nuvoton_spi.h"
#include "keyboard/keyboard_test.h"
#include "maintenance/firmware_update.h"
#include "wiring/send_settings.h"

namespace zjig {

namespace {

// The modes of this build, one line each: its place in the selector comes
// from the record itself.
Family (*const kModes[])() = {
    EdidFamily, KeyboardMode, NuvotonSpiFamily, NuvotonJtagFamily,
    EneFamily,  IteFamily,    MecFamily,        ExternalBoardMode,
};

}  // namespace

const FamilyRegistry& ComposedFamilies() {
    static const FamilyRegistry families = [] {
        FamilyRegistry r;
        for (auto mode : kModes) r.Add(mode());
        return r;
    }();
    return families;
}

void RegisterSubsystems(Program& p) {
    RegisterFirmwareUpdate(p);
    RegisterWiring(p);
    for (auto mode : kModes) RegisterFamily(p, mode());
}

void ComposeProgram(Program& p) {
    RegisterSubsystems(p);
    CreateFormModel(p);
}

}  // namespace zjig
