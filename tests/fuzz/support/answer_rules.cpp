/*
 * Checks a recorded transcript of host frames and JIG answers against what the host should have
 * sent and received for one chip family, and reports the first shortfall along with the bytes the
 * host read and wrote. ApplyRules builds a Walker that passes over the exchanges once. Each frame
 * goes first to the checks shared by every family and, when none of them claims it, to the handler
 * of the scenario's family. The handlers keep their progress (chip seen, erase status, block
 * counters) in the Walker's fields, and End compares those counters with the totals a whole
 * operation needs. Only the first failure is kept in out_.missing, so later checks never overwrite
 * its message.
 */
#include "tests/fuzz/support/answer_rules.h"

#include <algorithm>
#include <initializer_list>

namespace zjig::fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// Exact match: same length and same bytes, so {'N'} does not match a frame 'N' 'Z'.
bool Is(const Bytes& f, std::initializer_list<uint8_t> b) {
    return f.size() == b.size() && std::equal(b.begin(), b.end(), f.begin());
}

// Prefix match, for frames whose arguments follow the command bytes; a frame shorter than the
// prefix never matches.
bool Starts(const Bytes& f, std::initializer_list<uint8_t> b) {
    return f.size() >= b.size() && std::equal(b.begin(), b.end(), f.begin());
}

// Big-endian value of four bytes, e.g. 00 FF 39 0C gives FF390Ch; the caller must have four
// readable bytes.
uint32_t Be32(const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The prefix the checked opening's answer to 'B' must start with; sizeof kVersion - 1 leaves out
// the terminating zero.
constexpr char kVersion[] = "M328_EPM240_v20";

// Walks a transcript once; each family adds its frames to the common ones.
class Walker {
public:
    // Holds references to the input and the result, so the Walker must not outlive either.
    Walker(const RuleInput& in, RuleResult& out) : in_(in), out_(out), s_(in.scenario) {}

    void Walk() {
        const auto& t = in_.transcript;
        // Remembers the last 'U' frame so the keyboard check can skip the request still
        // outstanding at the end; with no 'U' it stays 0.
        for (size_t k = 0; k < t.size(); ++k)
            if (Is(t[k].frame, {'U'})) lastScan_ = k;
        // EDID has no identification step, so it counts as identified from the start and End's
        // identification check passes.
        if (s_.family == JigFamily::Edid) identified_ = true;  // no identification
        for (i_ = 0; i_ < t.size(); ++i_) {
            const Exchange& e = t[i_];
            // A frame the shared checks claim (Common returns true) never reaches the family
            // handler.
            if (!Common(e)) FamilyFrame(e);
        }
        End();
    }

private:
    // ---- checks ----

    void Missing(const std::string& what) {
        // Only the first failure is recorded, tagged with i_, the index of the exchange being
        // walked.
        if (out_.missing.empty()) out_.missing = what + " (frame " + std::to_string(i_) + ")";
    }
    bool Need(const Exchange& e, size_t n, const std::string& what) {
        // True when at least n answer bytes came; otherwise records how many did, e.g. "3 of 256
        // bytes came".
        if (e.answer.size() >= n) return true;
        Missing(what + ": " + std::to_string(e.answer.size()) + " of " + std::to_string(n) +
                " bytes came");
        return false;
    }
    void Want(const Exchange& e, uint8_t b, const std::string& what) {
        // A short answer is reported by Need and the comparison is skipped; otherwise the first
        // byte must be b.
        if (Need(e, 1, what) && e.answer[0] != b) Missing(what + " was " + HexBytes({e.answer[0]}));
    }
    void NotWant(const Exchange& e, uint8_t b, const std::string& what) {
        // The same as Want with the test reversed: any first byte but b passes.
        if (Need(e, 1, what) && e.answer[0] == b) Missing(what + " was " + HexBytes({e.answer[0]}));
    }
    void Require(bool ok, const std::string& what) {
        if (!ok) Missing(what);
    }

    // A block of a read: its data joins the read's blocks while every block
    // so far came whole.
    void ReadBlock(const Exchange& e, size_t n, const std::string& what) {
        // Every block is counted, short ones too, so End's count of blocks read matches the frames
        // sent.
        ++readBlocks_;
        // Once a block falls short readWhole_ stays false and no later block joins out_.blocks, so
        // the collected data never has a gap.
        if (!Need(e, n, what)) readWhole_ = false;
        // The data part of a block: 257- and 1025-byte blocks end in one status byte, a 258-byte
        // block in two ('O' 'K'); e.g. n = 1025 keeps 1024 bytes, n = 256 keeps all.
        const size_t data = n == 257 || n == 1025 ? n - 1 : (n == 258 ? 256 : n);
        if (readWhole_) out_.blocks.emplace_back(e.answer.begin(), e.answer.begin() + data);
    }
    // A block of a verification: its data must be the expected stream.
    void VerifyBlock(const Exchange& e, size_t n, size_t data, const std::string& what) {
        ++verifyBlocks_;
        // A short block returns without advancing verified_, so End's count of bytes verified
        // falls short as well.
        if (!Need(e, n, what)) return;
        // verified_ runs across blocks as the offset into in_.expected; at the first difference it
        // stops there, which also makes End's count fail.
        for (size_t k = 0; k < data; ++k, ++verified_) {
            // Running past the end of the expected image counts as a difference.
            if (verified_ >= in_.expected.size() || e.answer[k] != in_.expected[verified_]) {
                Missing(what + ": byte " + std::to_string(verified_) + " read back differs");
                return;
            }
        }
    }
    // Appends image bytes the host sent; End compares their total with the image size.
    void Written(const uint8_t* d, size_t n) { out_.written.insert(out_.written.end(), d, d + n); }

    // ---- frames of every family ----

    // The scenario's first opening of the link checks the version exactly:
    // the settings before everything, "Check connection", the keyboard test.
    bool FirstOpeningChecked() const {
        // Operations whose first opening of the link must answer with the exact version rather
        // than just the CPLD name.
        return s_.op == Op::Check || s_.op == Op::Settings || s_.op == Op::Keyboard ||
               s_.external || s_.family == JigFamily::Ene || s_.family == JigFamily::Ite ||
               s_.family == JigFamily::NuvotonJtag;
    }

    bool Common(const Exchange& e) {
        const Bytes& f = e.frame;
        if (Is(f, {'B'})) {
            // Every opening needs "EPM240" in the answer; the checked opening
            // (settings, "Check connection", the keyboard test) the exact
            // version. The firmware update starts because it is another.
            if (s_.family != JigFamily::FirmwareUpdate) {
                // The whole answer as text, so "EPM240" may stand anywhere in it.
                const std::string v(e.answer.begin(), e.answer.end());
                // When the name is there, only the first opening of a checked scenario also
                // compares the answer's start with kVersion; an answer shorter than kVersion fails
                // that comparison.
                if (v.find("EPM240") == std::string::npos)
                    Missing("the answer to 'B' does not name the JIG's CPLD (EPM240)");
                else if (!openedOnce_ && FirstOpeningChecked() &&
                         (e.answer.size() < sizeof kVersion - 1 ||
                          !std::equal(kVersion, kVersion + sizeof kVersion - 1, e.answer.begin())))
                    Missing("the version answer to 'B' is not " + std::string(kVersion));
            }
            // Set for every family, the firmware update included, so only the first 'B' is held to
            // the exact version.
            openedOnce_ = true;
            return true;
        }
        // Sending 'O' is itself a failure except in the keyboard test and the firmware update; its
        // answer is still checked.
        if (Is(f, {'O'}) && s_.family != JigFamily::Keyboard &&
            s_.family != JigFamily::FirmwareUpdate) {
            Missing("the failure mark 'O' was sent");
            Need(e, 1, "the answer to 'O'");
            return true;
        }
        if (Is(f, {'I'})) {
            // End requires this success mark for "Check connection", read and write.
            sawI_ = true;
            Need(e, 1, "the answer to 'I'");
            return true;
        }
        // Commands acknowledged with one byte; 'S' 'W' counts only with two argument bytes, four
        // in all.
        if (Is(f, {'S', 'R'}) || (f.size() == 4 && Starts(f, {'S', 'W'})) || Is(f, {'J', 'X'}) ||
            Is(f, {'J', '1'}) || Is(f, {'J', 'S'})) {
            // Marks the next 'J' 'D' as the shift that reads the JTAG ID.
            if (Is(f, {'J', '1'})) idShiftNext_ = true;
            Need(e, 1, "the acknowledgement of " + HexBytes(f));
            return true;
        }
        if (Is(f, {'S', 'r'})) {
            // Only an external board's first probe is judged: exactly one orientation must show
            // clear contact bits, so both clear or both set fails; e.g. answer[0] & 3 == 0 with
            // answer[3] & C0h nonzero is straight.
            if (Need(e, 4, "the contact levels after 'S' 'r'") && s_.external && !probed_) {
                const bool mirrored = (e.answer[3] & 0xC0) == 0;
                const bool straight = (e.answer[0] & 0x03) == 0;
                Require(mirrored != straight, "the external board's probe found no orientation");
            }
            // Set even after a short answer, so later probes are never judged.
            probed_ = true;
            return true;
        }
        return false;
    }

    void FamilyFrame(const Exchange& e) {
        // Frames the shared checks left go to the scenario's family; each handler ignores frames
        // it does not know.
        switch (s_.family) {
            case JigFamily::Ene: Ene(e); break;
            case JigFamily::Ite: Ite(e); break;
            case JigFamily::NuvotonSpi: NuvotonSpi(e); break;
            case JigFamily::NuvotonJtag: NuvotonJtag(e); break;
            case JigFamily::Mec: Mec(e); break;
            case JigFamily::Edid: Edid(e); break;
            case JigFamily::Keyboard: Keyboard(e); break;
            case JigFamily::FirmwareUpdate: FirmwareUpdate(e); break;
        }
    }

    // ---- ENE KB90xx ----

    void Ene(const Exchange& e) {
        const Bytes& f = e.frame;
        const bool write = s_.op == Op::Write;
        // The controller's ID answer; FFh fails, and the chip counts as identified either way.
        if (Is(f, {'K', 'V'})) {
            NotWant(e, 0xFF, "the controller's answer to 'K' 'V'");
            identified_ = true;
        } else if (Is(f, {'K', 'R'}) || (Is(f, {'N'}) && !write)) {
            if (write)
                VerifyBlock(e, 256, 256, "a verification block");
            else
                ReadBlock(e, 256, "a data block");
        } else if (Is(f, {'R'}) && write) {
            VerifyBlock(e, 256, 256, "a verification block");
        } else if (Is(f, {'?'})) {
            Want(e, 'G', "the answer to '?'");
        } else if (Is(f, {'K', 'W'}) || (Is(f, {'N'}) && write)) {
            Need(e, 1, "the ready byte of a write block");
        } else if (f.size() == 256 && write) {
            Written(f.data(), f.size());
            NotWant(e, 'E', "the status of a write block");
        }
    }

    // ---- ITE IT8xxx and IT8580 ----

    void Ite(const Exchange& e) {
        const Bytes& f = e.frame;
        const bool write = s_.op == Op::Write;
        // Only true once registers 0-2 have all been read and give 8580h.
        const bool is8580 = chipKnown_ && chipId_ == 0x8580;
        if (Is(f, {'T', 'T'})) {
            Want(e, 'o', "the answer to 'T' 'T'");
        } else if (f.size() == 3 && Starts(f, {'T', 'A'})) {
            // The register index 'T' 'A' selects; the next 'T' 'R' stores its value under it.
            selected_ = f[2];
            // Before the chip is known, or for any chip but the IT8580, the answer must be 'o'; an
            // IT8580 may answer any byte.
            if (!chipKnown_ || !is8580)
                Want(e, 'o', "the answer to 'T' 'A'");
            else
                Need(e, 1, "the answer to 'T' 'A'");
        } else if (Is(f, {'T', 'R'})) {
            if (Need(e, 1, "the answer to 'T' 'R'")) {
                // Collects registers 0-2 until all three bits of regsSeen_ are set; the chip ID is
                // registers 0 and 1, e.g. 85h and 80h give 8580h. Indexes 3 and up, and the FFh
                // before any 'T' 'A', are ignored.
                if (!chipKnown_ && selected_ < 3) {
                    regs_[selected_] = e.answer[0];
                    regsSeen_ |= 1 << selected_;
                    if (regsSeen_ == 7) {
                        chipKnown_ = true;
                        identified_ = true;
                        chipId_ = static_cast<uint16_t>(regs_[0] << 8 | regs_[1]);
                    }
                }
                // The latest register value, which End checks for the IT8580's final erase poll of
                // 7Fh.
                lastPoll_ = e.answer[0];
            }
        } else if (f.size() == 3 && Starts(f, {'T', 'D'})) {
            // Any chip but the IT8580 must answer 'o'; on an IT8580 the erase steps B0h and 10h
            // must not answer 'e', the rest need just a byte.
            if (!is8580)
                Want(e, 'o', "the answer to 'T' 'D'");
            else if (f[2] == 0xB0 || f[2] == 0x10)
                NotWant(e, 'e', "the answer to an erase step 'T' 'D'");
            else
                Need(e, 1, "the answer to 'T' 'D'");
        } else if (Is(f, {'T', 'r'})) {
            // In a read each 'T' 'r' is 256 data bytes and the status 'o' at index 256.
            if (s_.op == Op::Read) {
                ReadBlock(e, 257, "a 257-byte block");
                if (e.answer.size() >= 257 && e.answer[256] != 'o') Missing("a block's status");
            } else if (write && is8580 && blankBlocks_ < 512) {
                ++blankBlocks_;
                if (Need(e, 257, "a blank-check block")) {
                    Require(e.answer[256] == 'o', "a blank-check block's status");
                    Require(std::all_of(e.answer.begin(), e.answer.begin() + 256,
                                        [](uint8_t b) { return b == 0xFF; }),
                            "the blank check found a byte other than FFh");
                }
            } else if (write) {
                VerifyBlock(e, 257, 256, "a verification block");
                if (e.answer.size() >= 257 && e.answer[256] != 'o')
                    Missing("a verification block's status");
            }
        } else if (Is(f, {'T', 'Y', 0, 0, 0})) {
            Want(e, 'o', "the answer to 'T' 'Y'");
        } else if (f.size() == 130 && Starts(f, {'T', 'w'})) {
            // A 130-byte 'T' 'w' frame carries 128 image bytes after its two command bytes.
            Written(f.data() + 2, 128);
            Want(e, 'o', "the answer to a 128-byte chunk");
        } else if (f.size() == 13 && Starts(f, {'T', '8', 3})) {
            Want(e, 'o', "the answer to the read-address batch");
        } else if ((f.size() == 12 && Starts(f, {'T', '8', 2})) ||
                   (f.size() == 19 && Starts(f, {'T', '8', 1}))) {
            // Either write batch fails only when answered 'e'; any other byte passes.
            NotWant(e, 'e', "the answer to a write batch");
        } else if (f.size() == 258 && Starts(f, {'T', '9'})) {
            // A 258-byte 'T' '9' frame carries 256 image bytes and must be answered 7Fh.
            Written(f.data() + 2, 256);
            Want(e, 0x7F, "the answer to a 256-byte block");
        } else if (Is(f, {'T', 'S'})) {
            Want(e, '*', "the answer to 'T' 'S' (setup mode)");
        } else if (f.size() == 3 && f[0] != 'T') {
            Want(e, '+', "the answer to the pin frame " + HexBytes(f));
        } else if (Is(f, {'T', '0'})) {
            // Only the first 'T' '0' of an external scenario must answer '&'; after it poweredOff_
            // makes later ones need just a byte.
            if (!poweredOff_ && s_.external)
                Want(e, '&', "the answer to 'T' '0' of the settings");
            else
                Need(e, 1, "the answer to 'T' '0'");
            poweredOff_ = true;
        } else if (Is(f, {'T', '1'}) || Is(f, {'T', '2'})) {
            Need(e, 1, "the answer to " + HexBytes(f));
        }
    }

    // ---- Nuvoton SPI ----

    void NuvotonSpi(const Exchange& e) {
        const Bytes& f = e.frame;
        const bool write = s_.op == Op::Write;
        if (Is(f, {'N', 'Z'})) {
            // The flash ID is four bytes of which the first three must be EF 40 12; the chip
            // counts as identified even when it is short.
            if (Need(e, 4, "the flash ID after 'N' 'Z'"))
                Require(e.answer[0] == 0xEF && e.answer[1] == 0x40 && e.answer[2] == 0x12,
                        "the flash ID is not EF 40 12");
            identified_ = true;
        } else if (Is(f, {'N', 'r'}) || Is(f, {'r'})) {
            // 512-byte blocks with no status byte, verified in a write and collected in a read.
            if (write)
                VerifyBlock(e, 512, 512, "a verification block");
            else
                ReadBlock(e, 512, "a 512-byte block");
        } else if (Is(f, {'-'})) {
            // '-' ends the session: a write needs status 1, any other operation a nonzero status;
            // End requires ended_ except for "Check connection".
            if (Need(e, 2, "the status after '-'"))
                Require(write ? e.answer[0] == 1 : e.answer[0] != 0, "the status after '-'");
            ended_ = true;
        } else if (Is(f, {'N', 'e'}) || Is(f, {'N', 'x'})) {
            if (Need(e, 2, "the answer to " + HexBytes(f)))
                Require(e.answer[0] == 1, "the answer to " + HexBytes(f));
        } else if (Is(f, {'N', 'w'}) || Is(f, {'w'})) {
            Want(e, '*', "the ready byte '*'");
        } else if (f.size() == 256 && write) {
            // In a write a 256-byte frame is image data, and its status must not be 0.
            Written(f.data(), f.size());
            NotWant(e, 0, "the status of a write block");
        } else if (Is(f, {0x07})) {
            Need(e, 1, "the answer to 07h");
        }
    }

    // ---- Nuvoton JTAG ----

    void NuvotonJtag(const Exchange& e) {
        const Bytes& f = e.frame;
        if (f.size() == 6 && Starts(f, {'J', 'D'})) {
            // Only the 'J' 'D' right after 'J' '1' and before identification checks the ID, its
            // four bytes low byte first: 1F 20 E2 0F reads as 0FE2201Fh.
            if (Need(e, 4, "the answer to 'J' 'D'") && idShiftNext_ && !identified_) {
                Require(e.answer[0] == 0x1F && e.answer[1] == 0x20 && e.answer[2] == 0xE2 &&
                            e.answer[3] == 0x0F,
                        "the JTAG ID is not 0FE2201F");
                identified_ = true;
            }
            // The first byte of any whole answer is kept as the erase status the next 'J' 'W'
            // checks.
            if (e.answer.size() >= 4) lastPoll_ = e.answer[0];
            // Cleared so only the first shift after 'J' '1' can identify the chip.
            idShiftNext_ = false;
        } else if (f.size() == 3 && (Starts(f, {'J', 'i'}) || Starts(f, {'J', 'd'}))) {
            Need(e, 1, "the answer to " + HexBytes(f));
        } else if (f.size() == 8 && Starts(f, {'J', 'T'})) {
            Need(e, 1, "the answer to 'J' 'T'");
        } else if (Is(f, {'J', 'R'})) {
            ReadBlock(e, 256, "a 256-byte block");
        } else if (f.size() >= 5 && Starts(f, {'J', 'W'})) {
            const uint8_t mode = f[4];
            // The status poll of the erase block before this batch ended clear.
            if (erasing_) Require((lastPoll_ & 3) == 0, "an erase block's status did not clear");
            // Records whether this batch is an erase, so the next batch checks that bits 0-1 of
            // the last poll came back clear.
            erasing_ = mode == 0xFE;
            if (mode == 0xFE) {
                ++eraseBlocks_;
                Need(e, 1, "the answer to an erase batch");
                return;
            }
            Want(e, 0x22, "the answer to a batch");
            // A data batch is five header bytes and 66 five-byte entries, 335 bytes; entries with
            // selector 13 carry the image, four bytes each.
            if (mode == 0xFF && f.size() == 5 + 66 * 5) {
                // The data batch: the 64 words of selector 13, low byte first.
                for (size_t k = 5; k + 5 <= f.size(); k += 5)
                    if (f[k] == 13) Written(&f[k + 1], 4);
                ++dataBatches_;
            } else if (mode == 0x22) {
                ++commitBatches_;
            }
        }
    }

    // ---- MEC ----

    void Mec(const Exchange& e) {
        const Bytes& f = e.frame;
        const bool write = s_.op == Op::Write;
        if (Is(f, {'M', 'j'})) {
            // The ID is read big-endian; only FFFFFFFFh fails, and the chip counts as identified
            // either way.
            if (Need(e, 4, "the JTAG ID after 'M' 'j'"))
                Require(Be32(e.answer.data()) != 0xFFFFFFFF, "the JTAG ID is FFFFFFFFh");
            identified_ = true;
        } else if (f.size() == 6 && Starts(f, {'M', 'r'})) {
            // Counted even when short, for the five register words "Check connection" needs.
            ++wordsRead_;
            if (!Need(e, 5, "the answer to 'M' 'r'")) return;
            // Only answers about register FF390Ch carry the protection bits or the erase status.
            if (Be32(f.data() + 2) != 0xFF390C) return;
            // In a write the first read of FF390Ch is the protection check (bits 3-4 of byte 3
            // clear); later reads during an erase page are polls whose byte 4 must be 1 and whose
            // byte 3 is kept as the busy status.
            if (write && !protectionSeen_) {
                protectionSeen_ = true;
                Require((e.answer[3] & 0x18) == 0, "the chip is write protected");
            } else if (erasePage_) {
                Require(e.answer[4] == 1, "the status of an erase poll");
                lastPoll_ = e.answer[3];
            }
        } else if (f.size() == 10 && Starts(f, {'M', 'w'})) {
            const uint32_t address = Be32(f.data() + 2), value = Be32(f.data() + 6);
            // The write after an erase page's polls needs the last poll's bit 0 clear; the page
            // ends with it.
            if (erasePage_) Require((lastPoll_ & 1) == 0, "an erase page was still busy");
            erasePage_ = false;
            // Values 107h and 100h written to FF3908h open and close the erase window.
            if (write && address == 0xFF3908 && value == 0x107) erasing_ = true;
            if (write && address == 0xFF3908 && value == 0x100) erasing_ = false;
            // Writing FF3904h inside the window starts a page; lastPoll_ = FFh makes the next
            // write fail unless a poll in between shows bit 0 clear.
            if (erasing_ && address == 0xFF3904) {
                erasePage_ = true;
                lastPoll_ = 0xFF;
            }
            // In a write every 'M' 'w' must answer 1 except value 105h, which needs just a byte,
            // as every 'M' 'w' does outside a write.
            if (write && value != 0x105)
                Want(e, 1, "the answer to 'M' 'w'");
            else
                Need(e, 1, "the answer to 'M' 'w'");
        } else if (f.size() == 6 && Starts(f, {'M', 'R'})) {
            // Remembers which stream 'N' continues: a block read here, a ready byte after 'M' 'W'.
            stream_ = 'R';
            MecBlock(e, write);
        } else if (Is(f, {'M', 'W'})) {
            stream_ = 'W';
            Need(e, 1, "the ready byte of a write block");
        } else if (Is(f, {'N'})) {
            if (stream_ == 'R') MecBlock(e, write);
            if (stream_ == 'W') Need(e, 1, "the ready byte of a write block");
        } else if (Is(f, {'X'})) {
            // Ends the stream, so a later 'N' or 512-byte frame is not taken as part of it.
            stream_ = 0;
        } else if (f.size() == 512 && stream_ == 'W') {
            // A 512-byte frame within a write stream is image data, and its status must be 1.
            Written(f.data(), f.size());
            Want(e, 1, "the status of a write block");
        }
    }

    // A MEC block is 1024 data bytes and a status byte at index 1024, which must be 1 whenever the
    // block came whole.
    void MecBlock(const Exchange& e, bool write) {
        if (write) {
            VerifyBlock(e, 1025, 1024, "a verification block");
        } else {
            ReadBlock(e, 1025, "a 1025-byte block");
        }
        if (e.answer.size() >= 1025) Require(e.answer[1024] == 1, "a block's status byte");
    }

    // ---- EDID ----

    void Edid(const Exchange& e) {
        const Bytes& f = e.frame;
        if (Is(f, {'E', 'r'})) {
            // 256 data bytes followed by 'O' 'K' at indexes 256 and 257.
            ReadBlock(e, 258, "the 258-byte answer to 'E' 'r'");
            if (e.answer.size() >= 258)
                Require(e.answer[256] == 'O' && e.answer[257] == 'K', "the read status 'O' 'K'");
        } else if (Is(f, {'E', 'w'})) {
            Need(e, 1, "the answer to 'E' 'w'");
        } else if (f.size() == 256) {
            // The single 256-byte frame is the EDID image; its two-byte status must be 'O' 'K'.
            Written(f.data(), f.size());
            if (Need(e, 2, "the write status"))
                Require(e.answer[0] == 'O' && e.answer[1] == 'K', "the write status 'O' 'K'");
        }
    }

    // ---- the keyboard test ----

    void Keyboard(const Exchange& e) {
        const Bytes& f = e.frame;
        if (Is(f, {'U'})) {
            // Every report the test waited for came whole within the watchdog's
            // second; the last request is outstanding when the test ends.
            if (i_ == lastScan_) return;
            // A report ends at its '&'; bytes after it do not count.
            const auto end = std::find(e.answer.begin(), e.answer.end(), '&');
            if (end == e.answer.end()) {
                Missing("a scan report without its end mark");
                return;
            }
            const size_t k = static_cast<size_t>(end - e.answer.begin());
            // The arrival time of the end mark decides: a request written at 5000 ms needs its '&'
            // by 6000 ms.
            Require(e.ArrivedAtMs(k) <= e.writtenAtMs + 1000,
                    "a scan report came later than the watchdog's second");
        }
    }

    // ---- the JIG firmware update ----

    void FirmwareUpdate(const Exchange& e) {
        const Bytes& f = e.frame;
        if (Is(f, {'+'})) {
            // The answers to '+' are gathered across frames, since End searches them for the
            // bootloader's reply.
            probe_.insert(probe_.end(), e.answer.begin(), e.answer.end());
        } else if (Is(f, {'W'})) {
            Want(e, 'G', "the answer to 'W'");
        } else if (f.size() == 128) {
            // Each 128-byte frame is one page of the new firmware, answered '+'.
            ++pages_;
            Written(f.data(), f.size());
            Want(e, '+', "the answer to a page");
        } else if (Is(f, {'X'})) {
            ended_ = true;
        }
    }

    // ---- what a whole operation needs ----

    void End() {
        const bool transfer = s_.op == Op::Check || s_.op == Op::Read || s_.op == Op::Write;
        // Unlike Missing it adds no frame index, and it too keeps only the first failure.
        auto need = [&](bool ok, const std::string& what) {
            if (!ok && out_.missing.empty()) out_.missing = what;
        };
        auto count = [&](size_t got, size_t want, const std::string& what) {
            need(got == want,
                 what + ": " + std::to_string(got) + " where " + std::to_string(want) + " belong");
        };
        const size_t expected = in_.expected.size();
        switch (s_.family) {
            case JigFamily::Keyboard:
                // The test passes only if a user action ended it; a success without one is a
                // failure.
                need(in_.exitPressed,
                     "the keyboard test ended as a success without \"Exit\" or Ctrl+C");
                return;
            case JigFamily::FirmwareUpdate: {
                bool bootloader = false;
                // Searches for 'V', any byte, then 'S'; k + 2 < size keeps the third byte in
                // range.
                for (size_t k = 0; k + 2 < probe_.size() && !bootloader; ++k)
                    bootloader = probe_[k] == 'V' && probe_[k + 2] == 'S';
                need(bootloader, "the bootloader's answer 'V' . 'S'");
                // One page per 128 image bytes, e.g. 32768 bytes give 256 pages; the division
                // drops a partial page.
                count(pages_, expected / 128, "pages sent");
                need(ended_, "the end of the update 'X'");
                return;
            }
            default: break;
        }
        // "Check connection", read and write must identify the chip and end with the success mark.
        if (transfer) {
            need(identified_, "the chip's identification");
            need(sawI_, "the success mark 'I'");
        }
        size_t blocks = 0, blockSize = 0;
        switch (s_.family) {
            // 512 blocks of 256 bytes, a 128 KiB image.
            case JigFamily::Ene: blocks = 512, blockSize = 256; break;
            case JigFamily::Ite:
                blockSize = 256;
                // A 192 KiB part or chip 8386h has 768 blocks of 256, 196608 bytes; the rest 512.
                blocks = (s_.flash192 || chipId_ == 0x8386) ? 768 : 512;
                // An IT8580 write also needs all 512 blank-check blocks and a last register poll
                // of 7Fh.
                if (s_.op == Op::Write && chipId_ == 0x8580) {
                    blocks = 512;
                    count(blankBlocks_, 512, "blank-check blocks");
                    need(lastPoll_ == 0x7F, "the erase poll's 7Fh");
                }
                break;
            case JigFamily::NuvotonSpi:
                blocks = 256, blockSize = 512;
                if (s_.op != Op::Check) need(ended_, "the status after '-'");
                break;
            case JigFamily::NuvotonJtag:
                blocks = 512, blockSize = 256;
                if (s_.op == Op::Write) {
                    // A JTAG write needs 32 erase blocks and one data and one commit batch per
                    // 256-byte block.
                    count(eraseBlocks_, 32, "erase blocks");
                    count(dataBatches_, 512, "data batches");
                    count(commitBatches_, 512, "commit batches");
                }
                break;
            case JigFamily::Mec:
                // MEC takes its block count from the image, e.g. 262144 expected bytes give 256
                // blocks.
                blockSize = 1024, blocks = expected / 1024;
                if (s_.op == Op::Check) need(wordsRead_ >= 5, "the five register words");
                break;
            // One 256-byte EDID block.
            case JigFamily::Edid: blocks = 1, blockSize = 256; break;
            default: break;
        }
        if (s_.op == Op::Read) {
            count(readBlocks_, blocks, "blocks read");
            // A short block makes readWhole_ false even when the count is right.
            need(readWhole_, "every block of the read whole");
        }
        if (s_.op == Op::Write) {
            // The image size the write must send, e.g. ENE 512 × 256 = 131072 bytes.
            const size_t size = blocks * blockSize;
            count(out_.written.size(), size, "image bytes sent");
            // JTAG and EDID writes read nothing back through VerifyBlock, so only the bytes sent
            // are counted for them.
            if (s_.family != JigFamily::NuvotonJtag && s_.family != JigFamily::Edid)
                count(verified_, size, "bytes verified");
        }
    }

    const RuleInput& in_;
    RuleResult& out_;
    const Scenario& s_;
    size_t i_ = 0;
    // Index of the last 'U' frame, found before the walk.
    size_t lastScan_ = 0;

    // Progress flags shared by the families; identified_ and sawI_ feed End's checks.
    bool sawI_ = false, identified_ = false, probed_ = false, ended_ = false;
    bool readWhole_ = true, idShiftNext_ = false, openedOnce_ = false;
    size_t readBlocks_ = 0, verifyBlocks_ = 0, verified_ = 0;
    // ITE
    uint8_t selected_ = 0xFF, regs_[3] = {}, regsSeen_ = 0, lastPoll_ = 0;
    bool chipKnown_ = false, poweredOff_ = false;
    uint16_t chipId_ = 0;
    size_t blankBlocks_ = 0;
    // Nuvoton JTAG
    bool erasing_ = false;
    size_t eraseBlocks_ = 0, dataBatches_ = 0, commitBatches_ = 0;
    // MEC
    bool erasePage_ = false, protectionSeen_ = false;
    // 'R' or 'W' while a MEC block stream is open, else 0.
    char stream_ = 0;
    size_t wordsRead_ = 0;
    // firmware update
    Bytes probe_;
    size_t pages_ = 0;
};

}  // namespace

// The Walker lives only for this call; it fills out, which is returned by value.
RuleResult ApplyRules(const RuleInput& in) {
    RuleResult out;
    Walker(in, out).Walk();
    return out;
}

}  // namespace zjig::fuzz
