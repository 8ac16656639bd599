// The comparison of two decoded images, written to a difference file.
//
// In: two images (the second taken by value, since it is resampled and reused in place), the
// output path, the settings and the input files' paths. Out: the ComparisonResult; the caller
// keeps its images. Fails by throwing what the resampling, the measures and the writer throw,
// and an IOError before anything is written when the output would replace an input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/comparison_settings.hpp"
#include "front/fitted_pair.hpp"
#include "images/image.hpp"

namespace duoglance {

// The run on two decoded images: the second resampled when the sizes differ, the figures when
// asked, the difference picture of settings.style written to outputPath (a mask as PNG keeps
// its transparency), the ratio. inputs are the files the images
// came from: an output path that is, or leads to, one of them is an IOError ("The difference
// file would replace an input file: " + outputPath) before anything is written. Throws what the
// resampling, the measures and the writer throw. keptSecond, when given, receives the second
// image as compared (resampled, ignored regions taken from the first) for a viewer, and the
// picture is then made in pixels of its own. An empty outputPath writes no file; picture, when
// given, receives the difference picture as drawn, before a file's encoding (every channel, the
// black one of equal images too), for a caller that keeps it in memory.
ComparisonResult compareImages(const Image& first, Image second, const std::string& outputPath,
                               const ComparisonSettings& settings,
                               const std::vector<std::string>& inputs, Image* keptSecond = nullptr,
                               Image* picture = nullptr);

// What compareImages gives for two equal images of width x height and settings.style abs, from
// their size alone: the ratio 0, the figures of equal images (equalImageFigures) when asked, and
// the black difference written to outputPath. The same checks, failures and bytes as
// compareImages on two such images.
ComparisonResult compareEqualImages(std::int32_t width, std::int32_t height,
                                    const std::string& outputPath,
                                    const ComparisonSettings& settings,
                                    const std::vector<std::string>& inputs);

// The run on a fitted pair (front/fitted_pair.hpp) as compareImages runs it on two images of one
// size, with the pair's forced pixels counted as changed, the ignored pixels of settings (made
// for the first image) carried over to the frame, and the figures' sizes and rows set. The
// result's size is the frame's, and so is picture's, with an empty outputPath as compareImages
// takes it.
ComparisonResult compareFitted(FittedPair pair, const std::string& outputPath,
                               const ComparisonSettings& settings,
                               const std::vector<std::string>& inputs, Image* picture = nullptr);

}  // namespace duoglance
