/*
 * Decides which pictures a pair needs and which pair holds each place in the report folder, then
 * writes, copies, clears or looks up the files there. Pair objects become PlacedPairs, from which
 * PicturePlaces works out one owner for each place; wantedPictures gives the kinds to show for a
 * verdict. Code that touches a picture combines the two: a kind must be wanted and its place must
 * be the pair's own. Failures to put a picture are collected in PlacementFailures, not thrown at
 * once, so the other pictures still get their turn and throwIfAny reports at the end.
 */
#include "cli/report_files.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/folder_pairs.hpp"
#include "cli/trouble.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "images/whole_file.hpp"

namespace duoglance {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Who keeps a place that two pictures share: the lower rank, then the earlier pair.
enum Rank : int { kDifferenceRank, kHighlightRank, kCopyRank, kShownRank };

bool isCopy(PictureKind kind) {
    return kind == PictureKind::baselineCopy || kind == PictureKind::currentCopy;
}

// A highlight belongs to neither side but would come out as current, so the callers here deal with
// that kind before they ask.
PictureSide sideOf(PictureKind kind) {
    return kind == PictureKind::baselineCopy || kind == PictureKind::baselineShown
               ? PictureSide::baseline
               : PictureSide::current;
}

PictureKind copyKind(PictureSide side) {
    return side == PictureSide::baseline ? PictureKind::baselineCopy : PictureKind::currentCopy;
}

PictureKind shownKind(PictureSide side) {
    return side == PictureSide::baseline ? PictureKind::baselineShown : PictureKind::currentShown;
}

bool hasSide(const PlacedPair& pair, PictureSide side) {
    return side == PictureSide::baseline ? pair.baseline : pair.current;
}

// An input a browser does not draw gets a PNG of its own beside its copy.
bool needsPng(std::string_view path) {
    // The baseline side is used just to compare the two paths; the answer is taken for both sides.
    return inputShownPath(PictureSide::baseline, path) !=
           inputCopyPath(PictureSide::baseline, path);
}

// The place and rank of pair's picture of kind, as if no other picture wanted it.
std::optional<std::pair<std::string, int>> claimOf(const PlacedPair& pair, PictureKind kind) {
    // A highlight compares two pictures, so a pair that lacks a side has none.
    if (kind == PictureKind::highlight) {
        if (!pair.baseline || !pair.current) {
            return std::nullopt;
        }
        return std::pair{highlightPath(pair.path), int{kHighlightRank}};
    }
    const PictureSide side = sideOf(kind);
    if (!hasSide(pair, side)) {
        return std::nullopt;
    }
    // For an input browsers draw, the shown kind makes the very same claim as the copy, rank
    // included, so placeOf answers alike for both kinds.
    if (isCopy(kind) || !needsPng(pair.path)) {
        return std::pair{inputCopyPath(side, pair.path), int{kCopyRank}};
    }
    return std::pair{inputShownPath(side, pair.path), int{kShownRank}};
}

// Links are not followed, so a link counts even when its target is gone. A status that cannot be
// read is neither type and gives false.
bool isFileOrLink(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return fs::is_regular_file(status) || fs::is_symlink(status);
}

}  // namespace

// The word's index becomes the enum value, so the words and ReportPassed must stay in the same
// order. The match is exact: "Copy" gives none.
std::optional<ReportPassed> reportPassedNamed(std::string_view word) {
    for (std::size_t k = 0; k < std::size(kReportPassedWords); ++k) {
        if (kReportPassedWords[k] == word) {
            return static_cast<ReportPassed>(k);
        }
    }
    return std::nullopt;
}

// A side counts as present only when its entry is a string; a null or a missing key both mean the
// pair lacks it.
PlacedPair placedPairOf(const Json& pair) {
    return PlacedPair{pairKey(pair), pair.value("first", Json()).is_string(),
                      pair.value("second", Json()).is_string()};
}

std::vector<PictureKind> wantedPictures(Verdict verdict, const PlacedPair& pair,
                                        ReportPassed passed) {
    std::vector<PictureKind> wanted;
    // A passed pair gets copies only when they were asked for; under list and none alike nothing
    // is wanted.
    if (verdict == Verdict::passed && passed != ReportPassed::copy) {
        return wanted;
    }
    for (const PictureSide side : {PictureSide::baseline, PictureSide::current}) {
        if (hasSide(pair, side)) {
            wanted.push_back(copyKind(side));
            if (needsPng(pair.path)) {
                wanted.push_back(shownKind(side));
            }
        }
    }
    // A failed pair with both sides thus wants three pictures when browsers draw its format, and
    // five when each side needs a PNG too.
    if (verdict == Verdict::failed && pair.baseline && pair.current) {
        wanted.push_back(PictureKind::highlight);
    }
    return wanted;
}

// Claims are made for whatever pictures a pair could have, without regard to its result, so
// owners_ is the same before and after a run over the same pairs. The index k breaks ties, which
// is why the pairs must come in path order.
PicturePlaces::PicturePlaces(std::vector<PlacedPair> pairs, DifferenceFormat format)
    : pairs_(std::move(pairs)) {
    const auto claim = [this](const std::string& place, int rank, std::size_t k) {
        const auto [it, added] = owners_.try_emplace(place, rank, k);
        if (!added) {
            // Pairs compare by rank first and index second: a difference file of pair 5, (0, 5),
            // takes the place from an input copy of pair 3, (2, 3).
            it->second = std::min(it->second, std::pair{rank, k});
        }
    };
    const char* suffix = format == DifferenceFormat::png ? ".png" : ".jpg";
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        const PlacedPair& pair = pairs_[k];
        if (pair.baseline && pair.current) {
            // No PictureKind stands for the difference file, so placeOf never returns this claim;
            // it is here to keep other pictures off the place.
            claim(pair.path + suffix, kDifferenceRank, k);
        }
        for (const PictureKind kind :
             {PictureKind::highlight, PictureKind::baselineCopy, PictureKind::currentCopy,
              PictureKind::baselineShown, PictureKind::currentShown}) {
            if (const auto wanted = claimOf(pair, kind)) {
                claim(wanted->first, wanted->second, k);
            }
        }
    }
}

// Works the claim out again with claimOf, as the constructor did, and returns the place only if
// that exact rank and pair won it. The index is not checked and must be below size().
std::optional<std::string> PicturePlaces::placeOf(std::size_t pair, PictureKind kind) const {
    const auto wanted = claimOf(pairs_[pair], kind);
    if (!wanted) {
        return std::nullopt;
    }
    const auto owner = owners_.find(wanted->first);
    if (owner == owners_.end() || owner->second != std::pair{wanted->second, pair}) {
        return std::nullopt;
    }
    return wanted->first;
}

void PlacementFailures::note(const std::string& text) {
    const std::lock_guard lock(mutex_);
    // Only the first text is kept, later failures just add to the count.
    if (count_++ == 0) {
        first_ = text;
    }
}

void PlacementFailures::throwIfAny() const {
    const std::lock_guard lock(mutex_);
    if (count_ == 0) {
        return;
    }
    // With three failures noted, the message gives the first one's text and "(and 2 more)".
    throw Trouble("cannot put every picture into the report folder: " + first_ +
                  (count_ > 1 ? " (and " + std::to_string(count_ - 1) + " more)" : ""));
}

void clearPlace(const std::string& root, const std::string& place) noexcept {
    try {
        const std::string target = pathUnder(root, place);
        // Through a folder link, the place would be a file outside the report folder.
        if (folderLiesWithin(target, root) && isFileOrLink(nativePath(target))) {
            // Removing a link takes away the link itself, not the file it points to. A failed
            // removal is passed over, as this function reports nothing.
            std::error_code error;
            (void)fs::remove(nativePath(target), error);
        }
    } catch (...) {
        // Out of memory for a path: the page then shows the place's file, which is the least
        // of the troubles.
    }
}

void placePicture(const std::string& root, const std::string& place,
                  const std::function<void(const std::string&)>& put, PlacementFailures& failures) {
    // Whatever clearWayFor or put throws ends here as a note, so the caller can go on with its
    // next picture. clearWayFor has to come first, since put expects to write at target.
    try {
        const std::string target = pathUnder(root, place);
        clearWayFor(target, root, "The picture");
        put(target);
    } catch (...) {
        // The reason is noted before the place is cleared, while the exception is still the
        // current one.
        failures.note(describeFailure(std::current_exception()));
        clearPlace(root, place);
    }
}

void placeInputPictures(const PicturePlaces& places, std::size_t k,
                        const std::vector<PictureKind>& wanted, const std::string& first,
                        const std::string& second, const std::string& root,
                        PlacementFailures& failures) {
    for (const PictureKind kind : wanted) {
        const std::optional<std::string> place = places.placeOf(k, kind);
        // A place that another picture won must be left alone, or this one would overwrite the
        // owner's file.
        if (!place || kind == PictureKind::highlight) {
            continue;
        }
        const std::string& source = sideOf(kind) == PictureSide::baseline ? first : second;
        if (isCopy(kind)) {
            // The source is held by reference, which is enough because placePicture calls put
            // before it returns.
            placePicture(
                root, *place, [&source](const std::string& target) { placeFileAt(source, target); },
                failures);
        } else {
            placePicture(
                root, *place,
                [&source](const std::string& target) {
                    savePNGWithAlpha(loadImage(source), target, {source});
                },
                failures);
        }
    }
}

void copyReportPictures(const std::vector<FolderReport>& read,
                        const std::vector<std::string>& folders, const std::string& root,
                        const FolderReport& merged, ReportPassed passed,
                        PlacementFailures& failures) {
    std::map<std::string, std::size_t> origin;  // a pair's path: the report it is from
    for (std::size_t r = 0; r < read.size(); ++r) {
        for (const Json& pair : read[r].pairs) {
            // When two reports hold the same path, the later one in read stands as its origin.
            origin[pairKey(pair)] = r;
        }
    }
    std::vector<PlacedPair> placed;
    for (const Json& pair : merged.pairs) {
        placed.push_back(placedPairOf(pair));
    }
    // Ownership is worked out anew over the merged pairs, since a pair from one report can take a
    // place that a pair from another held in its own folder.
    const PicturePlaces places(std::move(placed), merged.format());
    for (std::size_t k = 0; k < merged.pairs.size(); ++k) {
        const Json& pair = merged.pairs[k];
        // The merged pairs must come from read, and folders must run parallel to it: a path
        // without an origin would be looked up as report 0.
        const std::string& folder = folders[origin[places.pair(k).path]];
        // The status must be there as a string. A word that is no verdict is treated as an error,
        // which wants the inputs but no highlight.
        const Verdict verdict =
            verdictNamed(pair["status"].get<std::string>()).value_or(Verdict::error);
        for (const PictureKind kind : wantedPictures(verdict, places.pair(k), passed)) {
            const std::optional<std::string> place = places.placeOf(k, kind);
            if (!place) {
                continue;
            }
            const std::string source = pathUnder(folder, *place);
            std::error_code error;
            // The link itself is examined, so a link is refused even when it leads to a regular
            // file. The place in root is then cleared, or an older picture there would pass for
            // this pair's.
            if (!fs::is_regular_file(fs::symlink_status(nativePath(source), error)) ||
                !folderLiesWithin(source, folder)) {
                clearPlace(root, *place);
                continue;
            }
            placePicture(
                root, *place, [&source](const std::string& target) { placeFileAt(source, target); },
                failures);
        }
    }
}

void clearPlacesOfPairsNotRun(const PicturePlaces& planned, const FolderReport& report,
                              const std::string& root, ReportPassed passed) {
    std::map<std::string, std::size_t> index;  // a pair's path: its place among the planned
    for (std::size_t k = 0; k < planned.size(); ++k) {
        index.emplace(planned.pair(k).path, k);
    }
    std::vector<PlacedPair> pairs;
    for (const Json& pair : report.pairs) {
        pairs.push_back(placedPairOf(pair));
    }
    // Ownership as a reader of the report sees it, from its pairs alone; planned holds it as the
    // run saw it. The loop below looks for places where the two differ.
    const PicturePlaces held(std::move(pairs), report.format());
    for (std::size_t k = 0; k < report.pairs.size(); ++k) {
        const auto found = index.find(held.pair(k).path);
        const std::optional<Verdict> verdict =
            verdictNamed(report.pairs[k].value("status", std::string()));
        // A pair that was not planned, or whose status is no verdict, has nothing to compare and
        // is passed over.
        if (found == index.end() || !verdict) {
            continue;
        }
        for (const PictureKind kind : wantedPictures(*verdict, held.pair(k), passed)) {
            const std::optional<std::string> place = held.placeOf(k, kind);
            // Say "baseline/x.png" was planned with JPEG difference files but never ran. Its claim
            // on "baseline/x.png.jpg" is then missing from held, which gives the place to the
            // baseline copy of "x.png.jpg"; planned gives that copy no place, so the two differ
            // and the file is cleared.
            if (place && planned.placeOf(found->second, kind) != place) {
                clearPlace(root, *place);
            }
        }
    }
}

// The root is made absolute once, so later lookups do not depend on the working directory. The
// index is filled from places_, whose pairs keep the report's order.
ReportPictures::ReportPictures(const FolderReport& report, const std::string& reportDir,
                               ReportPassed passed)
    : passed_(passed),
      root_(pathText(fs::absolute(nativePath(reportDir)).lexically_normal())),
      places_(
          [&report] {
              std::vector<PlacedPair> pairs;
              pairs.reserve(report.pairs.size());
              for (const Json& pair : report.pairs) {
                  pairs.push_back(placedPairOf(pair));
              }
              return pairs;
          }(),
          report.format()) {
    for (std::size_t k = 0; k < report.pairs.size(); ++k) {
        index_.emplace(places_.pair(k).path, k);
    }
}

// A pair without a status still counts as listed, as null is not "passed"; shown then turns it
// down for want of a verdict.
bool ReportPictures::listed(const Json& pair) const {
    return passed_ != ReportPassed::none || pair.value("status", Json()) != "passed";
}

// Goes from what the report says to what the disk holds: the pair must be known and listed, the
// kind wanted, the place its own, and the file there at the time of the call.
std::optional<std::string> ReportPictures::shown(const Json& pair, PictureKind kind) const {
    const auto found = index_.find(pairKey(pair));
    const std::optional<Verdict> verdict = verdictNamed(pair.value("status", std::string()));
    if (found == index_.end() || !verdict || !listed(pair)) {
        return std::nullopt;
    }
    const PlacedPair& placed = places_.pair(found->second);
    // The shown picture of an input browsers draw is its copy.
    const PictureKind listedKind =
        !isCopy(kind) && kind != PictureKind::highlight && !needsPng(placed.path)
            ? copyKind(sideOf(kind))
            : kind;
    const std::vector<PictureKind> wanted = wantedPictures(*verdict, placed, passed_);
    // listedKind serves for this test alone, because wantedPictures names a shown kind only where
    // it is a separate PNG. placeOf below takes kind as given and resolves it to the copy by
    // itself.
    if (std::find(wanted.begin(), wanted.end(), listedKind) == wanted.end()) {
        return std::nullopt;
    }
    std::optional<std::string> place = places_.placeOf(found->second, kind);
    if (!place) {
        return std::nullopt;
    }
    const std::string file = pathUnder(root_, *place);
    std::error_code error;
    // A link in the picture's place, or a folder link that leads out of root_, makes the picture
    // absent.
    if (!fs::is_regular_file(fs::symlink_status(nativePath(file), error)) ||
        !folderLiesWithin(file, root_)) {
        return std::nullopt;
    }
    return place;
}

}  // namespace duoglance
