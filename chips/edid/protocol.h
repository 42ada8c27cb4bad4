// The EDID EEPROM of an LCD panel: the frames and streams on the JIG link
// only.
//
// 'E' 'r' (no acknowledgement) makes the JIG send the 256 EEPROM bytes and
// the two status bytes 'O' 'K'; 'E' 'w' (acknowledged) is followed by the
// 256 bytes to write, answered by the two status bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/jig_link.h"

namespace zjig {

inline constexpr size_t kEdidSize = 256;
// The read answer: the 256 EEPROM bytes and the two status bytes 'O' 'K'.
inline constexpr size_t kEdidReadAnswerSize = kEdidSize + 2;

using EdidReadAnswer = std::array<uint8_t, kEdidReadAnswerSize>;

// 'E' 'r', no answer awaited: the read answer follows.
void EdidRequestRead(JigLink& link);
// Collects the 258-byte read answer into `answer` (filled with 0xFF first),
// chunk by chunk as it is queued, never taking more than the answer holds;
// the idle limit counts for each chunk. Returns how many bytes were still
// queued behind it (0 for a valid answer); those are purged.
uint32_t EdidCollectReadAnswer(JigLink& link, EdidReadAnswer& answer);
// The status of a read answer: 'O' 'K' after the 256 bytes.
bool EdidReadStatusOk(const EdidReadAnswer& answer);

// 'E' 'w', acknowledgement wait.
void EdidStartWrite(JigLink& link);
// The 256 bytes of the image in one write, then the two status bytes; true
// when they are 'O' 'K'.
bool EdidWriteImage(JigLink& link, const uint8_t* image);

}  // namespace zjig
