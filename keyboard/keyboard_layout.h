// The pairs of the JIG connector's contacts that the keyboard test reports
// on. Pure data and arithmetic, shared by the engine, the front ends and the
// tests.
#pragma once

namespace zjig {

// Contacts of the JIG connector count from 1 to 32; a pair is (i, j) with
// 1 <= i < j <= 32.
inline constexpr int kKeyboardContacts = 32;
inline constexpr int kKeyboardPairs = kKeyboardContacts * (kKeyboardContacts - 1) / 2;  // 496

constexpr bool KeyboardPairValid(int i, int j) { return i >= 1 && j <= kKeyboardContacts && i < j; }

// The number of a pair: (i - 1) * 32 + j, from 2 for (1, 2) to 992 for (31, 32).
constexpr int KeyboardPairNumber(int i, int j) { return (i - 1) * kKeyboardContacts + j; }
inline constexpr int kKeyboardPairNumberLimit =
    KeyboardPairNumber(kKeyboardContacts - 1, kKeyboardContacts) + 1;

}  // namespace zjig
