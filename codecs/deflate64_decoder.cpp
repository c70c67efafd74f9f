// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/deflate64_decoder.h"

#include <algorithm>
#include <array>

#include "codecs/huffman_code.h"
#include "codecs/window_decoder.h"

namespace skiffrail {

namespace {

// Decodes deflate64 as a state machine that the window decoder drives by Step. Header reads a
// block's type and, for a coded block, builds the literal/length and distance codes; Stored then
// copies bytes through, or Coded turns one code per step into a literal, a match or the block's
// end. EndBlock goes back to Header, or to Ended after the block marked as last. The stream thus
// ends by its own mark, not by the member's size.
constexpr size_t kWindow = 1 << 16;
constexpr size_t kLiterals = 288;  // 286 and 287 have codes in the fixed code but mean nothing
constexpr size_t kDistances = 32;
constexpr uint16_t kEndOfBlock = 256;

class Deflate64 : public WindowDecoder {
public:
    explicit Deflate64(uint64_t size) : WindowDecoder(kWindow, size) {}

protected:
    bool Finished() const override { return state_ == State::Ended; }

    bool Step(std::string& why) override {
        switch (state_) {
            case State::Header: return ReadHeader(why);
            case State::Stored: return CopyStored(why);
            case State::Coded: return CodedItem(why);
            case State::Ended: break;
        }
        return true;
    }

private:
    enum class State { Header, Stored, Coded, Ended };

    static bool Damaged(std::string& why, const char* what) {
        why = std::string("damaged deflate64 data (") + what + ")";
        return false;
    }

    bool ReadHeader(std::string& why) {
        last_block_ = BitsLsb(1);
        switch (BitsLsb(2)) {
            case 0: {
                AlignToByte();
                const uint32_t length = BitsLsb(16);
                // The length is followed by its complement: 5 comes with 0xFFFA, which the XOR
                // turns back into 5.
                if ((BitsLsb(16) ^ 0xFFFF) != length) return Damaged(why, "a stored block's length");
                stored_left_ = length;
                state_ = State::Stored;
                return true;
            }
            case 1: {
                std::array<uint8_t, kLiterals + kDistances> lengths{};
                // The lengths of 286 and 287 must be here although the symbols mean nothing: 24
                // codes of 7 bits, 152 of 8 and 112 of 9 fill the code exactly, and without those
                // two Usable would refuse it as incomplete.
                for (size_t i = 0; i < kLiterals; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                for (size_t i = kLiterals; i < lengths.size(); ++i) lengths[i] = 5;
                return UseCodes(lengths.data(), kLiterals, kDistances, why);
            }
            case 2: return ReadCodes(why);
            default: return Damaged(why, "a block of type 3");
        }
    }

    bool ReadCodes(std::string& why) {
        // Separate declarators are evaluated in order, so the three counts are read as they stand
        // in the stream.
        const uint32_t literals = BitsLsb(5) + 257, distances = BitsLsb(5) + 1, codeLengths = BitsLsb(4) + 4;
        if (literals > 286) return Damaged(why, "too many literal/length codes");
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::array<uint8_t, 19> lengthLengths{};
        // Lengths come in kOrder's order, and those beyond codeLengths stay 0, which means unused.
        for (uint32_t i = 0; i < codeLengths; ++i) lengthLengths[kOrder[i]] = static_cast<uint8_t>(BitsLsb(3));
        HuffmanCode lengthCode(true);
        if (lengthCode.Build(lengthLengths.data(), lengthLengths.size()) != HuffmanCode::Shape::Complete)
            return Damaged(why, "a code-length code that makes no prefix code");
        std::array<uint8_t, kLiterals + kDistances> lengths{};
        // Literal and distance lengths are one sequence, so a repeat may run from the first into
        // the second. At most 286 + 32 = 318 lengths come, which fits the array of 320.
        for (uint32_t i = 0; i < literals + distances;) {
            unsigned bits = 0;
            const uint16_t c = lengthCode.Decode(PeekLsb(), bits);
            Skip(bits);
            if (c < 16) {
                lengths[i++] = static_cast<uint8_t>(c);
                continue;
            }
            if (c == 16 && i == 0) return Damaged(why, "a repeat of no length");
            const uint8_t repeated = c == 16 ? lengths[i - 1] : 0;
            const uint32_t count = c == 16 ? BitsLsb(2) + 3 : c == 17 ? BitsLsb(3) + 3 : BitsLsb(7) + 11;
            if (i + count > literals + distances) return Damaged(why, "a repeat past the code lengths' end");
            for (uint32_t k = 0; k < count; ++k) lengths[i++] = repeated;
        }
        // Without this code a coded block could never reach EndBlock.
        if (lengths[kEndOfBlock] == 0) return Damaged(why, "no code for the end of the block");
        // The distance lengths follow the literal ones; UseCodes wants them at kLiterals.
        std::array<uint8_t, kLiterals + kDistances> placed{};
        std::copy(lengths.begin(), lengths.begin() + literals, placed.begin());
        std::copy(lengths.begin() + literals, lengths.begin() + literals + distances, placed.begin() + kLiterals);
        return UseCodes(placed.data(), kLiterals, kDistances, why);
    }

    // A code of one symbol, or none at all for distances, leaves room unused; deflate allows
    // that, any other incomplete code is damage.
    static bool Usable(HuffmanCode& code, const uint8_t* lengths, size_t count) {
        const HuffmanCode::Shape shape = code.Build(lengths, count);
        return shape == HuffmanCode::Shape::Complete || (shape == HuffmanCode::Shape::Incomplete && code.Used() <= 1);
    }

    bool UseCodes(const uint8_t* lengths, size_t literals, size_t distances, std::string& why) {
        if (!Usable(literals_, lengths, literals) || !Usable(distances_, lengths + literals, distances))
            return Damaged(why, "lengths that make no prefix code");
        state_ = State::Coded;
        return true;
    }

    bool CopyStored(std::string& why) {
        // A block longer than the input at hand is copied over several steps, stored_left_ keeping
        // the rest. An empty block copies nothing and ends in its first step.
        const size_t count = std::min<size_t>(stored_left_, BytesAtHand());
        if (stored_left_ > 0 && count == 0) {
            why = "the compressed data ends early";
            return false;
        }
        if (!CopyInput(count, why)) return false;
        stored_left_ -= static_cast<uint32_t>(count);
        if (stored_left_ == 0) EndBlock();
        return true;
    }

    void EndBlock() { state_ = last_block_ ? State::Ended : State::Header; }

    bool CodedItem(std::string& why) {
        unsigned bits = 0;
        const uint16_t c = literals_.Decode(PeekLsb(), bits);
        Skip(bits);
        if (c < 256) return Literal(static_cast<uint8_t>(c), why);
        if (c == kEndOfBlock) {
            EndBlock();
            return true;
        }
        // Catches 286 and 287 of the fixed code, and also kNoSymbol (0xFFFF) from bits that lead
        // nowhere.
        if (c > 285) return Damaged(why, "a code that stands for no length");
        uint32_t length;
        if (c < 265) {
            // Codes 257 to 264 are the lengths 3 to 10, with no extra bits.
            length = c - 254;
        } else if (c < 285) {
            const unsigned extra = (c - 261) / 4;
            // Each group of four codes takes one extra bit more than the last. Code 266 has extra
            // = 5 / 4 = 1, so the length is (5 << 1) + 3 = 13, plus one bit: 13 or 14.
            length = ((4 + ((c - 265) & 3)) << extra) + 3 + BitsLsb(extra);
        } else {
            // Lengths from 3 to 65,538, so a match can be longer than the window.
            length = 3 + BitsLsb(16);
        }
        const uint16_t d = distances_.Decode(PeekLsb(), bits);
        Skip(bits);
        if (d >= kDistances) return Damaged(why, "a code that stands for no distance");
        uint32_t distance = d + 1u;
        if (d >= 4) {
            const unsigned extra = d / 2 - 1;
            // Each pair of codes takes one extra bit more. Code 5 has one: (3 << 1) + 1 = 7, plus
            // the bit, gives 7 or 8. Code 31 has 14 and reaches 49,153 + 16,383 = 65,536, exactly
            // kWindow.
            distance = ((2 + (d & 1u)) << extra) + 1 + BitsLsb(extra);
        }
        return Match(distance, length, why);
    }

    State state_ = State::Header;
    bool last_block_ = false;
    uint32_t stored_left_ = 0;
    HuffmanCode literals_{true}, distances_{true};
};

}  // namespace

std::unique_ptr<MemberDecoder> Deflate64Decoder(uint64_t size) { return std::make_unique<Deflate64>(size); }

}  // namespace skiffrail
