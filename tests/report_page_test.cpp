// The folder comparison's index.html in a real browser: Debian's chromium, headless, on the file
// itself. The page must list the failures first, draw every image it shows, and filter by status.
// A copy of the page with a small script added reports what the browser made of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/folder_pairs.hpp"
#include "cli/report_page.hpp"
#include "images/native_path.hpp"
#include "tests/test_support.hpp"

namespace duoglance {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Json = nlohmann::json;

constexpr const char* kBrowser = "/usr/bin/chromium";

// Waits for every image to end loading (lazy ones too, in a tall window), unticks the "passed"
// box, and writes what it found into the page, where --dump-dom shows it.
constexpr const char* kCheckScript = R"(<script>
window.addEventListener('load', () => {
  let tries = 0;
  const look = () => {
    const images = [...document.images];
    if (images.some(i => !i.complete) && ++tries < 100) { setTimeout(look, 50); return; }
    const box = document.querySelector('.filters input[value="passed"]');
    box.checked = false;
    box.dispatchEvent(new Event('change'));
    const pairs = [...document.querySelectorAll('.pair')];
    const found = {
      order: pairs.map(p => p.dataset.status),
      hidden: pairs.filter(p => p.hidden).map(p => p.dataset.status),
      images: images.map(i => ({src: i.getAttribute('src'), drawn: i.complete && i.naturalWidth > 0})),
    };
    const pre = document.createElement('pre');
    pre.id = 'check';
    pre.textContent = JSON.stringify(found);
    document.body.appendChild(pre);
  };
  look();
});
</script>)";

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

Image changed(Image image) {
    image.data[5] = {255, 0, 255, 255};
    return image;
}

TEST(report_page, failures_come_first_and_every_image_shown_is_drawn) {
    if (!fs::exists(kBrowser)) {
        GTEST_SKIP() << kBrowser << " is not installed (scripts/install-deps installs it)";
    }
    TempDir dir;
    const std::string base = dir.file("baseline");
    const std::string cur = dir.file("current");
    const std::string report = dir.file("report ✓");
    for (const std::string& folder : {base, cur, base + "/sub", cur + "/sub"}) {
        fs::create_directories(nativePath(folder));
    }
    const Image image = test::randomImage(30, 20, 1);
    test::writePng(pathUnder(base, "写真 二.png"), image);
    test::writePng(pathUnder(cur, "写真 二.png"), changed(image));
    test::writePng(pathUnder(base, "sub/café crème.png"), image);
    test::writePng(pathUnder(cur, "sub/café crème.png"), image);
    test::writePng(pathUnder(base, "100% #1 & more.png"), image);
    test::writePng(pathUnder(cur, "100% #1 & more.png"), image);
    test::writePng(pathUnder(base, "📷 snapshot 🎨.png"), image);
    test::writePng(pathUnder(cur, "Ünïcödé façade.png"), image);
    test::writeText(pathUnder(base, "broken.png"), "not an image");
    test::writePng(pathUnder(cur, "broken.png"), image);
    test::writeTga(pathUnder(base, "shot.tga"), image);  // browsers show no TGA: its PNG shown
    test::writeTga(pathUnder(cur, "shot.tga"), changed(image));
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine({"duoglance-cli", base, cur, "-o", report, "-q"}, out, err), 2)
        << err.str();

    std::string page = readText(pathUnder(report, "index.html"));
    EXPECT_EQ(page.find("http"), std::string::npos);  // nothing from elsewhere
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    page.insert(page.rfind("</body>"), kCheckScript);
    const std::string check = pathUnder(report, "check.html");
    test::writeText(check, page);

    const std::string dump = dir.file("dump.html");
    const std::string command =
        std::string("timeout 120 ") + kBrowser +
        " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
        dir.file("profile") + "' --window-size=1280,20000 --virtual-time-budget=20000" +
        " --dump-dom '" + "file://" + relativeUrl(check, "/").insert(0, "/") + "' >'" + dump +
        "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string dom = readText(dump);
    const std::size_t start = dom.find("<pre id=\"check\">");
    ASSERT_NE(start, std::string::npos) << dom.substr(0, 2000);
    const std::size_t from = start + std::string("<pre id=\"check\">").size();
    const Json found = Json::parse(unescapeHtml(dom.substr(from, dom.find("</pre>", from) - from)));

    EXPECT_EQ(found["order"], Json::parse(R"(["failed", "failed", "error", "missing", "new",
                                              "passed", "passed"])"));
    EXPECT_EQ(found["hidden"], Json::parse(R"(["passed", "passed"])"));
    // Three for the failed PNG pair, the difference alone of each passed one (their inputs are
    // not copied by default), the TGA pair's difference and its inputs as PNG, one side of the
    // missing and the new.
    for (const Json& shown : found["images"]) {
        EXPECT_TRUE(shown["drawn"].get<bool>()) << shown["src"];
    }
    EXPECT_EQ(found["images"].size(), 3u + 2u + 3u + 2u);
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
