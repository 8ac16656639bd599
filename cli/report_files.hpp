// The pictures a folder report keeps in REPORT_DIR beside its difference files, so that the
// folder alone holds every picture its page shows (the places are cli/report_pictures.hpp's):
// which pictures a pair's entry shows, whose each place is, putting them there, and finding them
// again for the page.
//
// One picture to a place. Names can make two places one ("x.png.jpg"'s baseline copy is
// "baseline/x.png"'s difference file): a difference file keeps its place, then a highlight, an
// input's copy, an input's PNG, each before the same kind of a later pair in path order. The
// order depends on the pairs' paths and sides alone, so the run, a merge and the page agree on it
// whatever each pair's result. A picture that loses its place is not written; the page shows it
// absent. Paths here are relative to REPORT_DIR, "/"-separated, in the pairs' bytes (pairKey).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/folder_report.hpp"
#include "cli/folder_status.hpp"
#include "cli/report_pictures.hpp"
#include "front/comparison_settings.hpp"

namespace duoglance {

// What the report does with the pairs that passed (--report-passed).
enum class ReportPassed {
    list,  // on the page with their figures, no copies of their inputs
    copy,  // on the page with copies of their inputs too
    none,  // left out of the page
};

// The option's words, in ReportPassed's order.
inline constexpr std::string_view kReportPassedWords[] = {"list", "copy", "none"};

// The value of a word of kReportPassedWords; none for any other text.
std::optional<ReportPassed> reportPassedNamed(std::string_view word);

enum class PictureKind {
    baselineCopy,  // the input files themselves
    currentCopy,
    baselineShown,  // what the page's <img> shows of them: the copy, or its PNG where browsers
    currentShown,   // do not draw the input's format
    highlight,      // a failed pair's highlight picture
};

// One pair as the places see it: its path's bytes and the sides it has.
struct PlacedPair {
    std::string path;
    bool baseline = false;
    bool current = false;
};

// A report's pair object (pairJson, uncomparedPairJson or parseReport's) as a PlacedPair.
PlacedPair placedPairOf(const nlohmann::ordered_json& pair);

// The pictures a pair's entry on the page shows, by its status: failed both inputs and the
// highlight, error and missing and new the inputs it has, passed both inputs with copy only. A
// shown kind is listed only where it is a file of its own (an input browsers do not draw).
std::vector<PictureKind> wantedPictures(Verdict verdict, const PlacedPair& pair,
                                        ReportPassed passed);

// Whose each place is, among the pairs given in path order. Pure.
class PicturePlaces {
public:
    PicturePlaces(std::vector<PlacedPair> pairs, DifferenceFormat format);

    // The place of pair's picture of kind, or none when the pair has no such picture (a side it
    // lacks) or it lost the place to another. A shown kind of an input browsers draw is the copy.
    std::optional<std::string> placeOf(std::size_t pair, PictureKind kind) const;

    const PlacedPair& pair(std::size_t k) const { return pairs_[k]; }
    std::size_t size() const noexcept { return pairs_.size(); }

private:
    std::vector<PlacedPair> pairs_;
    std::map<std::string, std::pair<int, std::size_t>> owners_;  // place: rank, pair
};

// The pictures that could not be put in place, from any thread: how many, the first one's text.
class PlacementFailures {
public:
    void note(const std::string& text);
    // Throws Trouble naming the first and the count when there were any.
    void throwIfAny() const;

private:
    mutable std::mutex mutex_;
    std::size_t count_ = 0;
    std::string first_;
};

// Puts one picture at place below root by put(target path), having cleared its way
// (clearWayFor). On failure the failure is noted, and what an earlier run left at the place (a
// file or a link, never a folder) is removed, so that the page never shows an old picture.
void placePicture(const std::string& root, const std::string& place,
                  const std::function<void(const std::string&)>& put, PlacementFailures& failures);

// What an earlier run left at place below root, a file or a link, removed; a folder stays.
void clearPlace(const std::string& root, const std::string& place) noexcept;

// Puts pair k's input pictures of wanted into root: the copies from first and second (the input
// files, links followed; placeFileAt), the PNG of an input browsers do not draw decoded from it.
// The highlight is the comparison's to write. A side that cannot be read or decoded is noted.
void placeInputPictures(const PicturePlaces& places, std::size_t k,
                        const std::vector<PictureKind>& wanted, const std::string& first,
                        const std::string& second, const std::string& root,
                        PlacementFailures& failures);

// The pictures the merged page shows, into root (absolute) from the reports' folders (folders,
// one for each of read) where the reports' runs put them: each read at its place below its
// report's folder, as a regular file in a folder inside it, never through a link nor from a
// path a report names. A picture a report's folder lacks (its run kept no copies of passed
// pairs, or could not write it) is absent from the merge too.
void copyReportPictures(const std::vector<FolderReport>& read,
                        const std::vector<std::string>& folders, const std::string& root,
                        const FolderReport& merged, ReportPassed passed,
                        PlacementFailures& failures);

// Of a report that holds only some of the pairs its run planned (an interrupted run; planned
// the run's places): the places its pairs hold only because a pair that never ran is not among
// them are cleared, since the run gave them to that pair and put nothing there. The page and a
// merge, which see the report's pairs alone, then never take what an earlier run left there for
// a picture of this one.
void clearPlacesOfPairsNotRun(const PicturePlaces& planned, const FolderReport& report,
                              const std::string& root, ReportPassed passed);

// For the page: which pictures of a report's pairs are in reportDir. Built once over the report.
class ReportPictures {
public:
    ReportPictures(const FolderReport& report, const std::string& reportDir, ReportPassed passed);

    ReportPassed passed() const noexcept { return passed_; }

    // False for a passed pair under ReportPassed::none: it is left out of the page.
    bool listed(const nlohmann::ordered_json& pair) const;

    // The path relative to reportDir of the pair's picture of kind, when the pair's entry shows
    // it (wantedPictures), the place is its own and a regular file is there (not a link, in a
    // folder inside reportDir); none otherwise, which the page shows as absent. The bytes of a
    // name as they are: the page percent-encodes them for a URL.
    std::optional<std::string> shown(const nlohmann::ordered_json& pair, PictureKind kind) const;

private:
    ReportPassed passed_;
    std::string root_;
    PicturePlaces places_;
    std::map<std::string, std::size_t> index_;  // pairKey: the pair's place in places_
};

}  // namespace duoglance
