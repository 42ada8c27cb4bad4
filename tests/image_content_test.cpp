// The content line of a saved image: how much is used, where the erased tail
// begins, and the patterns of a read that did not read the firmware.
#include "app/image_content.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zjig {
namespace {

// Firmware-like bytes: random, none of them FFh (the cases place their FFh
// bytes themselves).
std::vector<uint8_t> Firmware(size_t size, unsigned seed) {
    // random() % 0xFF yields 0..254, so no byte is FFh. The fixed seed makes each image the same
    // on every run.
    std::mt19937 random(seed);
    std::vector<uint8_t> image(size);
    for (auto& b : image) b = static_cast<uint8_t>(random() % 0xFF);
    return image;
}

// The image is taken by value and returned with every byte from offset from to the end set to FFh.
std::vector<uint8_t> WithErasedTail(std::vector<uint8_t> image, size_t from) {
    std::fill(image.begin() + from, image.end(), 0xFF);
    return image;
}

// Copies the first size/2 bytes over the next size/2. For an odd size the final byte keeps its
// value.
std::vector<uint8_t> HalvesRepeated(std::vector<uint8_t> image) {
    std::copy(image.begin(), image.begin() + image.size() / 2, image.begin() + image.size() / 2);
    return image;
}

TEST(ImageContent, LineAndWarningOfEachKindOfImage) {
    // 64 KiB of firmware up to F000h, with an erased gap of 16 bytes inside
    // it (counted as unused, not as the tail).
    std::vector<uint8_t> firmware = WithErasedTail(Firmware(65536, 1), 0xF000);
    // Sixteen FFh bytes at 100h..10Fh lie before the tail. They lower the used count without
    // moving the tail: 61440 (F000h) − 16 = 61424.
    std::fill(firmware.begin() + 0x100, firmware.begin() + 0x110, 0xFF);
    std::vector<uint8_t> lastByteOnly(65536, 0xFF);
    // A used last byte means the FFh run never reaches the end, so no tail is reported even though
    // 65535 bytes are FFh.
    lastByteOnly.back() = 0x00;
    std::vector<uint8_t> firstByteOnly(4096, 0xFF);
    // A single used byte at offset 0 puts the erased tail at 00001h.
    firstByteOnly.front() = 0x12;
    // The second half repeats the first but for its last byte.
    std::vector<uint8_t> almostHalves = HalvesRepeated(Firmware(65536, 2));
    // Flipping the low bit of the last byte makes the halves unequal, so this image must not get
    // the repeated-halves warning.
    almostHalves.back() ^= 0x01;
    std::vector<uint8_t> almostOneByte(256, 0x5A);
    // One byte of 5Bh among 5Ah is enough to avoid the one-byte-value warning.
    almostOneByte[200] = 0x5B;

    const struct {
        const char* name;
        std::vector<uint8_t> image;
        const char* line;
        bool warning;
    } cases[] = {
        {"firmware with an erased tail", firmware,
         "Content: 61424 of 65536 bytes used (not FFh); erased (FFh) from 0F000h to the end.\n",
         false},
        {"firmware to the last byte", Firmware(70000, 3),
         "Content: 70000 of 70000 bytes used (not FFh); no erased (FFh) tail.\n", false},
        {"only the last byte used", lastByteOnly,
         "Content: 1 of 65536 bytes used (not FFh); no erased (FFh) tail.\n", false},
        {"only the first byte used", firstByteOnly,
         "Content: 1 of 4096 bytes used (not FFh); erased (FFh) from 00001h to the end.\n", false},
        {"one byte of firmware",
         {0x5A},
         "Content: 1 of 1 byte used (not FFh); no erased (FFh) tail.\n",
         false},
        {"halves differing in the last byte", almostHalves,
         "Content: 65536 of 65536 bytes used (not FFh); no erased (FFh) tail.\n", false},
        {"one byte value but one", almostOneByte,
         "Content: 256 of 256 bytes used (not FFh); no erased (FFh) tail.\n", false},
        {"all FFh", std::vector<uint8_t>(65536, 0xFF),
         "Content: all 65536 bytes are FFh, the image reads as erased: if the chip holds "
         "firmware, a contact may not touch.\n",
         true},
        {"all 00h", std::vector<uint8_t>(131072, 0x00),
         "Content: all 131072 bytes are 00h: a data line may be held low.\n", true},
        {"halves repeated", HalvesRepeated(WithErasedTail(Firmware(65536, 4), 0x6000)),
         "Content: the second half (from 08000h) equals the first: a chip read beyond its size, "
         "or an address line that does not connect.\n",
         true},
        {"one byte value repeated", std::vector<uint8_t>(2048, 0x5A),
         "Content: all 2048 bytes are 5Ah: one byte value repeated through the whole image is "
         "not firmware.\n",
         true},
        {"two equal bytes",
         {0xA5, 0xA5},
         "Content: all 2 bytes are A5h: one byte value repeated through the whole image is not "
         "firmware.\n",
         true},
        {"a single FFh",
         {0xFF},
         "Content: the only byte is FFh, the image reads as erased: if the chip holds firmware, a "
         "contact may not touch.\n",
         true},
        {"empty", {}, "Content: the image is empty (0 bytes).\n", true},
    };
    // Each image goes through AnalyseImage and then through both ContentLine and IsContentWarning.
    // In this table, a warning is expected for the all-FFh, all-00h, repeated-halves, one-value,
    // single-FFh and empty images. The halves case shows that the repeated-halves verdict wins
    // even when both halves end in FFh, because the tail from 6000h is copied into the second
    // half.
    for (const auto& c : cases) {
        const ImageContent content = AnalyseImage(c.image.data(), c.image.size());
        EXPECT_EQ(ContentLine(content), c.line) << c.name;
        EXPECT_EQ(IsContentWarning(content), c.warning) << c.name;
    }
}

}  // namespace
}  // namespace zjig
