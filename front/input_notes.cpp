/*
 * Words the notes on what an input's header says. inputNotes adds at most one line each for depth,
 * orientation and colour profile, in that order, and isTurned picks between the two orientation
 * lines.
 */
#include "front/input_notes.hpp"

#include "engine/orientation.hpp"

namespace duoglance {

// The orientation is tested before it is read, so an image without one counts as not turned.
bool isTurned(const ImageFacts& facts, bool autoOrient) noexcept {
    return autoOrient && facts.orientation && turnsImage(*facts.orientation);
}

std::vector<std::string> inputNotes(std::string_view name, const ImageFacts& facts,
                                    bool autoOrient) {
    const std::string note = "Note: " + std::string(name);
    std::vector<std::string> lines;
    if (deeperThanCompared(facts)) {
        lines.push_back(note + " has " + std::to_string(facts.bitsPerChannel) +
                        " bits per channel, compared at " +
                        std::to_string(kComparedBitsPerChannel));
    }
    // The second branch is reached with a turning orientation only when autoOrient is off; an
    // orientation that turns nothing gets no line.
    if (isTurned(facts, autoOrient)) {
        lines.push_back(note + " turned upright by its EXIF orientation " +
                        std::to_string(*facts.orientation));
    } else if (facts.orientation && turnsImage(*facts.orientation)) {
        lines.push_back(note + " has EXIF orientation " + std::to_string(*facts.orientation) +
                        ", compared as stored (" + std::string(kAutoOrientOption) +
                        " turns it upright)");
    }
    if (facts.colourProfile) {
        lines.push_back(note + " has an ICC colour profile, ignored: compared as stored");
    }
    return lines;
}

}  // namespace duoglance
