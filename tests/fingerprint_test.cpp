// The image fingerprint line: zlib's CRC-32 and libcrypto's SHA-256 against
// their published test vectors.
#include "app/fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace zjig {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Fingerprint, KnownVectors) {
    const struct {
        std::string data;
        const char* line;
    } cases[] = {
        {"",
         "Image 0 bytes, CRC32 00000000, SHA-256 "
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"},
        {"abc",
         "Image 3 bytes, CRC32 352441C2, SHA-256 "
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"},
        {"123456789",
         "Image 9 bytes, CRC32 CBF43926, SHA-256 "
         "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225\n"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "Image 56 bytes, CRC32 171A3F5F, SHA-256 "
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FingerprintLine(FingerprintOf(Bytes(c.data), c.data.size())), c.line)
            << '"' << c.data << '"';
}

// A million 'a' (the long SHA-256 vector), given in uneven pieces as a read
// delivers its blocks, and as a file.
TEST(Fingerprint, PiecesAndFilesGiveTheWholeImagesFingerprint) {
    const std::string million(1000000, 'a');
    const std::string sha = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    const ImageFingerprint whole = FingerprintOf(Bytes(million), million.size());
    EXPECT_NE(FingerprintLine(whole).find("Image 1000000 bytes, "), std::string::npos);
    EXPECT_NE(FingerprintLine(whole).find("SHA-256 " + sha + "\n"), std::string::npos);

    FingerprintBuilder pieces;
    for (size_t at = 0, n = 1; at < million.size(); at += n, n = n * 3 + 7)
        pieces.Add(Bytes(million) + at, std::min(n, million.size() - at));
    EXPECT_EQ(FingerprintLine(pieces.Finish()), FingerprintLine(whole));

    test::TempDir dir;
    dir.Write("a.bin", std::vector<uint8_t>(million.begin(), million.end()));
    const auto file = FingerprintOfFile((dir / "a.bin").string());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(FingerprintLine(*file), FingerprintLine(whole));
    EXPECT_FALSE(FingerprintOfFile((dir / "missing.bin").string()).has_value());
}

// The bytes handed out beside the fingerprint are the file's, in order, over
// several of the reads' blocks; a file that cannot be read gives the system's
// reason.
TEST(Fingerprint, FileContentIsHandedOutAsRead) {
    std::vector<uint8_t> image(200003);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    test::TempDir dir;
    dir.Write("a.bin", image);
    std::vector<uint8_t> content{1, 2, 3};
    const auto file = FingerprintOfFile((dir / "a.bin").string(), nullptr, &content);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(FingerprintLine(*file), FingerprintLine(FingerprintOf(image.data(), image.size())));
    EXPECT_EQ(content, image);

    std::string why;
    EXPECT_FALSE(FingerprintOfFile((dir / "missing.bin").string(), &why, &content).has_value());
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace zjig
