// Fuzz target: the one rule for the size of an image that is written (to a
// chip or as the JIG's firmware), for every size a family writes.
//
// Input: byte 0 picks the size written, the rest is the file.
// Properties (the rule, read off its description): an empty file is
// refused; a file longer than the size is refused unless every byte past it
// is FFh, and then its first bytes are the image; a shorter file is the
// start of the image and the rest is FFh, told by the padding line; the
// destination always receives exactly the size written.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/image_files.h"
#include "tests/fuzz/support/answer_jig.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

// ENE, Nuvoton and the firmware (128 KiB), ITE's 192 KiB, EDID, MEC
// regions, and small sizes where the edges are close.
constexpr size_t kSizes[] = {131072, 196608, 256, 0x2000, 0x2800, 0x800, 1, 2, 128, 300, 4096};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t writeSize = kSizes[data[0] % (sizeof kSizes / sizeof kSizes[0])];
    data += 1, size -= 1;

    const int fd = ::memfd_create("image", 0);
    if (fd < 0) PropertyFailed("no memory file");
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) PropertyFailed("the memory file took no bytes");
        done += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    // A guard byte past the destination catches a write beyond it.
    std::vector<uint8_t> dest(writeSize + 1, 0x5A);
    const ImageForWrite r = ReadImageForWrite(fd, dest.data(), writeSize, "image.bin");
    ::close(fd);

    const bool surplusErased =
        size <= writeSize ||
        std::all_of(data + writeSize, data + size, [](uint8_t b) { return b == 0xFF; });
    const bool accepted = size > 0 && surplusErased;
    if (dest[writeSize] != 0x5A) PropertyFailed("the rule wrote past the image");
    if (r.accepted != accepted)
        PropertyFailed("a file of " + std::to_string(size) + " bytes was " +
                       (r.accepted ? "accepted" : "refused") + " for " + std::to_string(writeSize));
    if (r.fileSize != size) PropertyFailed("the file size is wrong");
    if (r.accepted != r.refusalLine.empty() || (!r.accepted && !r.paddingLine.empty()))
        PropertyFailed("the lines do not match the verdict");
    const size_t loaded = std::min(size, writeSize);
    if (r.loaded != loaded) PropertyFailed("the loaded count is wrong");
    if (r.accepted && (r.paddingLine.empty() != (size >= writeSize)))
        PropertyFailed("the padding line is wrong");
    for (size_t i = 0; i < writeSize; ++i)
        if (dest[i] != (i < loaded ? data[i] : 0xFF))
            PropertyFailed("image byte " + std::to_string(i) + " is wrong");
    return 0;
}
