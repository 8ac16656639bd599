// The folder comparison's index.html in a real browser: Debian's chromium, headless, on the file
// itself. A report folder is made once (a folder run, then the pictures the page shows placed at
// the paths of cli/report_pictures.hpp and the page made again), copied alone to another place
// and its inputs and first copy removed. A small script added to a copy of the page acts as a
// reviewer would (keys, a drag, the wheel) and writes what it found into the page, where
// --dump-dom shows it; the same page and script under --screenshot give the pixels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/folder_pairs.hpp"
#include "cli/folder_report.hpp"
#include "cli/report_page.hpp"
#include "cli/report_pictures.hpp"
#include "images/image_file.hpp"
#include "images/native_path.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Json = nlohmann::json;

constexpr const char* kBrowser = "/usr/bin/chromium";
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 900;

// The pair whose pictures the modes are checked on: baseline red left of x = 20 and green right
// of it, current blue and yellow; every pixel changed.
constexpr const char* kTwoTone = "ui/two tone ✓.png";
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kYellow{255, 255, 0, 255};
// Names that would be markup or script if the page took them as such. Folders make the "/".
constexpr const char* kMarkupName = "<img src=x onerror=document.title=1> \"q\" 'é' 📷.png";
constexpr const char* kScriptName = "</script><script>document.title=2</script>.png";

std::string readText(const std::string& path) {
    const auto bytes = test::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string unescapeHtml(std::string text) {
    for (const auto& [from, to] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"},
                                   std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"}}) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + 1)) {
            text.replace(at, std::string(from).size(), to);
        }
    }
    return text;
}

Image twoTone(Pixel left, Pixel right) {
    Image image = test::uniformImage(40, 30, right);
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            image.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)] = left;
        }
    }
    return image;
}

Image changed(Image image) {
    image.data[5] = {255, 0, 255, 255};
    return image;
}

std::string fileUrl(const std::string& path) {
    return "file:///" + relativeUrl(path, "/");
}

// Waits for every picture to end loading, runs the scenario (the body of an async function
// that may fill found), waits again and writes found into a hidden <pre>. Helpers for it:
// press(key) sends a key to what has the focus, picture(pane, layer) is a picture of the view,
// at(picture, x, y) the screen point of a point of it in its own pixels.
constexpr const char* kCheckStart = R"(<script>
window.addEventListener('load', () => {
  const wait = (ms) => new Promise((done) => setTimeout(done, ms));
  const settled = async () => {
    for (let k = 0; k < 100 && [...document.images].some((i) => !i.complete); k++) await wait(50);
    await wait(50);
  };
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.blockedURI));
  const press = (key) => (document.activeElement || document.body).dispatchEvent(
      new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
  const picture = (pane, layer) =>
      document.querySelectorAll('#stage .pane')[pane].querySelectorAll('img')[layer];
  const at = (image, x, y) => {
    const r = image.getBoundingClientRect();
    return [Math.round(r.left + x * r.width / image.offsetWidth),
            Math.round(r.top + y * r.height / image.offsetHeight)];
  };
  const pointer = (target, type, [x, y]) => target.dispatchEvent(new PointerEvent(type,
      {clientX: x, clientY: y, button: 0, pointerId: 1, bubbles: true, cancelable: true}));
  const names = () => document.getElementById('viewer').hidden ? null
      : document.getElementById('name').textContent;
  const found = {};
  (async () => {
    await settled();
    // --dump-dom and --screenshot give the page viewports of other heights: one stage height
    // for both, so that the points found in one are those drawn in the other.
    document.getElementById('stage').style.height = '600px';
    press('0');
    try {
)";
constexpr const char* kCheckEnd = R"(
    } catch (error) {
      found.error = String(error && error.stack || error);
    }
    await settled();
    found.violations = violations;
    found.title = document.title;
    const pre = document.createElement('pre');
    pre.id = 'check';
    pre.hidden = true;
    pre.textContent = JSON.stringify(found);
    document.body.appendChild(pre);
  })();
});
</script>)";

class ReportPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(kBrowser)) {
            return;
        }
        dir_ = std::make_unique<TempDir>();
        const std::string base = dir_->file("baseline");
        const std::string cur = dir_->file("current");
        const std::string first = dir_->file("first report");
        const Image image = test::randomImage(30, 20, 1);
        const auto put = [](const std::string& root, const std::string& name, const Image& im) {
            const std::string path = pathUnder(root, name);
            fs::create_directories(nativePath(path).parent_path());
            test::writePng(path, im);
        };
        put(base, kTwoTone, twoTone(kRed, kGreen));
        put(cur, kTwoTone, twoTone(kBlue, kYellow));
        put(base, "写真 二.png", image);
        put(cur, "写真 二.png", changed(image));
        put(base, kMarkupName, image);
        put(cur, kMarkupName, changed(image));
        put(base, kScriptName, image);
        put(cur, kScriptName, image);
        put(base, "sub/café crème.png", image);
        put(cur, "sub/café crème.png", image);
        put(base, "gone.png", image);
        put(cur, "new 🎨.png", image);
        put(base, "broken.png", image);
        test::writeText(pathUnder(cur, "broken.png"), "not an image");
        test::writeTga(pathUnder(base, "shot.tga"), image);  // shown by its PNG copy
        test::writeTga(pathUnder(cur, "shot.tga"), changed(image));
        std::ostringstream out, err;
        ASSERT_EQ(runCommandLine({"duoglance-cli", base, cur, "-o", first, "-q"}, out, err), 2)
            << err.str();
        // The report folder alone, elsewhere; nothing it came from is left.
        report_ = dir_->file("elsewhere/report ✓");
        fs::create_directories(nativePath(report_).parent_path());
        fs::copy(nativePath(first), nativePath(report_), fs::copy_options::recursive);
        for (const std::string& gone : {base, cur, first}) {
            fs::remove_all(nativePath(gone));
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (!fs::exists(kBrowser)) {
            GTEST_SKIP() << kBrowser << " is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(dir_ && fs::exists(nativePath(pathUnder(report_, "index.html"))));
    }

    // A JSON value's destructor may ask for memory to take deep values apart.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    struct Browsed {
        Json found;
        Image shot;
    };

    // The page with scenario added, opened at fragment; with screenshot, also its pixels.
    static Browsed browse(const std::string& fragment, const std::string& scenario,
                          bool screenshot = false) {
        std::string page = readText(pathUnder(report_, "index.html"));
        page.insert(page.rfind("</body>"), kCheckStart + scenario + kCheckEnd);
        const std::string check = pathUnder(report_, "check.html");
        test::writeText(check, page);
        const std::string dump = dir_->file("dump.html");
        const std::string shot = dir_->file("shot.png");
        const std::string options =
            std::string(" --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars") +
            " --force-device-scale-factor=1 --user-data-dir='" + dir_->file("profile") +
            "' --window-size=" + std::to_string(kWindowWidth) + "," +
            std::to_string(kWindowHeight) + " --virtual-time-budget=20000 '" + fileUrl(check) +
            fragment + "'";
        Browsed browsed;
        const std::string command = "timeout 120 " + std::string(kBrowser) + " --dump-dom" +
                                    options + " >'" + dump + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const std::string dom = readText(dump);
        const std::size_t start = dom.find("<pre id=\"check\" hidden=\"\">");
        if (start == std::string::npos) {
            ADD_FAILURE() << dom.substr(0, 3000);
            return browsed;
        }
        const std::size_t from = dom.find('>', start) + 1;
        browsed.found =
            Json::parse(unescapeHtml(dom.substr(from, dom.find("</pre>", from) - from)));
        EXPECT_FALSE(browsed.found.contains("error")) << browsed.found["error"];
        EXPECT_EQ(browsed.found["violations"], Json::array());
        EXPECT_EQ(browsed.found["title"], "Duoglance report");  // no name ran as script
        if (screenshot) {
            const std::string shoot = "timeout 120 " + std::string(kBrowser) + " --screenshot='" +
                                      shot + "'" + options + " >/dev/null 2>&1";
            EXPECT_EQ(std::system(shoot.c_str()), 0) << shoot;
            browsed.shot = loadImage(shot);
        }
        return browsed;
    }

    static std::string fragmentOf(const std::string& path) {
        return "#pair=" + relativeUrl(pathUnder("/r", path), "/r");
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string report_;
};

TEST_F(ReportPageTest, the_folder_copied_alone_draws_every_picture_from_inside_it) {
    const Browsed browsed = browse("", R"(
      const base = location.href.replace(/[^/]*$/, '');
      const seen = (where) => [...document.querySelectorAll(where)].map((i) => ({
          src: i.getAttribute('src'), inside: i.src.startsWith(base) && !i.src.includes('/../'),
          drawn: i.complete && i.naturalWidth > 0}));
      document.getElementById('passed').open = true;
      for (const image of document.images) {
        image.scrollIntoView();
        await wait(10);
      }
      await settled();
      found.list = seen('#list img');
      found.order = [...document.querySelectorAll('.entry')].map((e) => e.dataset.status);
      found.view = [];
      for (const entry of document.querySelectorAll('.entry[data-status=failed]')) {
        for (const mode of ['1', '2', '3', '4', '5']) {
          location.hash = entry.dataset.key;
          await wait(20);
          press(mode);
          await settled();
          found.view.push(...seen('#stage img'));
        }
      }
    )");
    const Json& found = browsed.found;
    EXPECT_EQ(found["order"], Json::parse(R"(["failed", "failed", "failed", "failed", "error",
                                              "missing", "new", "passed", "passed"])"));
    // Three pictures for each failed pair, one side of the missing and of the new; none of the
    // pair in error, whose inputs are linked only, nor of the passed pairs, whose inputs the
    // report holds no copies of by default.
    EXPECT_EQ(found["list"].size(), 4u * 3u + 2u);
    // Diff one picture, Slide two, 2-up two, Blend two, Toggle one: for each failed pair.
    EXPECT_EQ(found["view"].size(), 4u * 8u);
    for (const char* key : {"list", "view"}) {
        for (const Json& shown : found[key]) {
            EXPECT_TRUE(shown["drawn"].get<bool>()) << shown["src"];
            EXPECT_TRUE(shown["inside"].get<bool>()) << shown["src"];
        }
    }
}

// Each mode on the two-tone pair, checked on the screenshot's pixels at points the scenario
// names (in the order of the expected colours).
TEST_F(ReportPageTest, each_mode_draws_what_it_names) {
    const struct {
        const char* name;
        std::string scenario;  // fills found.points with [x, y] screen points
        std::vector<Pixel> expected;
    } cases[] = {
        {"diff: the highlight picture and the region's box",
         R"(const p = picture(0, 0);
            found.points = [at(p, 10, 15), at(p, 0.02, 15)];)",
         // The highlight's changed colour, the box's.
         {{255, 0, 0, 255}, {255, 0, 255, 255}}},
        {"diff: the boxes hidden",
         R"(press('b');
            const p = picture(0, 0);
            found.points = [at(p, 0.02, 15)];)",
         {{255, 0, 0, 255}}},
        {"slide: baseline left of the dragged divider, current right",
         R"(press('2');
            const p = picture(0, 1);
            const divider = document.querySelector('#stage .divider');
            const r = divider.getBoundingClientRect();
            const from = [r.left + r.width / 2, r.top + r.height / 2];
            pointer(divider, 'pointerdown', from);
            pointer(divider, 'pointermove', [at(p, 25, 15)[0], from[1]]);
            pointer(divider, 'pointerup', [at(p, 25, 15)[0], from[1]]);
            found.points = [at(p, 10, 10), at(p, 22, 10), at(p, 28, 10), at(p, 36, 10)];)",
         {kRed, kGreen, kYellow, kYellow}},
        {"blend at 50 %: the mean",
         R"(press('4');
            const slider = document.getElementById('blend');
            slider.value = '50';
            slider.dispatchEvent(new Event('input'));
            const p = picture(0, 0);
            found.points = [at(p, 10, 10), at(p, 30, 10)];)",
         {{128, 0, 128, 255}, {128, 255, 0, 255}}},
        {"toggle: the baseline, square pixels next to its edge",
         R"(press('5');
            const p = picture(0, 0);
            found.points = [at(p, 10, 10), at(p, 19.75, 10), at(p, 20.25, 10)];)",
         {kRed, kRed, kGreen}},
        {"toggle flipped: the current",
         R"(press('5');
            press('t');
            const p = picture(0, 0);
            found.points = [at(p, 10, 10), at(p, 30, 10)];)",
         {kBlue, kYellow}},
        {"zoom and place kept from Diff to Toggle",
         R"(const p = picture(0, 0);
            const before = at(p, 25, 10);
            const [x, y] = at(p, 15, 10);
            p.parentNode.parentNode.dispatchEvent(new WheelEvent('wheel',
                {clientX: x, clientY: y, deltaY: -600, bubbles: true, cancelable: true}));
            press('5');
            found.points = [before];)",
         {kRed}},
        {"a drag pans",
         R"(press('5');
            const p = picture(0, 0);
            const pane = p.parentNode.parentNode;
            const from = at(p, 25, 10);
            const to = at(p, 35, 10);
            pointer(pane, 'pointerdown', from);
            pointer(pane, 'pointermove', to);
            pointer(pane, 'pointerup', to);
            found.points = [to, from];)",
         // The point of x = 25 follows the pointer; under where it was, x = 15.
         {kGreen, kRed}},
        {"2-up: zoom in on the baseline moves the current with it",
         R"(press('3');
            const left = picture(0, 0);
            const right = picture(1, 0);
            const before = [at(left, 25, 10), at(right, 25, 10)];
            const [x, y] = at(left, 15, 10);
            left.parentNode.parentNode.dispatchEvent(new WheelEvent('wheel',
                {clientX: x, clientY: y, deltaY: -600, bubbles: true, cancelable: true}));
            found.points = before;)",
         // Zoomed 4x around x = 15: what showed x = 25 shows x = 17.5, on both sides.
         {kRed, kBlue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Browsed browsed = browse(fragmentOf(kTwoTone), c.scenario, true);
        const Json& points = browsed.found["points"];
        ASSERT_EQ(points.size(), c.expected.size()) << browsed.found.dump();
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            const int x = points[k][0].get<int>();
            const int y = points[k][1].get<int>();
            ASSERT_TRUE(x >= 0 && y >= 0 && x < browsed.shot.width && y < browsed.shot.height)
                << points[k];
            const Pixel got = browsed.shot.data[static_cast<std::size_t>(y) *
                                                    static_cast<std::size_t>(browsed.shot.width) +
                                                static_cast<std::size_t>(x)];
            const Pixel& want = c.expected[k];
            SCOPED_TRACE("point " + std::to_string(k) + " at " + points[k].dump());
            for (std::size_t channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(got[channel], want[channel], 4) << "channel " << channel;
            }
        }
    }
}

// The keys and the fragment open the right pair among the entries the filter and the search
// leave; names with markup and quotes are text wherever they show.
TEST_F(ReportPageTest, keys_links_filter_and_search_choose_the_pair) {
    const Browsed browsed = browse(fragmentOf("写真 二.png"), R"(
      const visible = () => [...document.querySelectorAll('.entry')].filter((e) => !e.hidden)
          .map((e) => e.dataset.path);
      found.opened = names();
      for (const key of ['j', 'j', 'ArrowRight', 'k', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft']) {
        press(key);
        await wait(20);
        found.steps = (found.steps || []).concat([names()]);
      }
      found.markup = [...document.querySelectorAll('.entry h2 a')].map((a) => a.textContent);
      found.injected = document.querySelectorAll('img[src=x]').length +
          document.querySelectorAll('script').length - 2;
      press('Escape');
      await wait(20);
      found.closed = names();
      const error = document.querySelector('.filters input[value=error]');
      error.checked = false;
      error.dispatchEvent(new Event('change'));
      found.unerrored = visible();
      location.hash = document.querySelectorAll('.entry')[3].dataset.key;
      await wait(20);
      press('j');
      await wait(20);
      found.afterFailed = names();
      press('Escape');
      error.checked = true;
      error.dispatchEvent(new Event('change'));
      const search = document.getElementById('search');
      search.value = 'CAFÉ';
      search.dispatchEvent(new Event('input'));
      found.searched = visible();
      found.passedOpen = document.getElementById('passed').open;
      search.value = '';
      search.dispatchEvent(new Event('input'));
      document.getElementById('passed').open = false;
      location.hash = document.querySelector('.entry[data-status=passed]').dataset.key;
      await wait(20);
      press('Escape');
      await wait(20);
      found.backAtPassed = [document.getElementById('passed').open,
                            document.activeElement.textContent];
    )");
    const Json& found = browsed.found;
    EXPECT_EQ(found["opened"], "写真 二.png");
    EXPECT_EQ(found["steps"], Json::parse(R"(["broken.png", "gone.png", "new 🎨.png",
                                              "gone.png", "broken.png", "写真 二.png",
                                              "ui/two tone ✓.png"])"));
    EXPECT_EQ(found["markup"][0], kMarkupName);
    EXPECT_EQ(found["markup"][7], kScriptName);
    EXPECT_EQ(found["injected"], 0);
    EXPECT_TRUE(found["closed"].is_null());
    EXPECT_EQ(found["unerrored"],
              Json::array({kMarkupName, "shot.tga", kTwoTone, "写真 二.png", "gone.png",
                           "new 🎨.png", kScriptName, "sub/café crème.png"}));
    EXPECT_EQ(found["afterFailed"], "gone.png");  // past the pair in error the filter hides
    EXPECT_EQ(found["searched"], Json::array({"sub/café crème.png"}));
    EXPECT_TRUE(found["passedOpen"].get<bool>());
    // Back from a passed pair's view, the list is unfolded at it.
    EXPECT_EQ(found["backAtPassed"], Json::array({true, kScriptName}));
}

// Where a pane has no picture to draw it says so once, in words that fit the pair: the view of a
// pair in error draws neither side (two notes would be drawn over each other) and links the
// files; a missing pair's Blend says which side is not there.
TEST_F(ReportPageTest, a_pane_without_pictures_says_why_once) {
    const Browsed browsed = browse(fragmentOf("broken.png"), R"(
      const notes = () => [...document.querySelectorAll('#stage .pane')].map(
          (pane) => [...pane.querySelectorAll('.note')].map((note) => note.textContent));
      found.notes = {};
      for (const [mode, key] of [['diff', '1'], ['slide', '2'], ['two', '3'], ['blend', '4']]) {
        press(key);
        found.notes[mode] = notes();
      }
      found.files = [...document.querySelectorAll('#figures .files a')].map(
          (a) => [a.textContent, a.getAttribute('href')]);
      location.hash = document.querySelector('.entry[data-status=missing]').dataset.key;
      await wait(20);
      press('4');
      found.missing = notes();
    )");
    const Json& found = browsed.found;
    const Json one = Json::parse(R"([["not drawn: the pair could not be compared"]])");
    EXPECT_EQ(found["notes"]["diff"], one);
    EXPECT_EQ(found["notes"]["slide"], one);
    EXPECT_EQ(found["notes"]["blend"], one);
    EXPECT_EQ(found["notes"]["two"], Json::array({one[0], one[0]}));
    EXPECT_EQ(found["files"], Json::parse(R"([["baseline file", "baseline/broken.png"],
                                              ["current file", "current/broken.png"]])"));
    EXPECT_EQ(found["missing"], Json::parse(R"([["no current picture in this report"]])"));
}

// A thumbnail enlarged 2x or more keeps its pixels square; one drawn smaller than its picture is
// smoothed, since nearest-neighbour sampling drops the thin changed lines of a large screenshot.
TEST_F(ReportPageTest, a_thumbnail_keeps_square_pixels_only_when_enlarged) {
    const Browsed browsed = browse("", R"(
      const thumbnail = document.querySelector('.entry[data-status=failed] .images img');
      const rendering = () => getComputedStyle(thumbnail).imageRendering;
      found.enlarged = [thumbnail.clientWidth / thumbnail.naturalWidth >= 2, rendering()];
      thumbnail.style.width = (thumbnail.naturalWidth / 2) + 'px';
      window.dispatchEvent(new Event('resize'));
      found.reduced = rendering();
    )");
    EXPECT_EQ(browsed.found["enlarged"], Json::parse(R"([true, "pixelated"])"));
    EXPECT_EQ(browsed.found["reduced"], "auto");
}

// Without script the list is the page: every entry, its words and its figures are there as
// text, and the view, the filter and the search are not in the way.
TEST_F(ReportPageTest, the_page_reads_without_script) {
    const std::string page = readText(pathUnder(report_, "index.html"));
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_THAT(page, ::testing::HasSubstr("<meta http-equiv=\"Content-Security-Policy\" "
                                           "content=\"default-src 'none'; img-src 'self';"));
    EXPECT_THAT(page, ::testing::HasSubstr("<p class=\"filters\" hidden>"));
    EXPECT_THAT(page,
                ::testing::HasSubstr(
                    "<tr><th>Pass rule</th><td>no changed pixel: any pixel changed beyond the "
                    "threshold 0.1 fails the pair (the rule when no gate is given"));
    EXPECT_THAT(page, ::testing::HasSubstr("<p class=\"why\">1,200 pixels changed; no change "
                                           "allowed</p>"));
    EXPECT_THAT(page, ::testing::HasSubstr("<p class=\"why\">current: failed to load"));
    // A pair in error is not drawn, but the copies of its inputs are there to be opened.
    EXPECT_THAT(page, ::testing::HasSubstr("<p class=\"files\">In the report: <a "
                                           "href=\"baseline/broken.png\">baseline file</a>, <a "
                                           "href=\"current/broken.png\">current file</a></p>"));
    // A count is grouped among the figures as in the words above them.
    EXPECT_THAT(page, ::testing::HasSubstr("<th>Changed pixels</th><td>1,200 (100.000 %)</td>"));
    EXPECT_THAT(page, ::testing::HasSubstr("<tr><th>Settings</th><td>--method bilinear, "
                                           "--size-mismatch resample, --threshold 0.1, "
                                           "--ignore-antialiasing off, --ignore none"));
    EXPECT_THAT(page, ::testing::HasSubstr("<details class=\"passed\" id=\"passed\"><summary>2 "
                                           "passed</summary>"));
    EXPECT_THAT(page, ::testing::HasSubstr(
                          "&lt;img src=x onerror=document.title=1&gt; &quot;q&quot; &#39;é&#39;"));
}

// Passed pairs are one collapsed line of entries with their names and figures, or (listPassed
// false) not on the page at all; the header says when the run was and how long it took.
TEST(report_page, passed_pairs_are_listed_collapsed_or_left_out) {
    TempDir dir;
    fs::create_directories(nativePath(dir.file("report")));
    FolderReport report;
    for (const char* status : {"passed", "failed", "passed"}) {
        nlohmann::ordered_json pair;
        pair["path"] =
            std::string(status) + " " + std::to_string(report.pairs.size()) + " 写真.png";
        pair["status"] = status;
        pair["changedPixels"] = 0;
        pair["changedPercent"] = 0.0;
        pair["output"] = pathUnder(dir.file("report"), pair["path"].get<std::string>() + ".jpg");
        test::writeJpg(pair["output"].get<std::string>(), test::randomImage(4, 4, 1));
        report.pairs.push_back(pair);
    }
    report.planned = 3;
    const PageRun ran{.started = std::chrono::sys_days{std::chrono::year{2027} / 1 / 2} +
                                 std::chrono::hours{5} + std::chrono::minutes{6},
                      .seconds = 83.25};
    const std::string listed = reportPage(report, dir.file("report"), {.ran = ran});
    EXPECT_THAT(listed, ::testing::HasSubstr(
                            "<tr><th>Ran</th><td>2027-01-02 05:06:00 UTC, took 83.2 s</td></tr>"));
    const std::size_t passed =
        listed.find("<details class=\"passed\" id=\"passed\"><summary>2 passed");
    ASSERT_NE(passed, std::string::npos);
    EXPECT_LT(listed.find("failed 1 写真.png"), passed);
    EXPECT_GT(listed.find("passed 0 写真.png"), passed);
    EXPECT_GT(listed.find("passed 2 写真.png"), passed);
    EXPECT_THAT(listed, ::testing::HasSubstr("<th>Changed pixels</th><td>0 (0.000 %)</td>"));
    EXPECT_THAT(listed, ::testing::HasSubstr("value=\"passed\" checked"));
    // Without copies of its inputs a passed pair is its name and figures; a failed one still
    // shows its difference.
    EXPECT_EQ(listed.find("<img", passed), std::string::npos);
    EXPECT_LT(listed.find("<img"), passed);

    const std::string left = reportPage(report, dir.file("report"), {.passed = ReportPassed::none});
    EXPECT_THAT(left, ::testing::HasSubstr("failed 1 写真.png"));
    for (const char* gone : {"passed 0", "passed 2", "<details", "value=\"passed\"", "<th>Ran"}) {
        EXPECT_EQ(left.find(gone), std::string::npos) << gone;
    }
}

// An incomplete report says what it lacks and what it holds, in words that add up.
TEST(report_page, an_incomplete_report_says_what_it_holds) {
    const struct {
        const char* name;
        std::size_t missingShards;
        std::size_t planned;  // with 2 pairs in the report
        const char* note;
    } cases[] = {
        {"a merge lacking a shard", 1, 2,
         "Incomplete: shard 3/3 missing; this report holds only the merged shards' pairs: "
         "all 2.</p>"},
        {"a merge lacking a shard, of an interrupted one", 1, 5,
         "Incomplete: shard 3/3 missing, 3 not compared; this report holds only the merged "
         "shards' pairs: 2 of their 5.</p>"},
        {"an interrupted run", 0, 5, "Incomplete: 2 of 5 pairs are in this report.</p>"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderReport report;
        for (const char* name : {"a 写真.png", "b 📷.png"}) {
            nlohmann::ordered_json pair;
            pair["path"] = name;
            pair["status"] = "missing";
            report.pairs.push_back(pair);
        }
        report.complete = false;
        report.planned = c.planned;
        report.missingShardCount = c.missingShards;
        if (c.missingShards > 0) {
            report.missingShards.push_back({.index = 3, .count = 3});
        }
        EXPECT_THAT(reportPage(report, dir.file("report")),
                    ::testing::HasSubstr("<p class=\"incomplete\" id=\"incomplete\">" +
                                         std::string(c.note)));
    }
}

// The page shows a picture only from a file of the report folder's own: a link there, or a
// difference file a hand-edited report names elsewhere, would break once the folder is copied.
TEST(report_page, pictures_come_only_from_files_inside_the_report_folder) {
    TempDir dir;
    const std::string report = dir.file("report 报告");
    const std::string outside = dir.file("outside.png");
    test::writePng(outside, test::randomImage(4, 4, 1));
    const std::string name = "ü 写真.png";
    for (const char* folder : {"baseline", "current"}) {
        fs::create_directories(nativePath(pathUnder(report, folder)));
    }
    test::writePng(pathUnder(report, inputCopyPath(PictureSide::baseline, name)),
                   test::randomImage(4, 4, 1));
    fs::create_symlink(nativePath(outside),
                       nativePath(pathUnder(report, inputCopyPath(PictureSide::current, name))));
    fs::create_symlink(nativePath(outside), nativePath(pathUnder(report, highlightPath(name))));
    const struct {
        std::string output;  // the pair's difference file as report.json names it
        bool shown;
    } cases[] = {
        {pathUnder(report, name + ".jpg"), true},
        {outside, false},
        {report + "/../outside.png", false},
    };
    test::writePng(pathUnder(report, name + ".jpg"), test::randomImage(4, 4, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        FolderReport parsed;
        nlohmann::ordered_json pair;
        pair["path"] = name;
        pair["status"] = "failed";
        pair["first"] = dir.file("baseline/" + name);
        pair["second"] = dir.file("current/" + name);
        pair["output"] = c.output;
        parsed.pairs.push_back(pair);
        const std::string page = reportPage(parsed, report);
        EXPECT_THAT(page, ::testing::HasSubstr(
                              "data-baseline=\"baseline/%C3%BC%20%E5%86%99%E7%9C%9F.png\""));
        EXPECT_EQ(page.find("data-current"), std::string::npos);
        EXPECT_EQ(page.find("data-highlight"), std::string::npos);
        EXPECT_EQ(page.find("data-difference") != std::string::npos, c.shown);
        EXPECT_EQ(page.find("outside"), std::string::npos);
    }
}

// The card of a resampled pair says from which size to which; a report from elsewhere without
// the field, or with one a reader cannot take, gives no line rather than a wrong one.
TEST(report_page, a_resampled_pair_says_from_which_size_to_which) {
    const std::string row = "<tr><th>Resampled</th>";
    const struct {
        const char* resampled;  // the pair's field as JSON text; null for none at all
        std::string shown;      // the row's text; empty for no row
    } cases[] = {
        {R"({"from":{"width":13,"height":11},"to":{"width":20,"height":20},"method":"bicubic"})",
         "<td>current from 13 x 11 to 20 x 20 (bicubic)</td>"},
        {"null", ""},
        {nullptr, ""},
        {R"({"from":{"width":13},"to":{"width":20,"height":20},"method":"bicubic"})", ""},
        {R"({"from":{"width":13,"height":11},"to":{"width":20,"height":20}})", ""},
        {R"({"from":{"width":"13","height":11},"to":{"width":20,"height":20},"method":"x"})", ""},
        {R"(["from"])", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resampled == nullptr ? "absent" : c.resampled);
        FolderReport report;
        nlohmann::ordered_json pair;
        pair["path"] = "sub/写真 二 📷.png";
        pair["status"] = "failed";
        pair["first"] = dir.file("base/写真 二 📷.png");
        pair["second"] = dir.file("current/写真 二 📷.png");
        pair["output"] = dir.file("report/写真 二 📷.png.jpg");
        pair["width"] = 20;
        pair["height"] = 20;
        pair["resized"] = true;
        if (c.resampled != nullptr) {
            pair["resampled"] = nlohmann::ordered_json::parse(c.resampled);
        }
        report.pairs.push_back(pair);
        report.planned = 1;
        const std::string page = reportPage(report, dir.file("report"));
        if (c.shown.empty()) {
            EXPECT_EQ(page.find(row), std::string::npos);
        } else {
            EXPECT_NE(page.find(row + c.shown), std::string::npos) << page;
        }
    }
}

}  // namespace
}  // namespace duoglance
