// The five texts the window keeps only enciphered: its title and the label and target of each
// link, stored as RC4 ciphertext in upper-case hexadecimal and deciphered once at start-up.
//
// The key is the build setting DUOGLANCE_LINK_KEY; the stored texts are enciphered under its
// default (scripts/encipher-link-text makes them anew for another key). This keeps the texts
// out of plain sight in the program file; it is not a protection of anything.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace duoglance {

class MainWindow;

// The RC4 key schedule for key (not empty): the permutation of the 256 byte values.
std::array<std::uint8_t, 256> rc4Schedule(std::string_view key);

// stored read as bytes, two hexadecimal digits each (either case), XORed with the RC4 keystream
// of key from its first byte. stored holds hexadecimal digits only, an even number of them.
std::string rc4DecipherHex(std::string_view key, std::string_view stored);

// The deciphered texts, in the order they are put in place.
struct LinkTexts {
    std::string title;
    std::string homeLabel;
    std::string homeTarget;
    std::string supportLabel;
    std::string supportTarget;
};
LinkTexts decipherLinkTexts();

// Puts the deciphered title and link labels and targets into the window; the links keep their
// sizes.
void applyLinkTexts(MainWindow& window);

}  // namespace duoglance
