// Where the programs are composed: which modes and chip families this build
// carries, one line each.
#pragma once

namespace zjig {

struct Program;
class FamilyRegistry;

// Registers the firmware update, the board wiring and every mode of the
// selector with a program (before CreateFormModel, or the selector follows).
void RegisterSubsystems(Program& p);

// Puts a program together: registers its subsystems as above, then creates
// the engine's model of the window in its start state. Both programs call it
// once, before any window exists (a window shows the model when it is shown).
void ComposeProgram(Program& p);

// The modes of this build, without a program (the terminal front end reads
// its modes from them before it creates one).
const FamilyRegistry& ComposedFamilies();

}  // namespace zjig
